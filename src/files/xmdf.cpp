/*
 * Reports a failed XMDF operation and pauses before the caller retries, keeping the attempt count
 * and total wait in the shared xmdfRetry state; XMDFRETRYINIT clears all, XMDFRETRYRESET keeps the
 * period.
 */
#include "files/xmdf.h"

#include <limits>
#include <string>

#include "files/exits.h"
#include "messages/messages.h"
#include "platform/system.h"
#include "text/fixed.h"
#include "text/numbers.h"

namespace vq2::files {

namespace {

constexpr int32_t kLongestPause = 60;  // seconds
constexpr int32_t kNoPeriod = -1;

SleepFunction g_sleep = platform::sleep_seconds;

// Issues the message with this main line, without a position.
void issue(std::string_view line) {
  messages::set_line(1, line);
  messages::issue_without_position();
}

}  // namespace

XmdfRetryState xmdfRetry;

void set_xmdf_sleep(SleepFunction sleep) { g_sleep = sleep ? sleep : platform::sleep_seconds; }

void XMDFRETRYINIT() {
  xmdfRetry.attempt = 0;
  // A period below 1 turns off the expiry check in XMDFRETRY.
  xmdfRetry.period = kNoPeriod;
  xmdfRetry.waited = 0;
}

void XMDFRETRYRESET() {
  xmdfRetry.attempt = 0;
  xmdfRetry.waited = 0;
}

void XMDFRETRY(int32_t code, std::string_view file) {
  messages::set_detail(1, "XMDF Error = " + text::AINTEGER(code) +
                              ".  Check disk space, file access or locked by another "
                              "application.");
  issue(trimmed(file));

  // Saturates rather than overflowing on endless retries.
  if (xmdfRetry.attempt < std::numeric_limits<int32_t>::max()) ++xmdfRetry.attempt;
  // Checked before pausing: with period 30, attempt 8 brings waited from 28 to 36, so attempt 9
  // ends the run.
  if (xmdfRetry.period >= 1 && xmdfRetry.waited > xmdfRetry.period) {
    issue("XMDF file retry period expired.");
    EXITS();
  }
  // Attempts 1 to 10 wait 55 s in total; attempt 11 still waits 11 (66 s), then every pause is 60.
  xmdfRetry.wait = xmdfRetry.waited < kLongestPause ? xmdfRetry.attempt : kLongestPause;
  if (xmdfRetry.waited <= std::numeric_limits<int32_t>::max() - xmdfRetry.wait)
    xmdfRetry.waited += xmdfRetry.wait;
  issue("Retry XMDF file operation in " + text::AINTEGER(xmdfRetry.wait) + " seconds (Attempt " +
        text::AINTEGER(xmdfRetry.attempt) + ")...");
  g_sleep(xmdfRetry.wait);
}

}  // namespace vq2::files
