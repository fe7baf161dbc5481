// The process's standard output streams.
#pragma once

namespace vq2::platform {

// Writes out what C stdio and the standard C++ streams hold, for a process that ends without
// running exit's own steps.
void flush_standard_streams() noexcept;

}  // namespace vq2::platform
