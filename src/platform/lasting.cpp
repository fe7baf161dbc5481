#include "platform/lasting.h"

#include <cstddef>

namespace vq2::detail {

namespace {

struct Release {
  void (*release)(void*);
  void* object;
};

// A plain array: it must itself need no destruction. Every lasting object of the library
// fits; one beyond would only be left to the end of the process.
constexpr std::size_t kMaxLasting = 256;
constinit Release g_releases[kMaxLasting] = {};
constinit std::size_t g_count = 0;

}  // namespace

void at_unload(void (*release)(void*), void* object) noexcept {
  if (g_count < kMaxLasting) g_releases[g_count++] = {release, object};
}

void release_lasting() noexcept {
  while (g_count > 0) {
    const Release r = g_releases[--g_count];
    r.release(r.object);
  }
}

}  // namespace vq2::detail
