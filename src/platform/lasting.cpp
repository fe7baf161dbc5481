#include "platform/lasting.h"

#include <cstddef>

namespace vq2::detail {

namespace {

struct Release {
  void (*release)(void*);
  void* object;
};

// A plain array: it must itself need no destruction. Every Lasting object of the library
// fits; one beyond would only be left to the end of the process.
constexpr std::size_t kMaxLasting = 256;
constinit Release g_releases[kMaxLasting] = {};
constinit std::size_t g_count = 0;

// Runs when the library is unloaded, or at the end of the process after the exit handlers
// (the loader finishes loaded objects last).
__attribute__((destructor)) void release_lasting() {
  while (g_count > 0) {
    const Release r = g_releases[--g_count];
    r.release(r.object);
  }
}

}  // namespace

void at_unload(void (*release)(void*), void* object) noexcept {
  if (g_count < kMaxLasting) g_releases[g_count++] = {release, object};
}

}  // namespace vq2::detail
