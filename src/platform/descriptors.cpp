#include "platform/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace vq2::platform::detail {

namespace {

constexpr int kDescriptorLimit = 1 << 20;  // the system's default ceiling of descriptor numbers
constexpr int kWordBits = 64;

// One bit per descriptor number. The count of words in use is raised before a bit is set, so
// that a child that reads the words below it finds every mark.
constinit std::atomic<uint64_t> g_held[kDescriptorLimit / kWordBits] = {};
constinit std::atomic<int> g_words = 0;

// Forks under way, and whether this thread is forking: its own fork handlers (and those of the
// host, which may call the library) open and close without waiting.
constinit std::atomic<int> g_forks = 0;
constinit thread_local bool t_forking __attribute__((tls_model("initial-exec"))) = false;

[[gnu::noinline]] void wait_for_forks_slowly() noexcept {
  for (int forks = g_forks.load(); forks != 0 && !t_forking; forks = g_forks.load())
    g_forks.wait(forks);
}

// Waits while another thread forks. An open or close already past this point when a fork
// begins is the one that the child may hold unmarked.
inline void wait_for_forks() noexcept {
  if (g_forks.load(std::memory_order_relaxed) != 0) [[unlikely]]
    wait_for_forks_slowly();
}

// Marks a descriptor just made; refuses (closing it) one beyond the registry.
int marked(int fd) noexcept {
  if (fd < 0) return fd;
  if (fd >= kDescriptorLimit) {
    ::close(fd);
    errno = EMFILE;
    return -1;
  }
  const int word = fd / kWordBits;
  int words = g_words.load();
  while (words <= word && !g_words.compare_exchange_weak(words, word + 1)) {
  }
  g_held[word].fetch_or(uint64_t{1} << (fd % kWordBits));
  return fd;
}

}  // namespace

int open_descriptor(const char* path, int flags, mode_t mode) noexcept {
  wait_for_forks();
  return marked(::open(path, flags, mode));
}

int duplicate_descriptor(int fd) noexcept {
  wait_for_forks();
  return marked(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

int close_descriptor(int fd) noexcept {
  wait_for_forks();
  if (fd >= 0 && fd < kDescriptorLimit)
    g_held[fd / kWordBits].fetch_and(~(uint64_t{1} << (fd % kWordBits)));
  return ::close(fd);
}

void fork_begins() noexcept {
  t_forking = true;
  g_forks.fetch_add(1);
}

void fork_ended_in_parent() noexcept {
  t_forking = false;
  g_forks.fetch_sub(1);
  g_forks.notify_all();
}

void fork_ended_in_child() noexcept {
  const int words = g_words.load();
  for (int word = 0; word < words; ++word) {
    for (uint64_t bits = g_held[word].exchange(0); bits != 0; bits &= bits - 1)
      ::close(word * kWordBits + __builtin_ctzll(bits));
  }
  g_words.store(0);
  g_forks.store(0);
  t_forking = false;
}

}  // namespace vq2::platform::detail
