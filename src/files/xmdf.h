// Retrying failed operations on XMDF files: the failure is reported and the caller tries
// again after a pause that grows by one second per attempt up to a minute. An optional
// retry period (seconds) ends the run once more than that has been waited.
#pragma once

#include <cstdint>
#include <string_view>

namespace vq2::files {

struct XmdfRetryState {
  int32_t attempt = 0;  // failed attempts since the last reset
  int32_t period = 0;   // 1 or more limits the total wait; any other value: no limit
  int32_t waited = 0;   // seconds waited since the last reset
  int32_t wait = 0;     // seconds of the current pause
};
extern XmdfRetryState xmdfRetry;

// The pause between attempts; platform::sleep_seconds unless replaced (tests).
using SleepFunction = void (*)(int seconds);
void set_xmdf_sleep(SleepFunction sleep);

void XMDFRETRYINIT();   // no attempts, nothing waited, no period
void XMDFRETRYRESET();  // no attempts, nothing waited; the period stays

// After a failed operation with error code on file: reports it, then pauses and returns, or
// ends the run when the retry period has expired.
void XMDFRETRY(int32_t code, std::string_view file);

}  // namespace vq2::files
