#include "platform/streams.h"

#include <cstdio>
#include <iostream>

namespace vq2::platform {

void flush_standard_streams() noexcept {
  // The C++ streams first: without stdio synchronisation they hold their own buffers, whose
  // contents go to stdio's.
  try {
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::wcout.flush();
    std::wcerr.flush();
    std::wclog.flush();
  } catch (...) {
    // A stream whose flush throws keeps its contents; the others are flushed all the same.
  }
  std::fflush(nullptr);
}

}  // namespace vq2::platform
