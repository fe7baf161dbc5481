#include "interface/abi.h"

#include <cstdio>

#include "files/exits.h"

namespace vq2::abi {

bool exiting() noexcept { return files::exit_in_progress(); }

void internal_failure(const char* what) noexcept {
  std::fflush(stdout);
  std::fprintf(stdout, "\nShould not be here [internal: %s]\n", what);
  std::fflush(stdout);
  std::_Exit(70);
}

}  // namespace vq2::abi
