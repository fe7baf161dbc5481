#include "files/exits.h"

#include "platform/console.h"
#include "platform/system.h"
#include "platform/units.h"

namespace vq2::files {

namespace {
bool g_exiting = false;
}

bool exit_in_progress() noexcept { return g_exiting; }

void EXITS() {
  if (g_exiting) platform::end_process(1);
  g_exiting = true;
  platform::close_all_units();
  platform::console::write("");
  platform::console::pause("Press Enter to Close");
  platform::end_process(1);
}

void stop(std::string_view text) {
  platform::console::write(text);
  platform::end_process(1);
}

void should_not_be_here(std::string_view line, bool empty_line_first) {
  if (empty_line_first) platform::console::write("");
  platform::console::write(line);
  EXITS();
}

}  // namespace vq2::files
