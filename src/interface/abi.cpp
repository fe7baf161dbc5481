#include "interface/abi.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/exits.h"
#include "messages/config.h"
#include "platform/console.h"
#include "platform/process_end.h"
#include "platform/unit_service.h"

namespace vq2::abi {

void write_out_units() noexcept { platform::flush_all_units(); }

void internal_failure(const char* what) noexcept {
  // An internal failure like any other: the exit routine closes the layers and the units, so
  // that what was written so far reaches its files.
  try {
    std::string line = "Should not be here [internal: ";
    line += what;
    line += "] - please contact ";
    line += messages::supportAddress();
    line += '.';
    files::should_not_be_here(line, true);
  } catch (...) {
    // Not even the exit routine could run: end at once with the bare notice.
    std::fprintf(stdout, "\nShould not be here [internal: %s]\n", what);
    std::fflush(stdout);
    std::_Exit(70);
  }
}

}  // namespace vq2::abi
