#include "platform/process_end.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/lasting.h"
#include "platform/streams.h"
#include "platform/unit_service.h"

namespace vq2::platform {

namespace detail {
constinit bool g_started = false;
}  // namespace detail

namespace {

// The status of a process whose output could not all be written at its end.
constexpr int kEndFailure = 1;

constinit pid_t g_process = 0;        // the process the library works in
constinit bool g_exiting = false;     // the library's exit handler has run: exit is under way
constinit bool g_exitCalled = false;  // the library called exit
constinit bool g_closed = false;      // the library's end has closed the units
constinit EndProcessHook g_endHook = nullptr;

// ---- Descriptors of the unit service ------------------------------------------------------
//
// One bit per descriptor number that the unit service holds. Opening a descriptor and setting
// its bit, or clearing the bit and closing the descriptor, is one step under a lock that the
// fork handler takes before the fork: a child finds each bit set exactly when the descriptor
// is one of the unit service's. The steps are short system calls, so the lock spins.
constexpr int kDescriptorLimit = 1 << 20;  // the system's default ceiling of descriptor numbers
constexpr int kWordBits = 64;
constinit uint64_t g_held[kDescriptorLimit / kWordBits] = {};
constinit int g_words = 0;  // words in use: every set bit lies below
constinit bool g_descriptorsBusy = false;

void lock_descriptors() noexcept {
  while (__atomic_test_and_set(&g_descriptorsBusy, __ATOMIC_ACQUIRE)) ::sched_yield();
}

void unlock_descriptors() noexcept { __atomic_clear(&g_descriptorsBusy, __ATOMIC_RELEASE); }

void mark(int fd, bool held) {
  const int word = fd / kWordBits;
  const uint64_t bit = uint64_t{1} << (fd % kWordBits);
  if (held) {
    g_held[word] |= bit;
    if (word >= g_words) g_words = word + 1;
  } else {
    g_held[word] &= ~bit;
  }
}

// ---- Fork handlers --------------------------------------------------------------------------
// Before the fork the descriptors' lock is taken (lock_descriptors); the parent gives it back
// after it (unlock_descriptors), the child here.

// The child leaves the parent's files to the parent: it closes its copies of their
// descriptors (never unlocking: a lock belongs to the description the two share) and forgets
// the units. Only system calls and plain stores: it runs inside fork.
void after_fork_in_child() noexcept {
  for (int word = 0; word < g_words; ++word) {
    for (uint64_t bits = g_held[word]; bits != 0; bits &= bits - 1)
      ::close(word * kWordBits + __builtin_ctzll(bits));
    g_held[word] = 0;
  }
  g_words = 0;
  g_process = ::getpid();
  detail::forget_units();
  unlock_descriptors();
}

// ---- The end --------------------------------------------------------------------------------

// Registered at the first call: it runs while exit is under way, after every exit handler
// registered later and before those registered earlier, and at a dlclose only after the
// library's end.
void note_exit() { g_exiting = true; }

// A child made without the fork handlers (a raw fork or clone) shares nothing of the
// library's but memory copies: it never writes, cuts or unlocks the parent's files.
bool another_process() { return g_process != 0 && ::getpid() != g_process; }

// Ends the process at once with the status, C stdio and the standard C++ streams flushed.
[[noreturn]] void end_now(int status) {
  flush_standard_streams();
  std::_Exit(status);
}

// The second end: a routine ended the run while the process was ending already.
[[noreturn]] void second_end(int status) {
  if (!another_process()) detail::write_out_and_cut();
  end_now(status);
}

}  // namespace

namespace detail {

void start() noexcept {
  g_started = true;
  g_process = ::getpid();
  std::atexit(note_exit);
  ::pthread_atfork(lock_descriptors, unlock_descriptors, after_fork_in_child);
  // The library's end is defined in a file of its own, compiled apart for the static archive:
  // a program that starts the library links it.
  if (!kLibraryEndLinked) std::abort();
}

int open_descriptor(const char* path, int flags, mode_t mode) noexcept {
  lock_descriptors();
  int fd = ::open(path, flags, mode);
  int error = errno;
  if (fd >= kDescriptorLimit) {
    ::close(fd);
    fd = -1;
    error = EMFILE;
  } else if (fd >= 0) {
    mark(fd, true);
  }
  unlock_descriptors();
  errno = error;
  return fd;
}

int close_descriptor(int fd) noexcept {
  lock_descriptors();
  if (fd >= 0 && fd < kDescriptorLimit) mark(fd, false);
  const int rc = ::close(fd);
  unlock_descriptors();
  return rc;
}

void library_end() noexcept {
  if (another_process()) {
    forget_units();
    return;
  }
  if (g_exiting) {
    // The end of the process: every exit handler and the destructors of the objects that
    // depend on the library have run. The library's state stays for whatever runs later.
    g_closed = true;
    if (!close_all_reporting()) end_now(kEndFailure);
    return;
  }
  // dlclose: the units are closed (failures reported) and the state released; the host
  // goes on.
  close_all_reporting();
  vq2::detail::release_lasting();
}

}  // namespace detail

int64_t process_id() noexcept {
  ensure_started();
  return g_process;
}

void set_end_process_hook(EndProcessHook hook) { g_endHook = hook; }

bool process_ending() { return g_exitCalled || g_exiting || g_closed; }

bool closed_at_exit() { return g_closed; }

void end_process(int status) {
  std::fflush(nullptr);
  if (g_endHook != nullptr) g_endHook(status);
  if (process_ending()) second_end(status);
  g_exitCalled = true;
  std::exit(status);
}

}  // namespace vq2::platform
