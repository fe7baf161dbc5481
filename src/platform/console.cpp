#include "platform/console.h"

#include <chrono>
#include <cstdio>

#include "platform/process_end.h"
#include "platform/unit_service.h"

namespace vq2::platform::console {

namespace {

using Clock = std::chrono::steady_clock;

// Text written within this time of the last flush waits in the stream's buffer, so that a
// burst of progress lines costs a few system calls rather than one each.
constexpr auto kLatency = std::chrono::milliseconds(100);

Clock::time_point g_lastFlush{};

}  // namespace

constinit bool detail::g_pending = false;

void write(std::string_view text, bool advance) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  if (advance) std::fputc('\n', stdout);
  if (Clock::now() - g_lastFlush >= kLatency) {
    flush();
  } else {
    detail::g_pending = true;
  }
}

bool read_line(std::string& line) {
  line.clear();
  flush();
  flush_all_units();  // while the run waits for the user, its files hold all output so far
  int c = 0;
  bool any = false;
  {
    // The user may take any time: the end of the process does not wait for the answer.
    const OutsideWait waiting;
    while ((c = std::fgetc(stdin)) != EOF) {
      any = true;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool pause(std::string_view text) {
  write(text);
  std::string reply;
  return read_line(reply);
}

void flush() {
  std::fflush(stdout);
  detail::g_pending = false;
  g_lastFlush = Clock::now();
}

void flush_outside() {
  const OutsideWait waiting;
  flush();
}


}  // namespace vq2::platform::console
