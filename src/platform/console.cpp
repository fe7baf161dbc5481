#include "platform/console.h"

#include <cstdio>

#include "platform/units.h"

namespace vq2::platform::console {

void write(std::string_view text, bool advance) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  if (advance) std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool read_line(std::string& line) {
  line.clear();
  std::fflush(stdout);
  flush_all_units();  // while the run waits for the user, its files hold all output so far
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool pause(std::string_view text) {
  write(text);
  std::string reply;
  return read_line(reply);
}

void flush() { std::fflush(stdout); }

}  // namespace vq2::platform::console
