/*
 * Interposes the counted C library functions. Each definition adds one to that function's
 * process-wide atomic count while at least one SyscallCounter runs, then forwards to the next
 * definition found by dlsym with RTLD_NEXT. The counts only grow. A SyscallCounter keeps a copy of
 * them from its construction and another from stop and reports differences, so nested counters
 * share one set of counts. A constructor resolves and caches every forward address before main, so
 * later calls do no lookup.
 */
#include "support/syscall_count.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace vq2::test {

namespace {

// Built from the same list as Call, so kNames[i] is the exported name of Call i. Each view comes
// from a string literal, so its data() ends in NUL and can go to dlsym.
constexpr std::array<std::string_view, kCallKinds> kNames = {
#define VQ2_CALL_NAME(name) #name,
    VQ2_COUNTED_CALLS(VQ2_CALL_NAME)
#undef VQ2_CALL_NAME
};

// Zero before any code runs: the definitions below may be called before main.
constinit std::atomic<int> g_running{0};  // counters running now
// Never reset; counters work by subtracting copies taken at their start and end.
constinit std::array<std::atomic<uint64_t>, kCallKinds> g_counts{};
constinit std::array<std::atomic<void*>, kCallKinds> g_next{};  // the next definitions

std::size_t index(Call call) { return static_cast<std::size_t>(call); }

void counted(Call call) {
  // Relaxed order is enough: a count is only a number and orders no other memory.
  if (g_running.load(std::memory_order_relaxed) > 0)
    g_counts[index(call)].fetch_add(1, std::memory_order_relaxed);
}

// The definition that this program's one hides, looked up once. A function that no later
// object defines cannot have been called through this one: the program stops.
void* next(Call call) {
  // Threads that race here both look up and store the same address.
  std::atomic<void*>& slot = g_next[index(call)];
  void* fn = slot.load(std::memory_order_acquire);
  if (fn == nullptr) {
    fn = ::dlsym(RTLD_NEXT, kNames[index(call)].data());
    if (fn == nullptr) std::abort();
    slot.store(fn, std::memory_order_release);
  }
  return fn;
}

// Resolves every function before main, so that a forked child never looks one up.
[[gnu::constructor]] void resolve_all() {
  // Any function no later object defines stops the program here, before main.
  for (std::size_t i = 0; i < kCallKinds; ++i) next(static_cast<Call>(i));
}

void snapshot(uint64_t (&out)[kCallKinds]) {
  // Each count is loaded on its own; calls made meanwhile by other threads may land before or
  // after a given load.
  for (std::size_t i = 0; i < kCallKinds; ++i) out[i] = g_counts[i].load(std::memory_order_relaxed);
}

}  // namespace

// Call must be a valid enumerator; it indexes kNames unchecked.
std::string_view call_name(Call call) { return kNames[index(call)]; }

bool shim_active() {
  // This program's own definitions, to compare with what a dynamic lookup finds.
  static const std::array<void*, kCallKinds> own = {
#define VQ2_CALL_ADDRESS(name) reinterpret_cast<void*>(&::name),
      VQ2_COUNTED_CALLS(VQ2_CALL_ADDRESS)
#undef VQ2_CALL_ADDRESS
  };
  // In this program &::name is the definition below. When symbols are not exported, the global
  // lookup finds the C library's instead, and the two differ.
  for (std::size_t i = 0; i < kCallKinds; ++i)
    if (::dlsym(RTLD_DEFAULT, kNames[i].data()) != own[i]) return false;
  return true;
}

// The copy is taken before counting turns on, so this counter's own start adds nothing to it.
SyscallCounter::SyscallCounter() {
  snapshot(start_);
  g_running.fetch_add(1, std::memory_order_relaxed);
}

SyscallCounter::~SyscallCounter() { stop(); }

// The end copy is taken before the running count drops, so calls up to this point are included.
void SyscallCounter::stop() {
  if (!running_) return;
  snapshot(end_);
  g_running.fetch_sub(1, std::memory_order_relaxed);
  running_ = false;
}

uint64_t SyscallCounter::count(Call call) const {
  const std::size_t i = index(call);
  // A running counter reads the live count; a stopped one reads its end copy. With start 5 and
  // live 8 the result is 3.
  const uint64_t now = running_ ? g_counts[i].load(std::memory_order_relaxed) : end_[i];
  return now - start_[i];
}

uint64_t SyscallCounter::count(std::string_view name) const {
  for (std::size_t i = 0; i < kCallKinds; ++i)
    if (kNames[i] == name) return count(static_cast<Call>(i));
  // Names are compared exactly, so "Open" or an uncounted name gives 0.
  return 0;
}

uint64_t SyscallCounter::total() const {
  uint64_t sum = 0;
  for (std::size_t i = 0; i < kCallKinds; ++i) sum += count(static_cast<Call>(i));
  return sum;
}

std::string SyscallCounter::summary() const {
  std::string s;
  for (std::size_t i = 0; i < kCallKinds; ++i) {
    // Only functions called at least once appear. With open 1 and close 1 the result is "open 1,
    // close 1".
    if (const uint64_t n = count(static_cast<Call>(i))) {
      if (!s.empty()) s += ", ";
      ((s += kNames[i]) += ' ') += std::to_string(n);
    }
  }
  return s;
}

}  // namespace vq2::test

// ---- The definitions ------------------------------------------------------------------------
// Each has the C library's declaration (noexcept included), counts the
// call and forwards it with its arguments. They are visible whatever the build's default, so
// that a program that exports its symbols exports them.

using vq2::test::Call;

// Counts the call, then calls the cached next definition, cast to the type of this file's own
// declaration of the function.
#define VQ2_FORWARD(name, ...)    \
  vq2::test::counted(Call::name); \
  return reinterpret_cast<decltype(&::name)>(vq2::test::next(Call::name))(__VA_ARGS__)

// The optional argument of open and fcntl: the mode when a file may be created, else
// whatever the caller passed (an integer or a pointer, both passed in a full register).
#define VQ2_OPEN_MODE(flags)                          \
  mode_t mode = 0;                                    \
  if ((flags) & (O_CREAT | O_TMPFILE)) {              \
    va_list ap;                                       \
    va_start(ap, flags);                              \
    mode = static_cast<mode_t>(va_arg(ap, unsigned)); \
    va_end(ap);                                       \
  }
// The argument is read as a pointer, which on a target that passes integers and pointers in full
// registers also carries an integer argument.
#define VQ2_FCNTL_ARG(cmd)       \
  va_list ap;                    \
  va_start(ap, cmd);             \
  void* arg = va_arg(ap, void*); \
  va_end(ap)

#pragma GCC visibility push(default)
extern "C" {

// Mode is forwarded even when it is 0; open reads it only with O_CREAT or O_TMPFILE, the same case
// in which it was taken from the arguments.
int open(const char* path, int flags, ...) {
  VQ2_OPEN_MODE(flags)
  VQ2_FORWARD(open, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  VQ2_OPEN_MODE(flags)
  VQ2_FORWARD(open64, path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  VQ2_OPEN_MODE(flags)
  VQ2_FORWARD(openat, dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  VQ2_OPEN_MODE(flags)
  VQ2_FORWARD(openat64, dir, path, flags, mode);
}
int close(int fd) { VQ2_FORWARD(close, fd); }

ssize_t read(int fd, void* buf, size_t n) { VQ2_FORWARD(read, fd, buf, n); }
ssize_t pread(int fd, void* buf, size_t n, off_t at) { VQ2_FORWARD(pread, fd, buf, n, at); }
ssize_t pread64(int fd, void* buf, size_t n, off64_t at) { VQ2_FORWARD(pread64, fd, buf, n, at); }
ssize_t write(int fd, const void* buf, size_t n) { VQ2_FORWARD(write, fd, buf, n); }
ssize_t writev(int fd, const iovec* iov, int count) { VQ2_FORWARD(writev, fd, iov, count); }
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) { VQ2_FORWARD(pwrite, fd, buf, n, at); }
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  VQ2_FORWARD(pwrite64, fd, buf, n, at);
}
ssize_t pwritev(int fd, const iovec* iov, int count, off_t at) {
  VQ2_FORWARD(pwritev, fd, iov, count, at);
}
ssize_t pwritev64(int fd, const iovec* iov, int count, off64_t at) {
  VQ2_FORWARD(pwritev64, fd, iov, count, at);
}
off_t lseek(int fd, off_t at, int whence) noexcept { VQ2_FORWARD(lseek, fd, at, whence); }
off64_t lseek64(int fd, off64_t at, int whence) noexcept { VQ2_FORWARD(lseek64, fd, at, whence); }

int fstat(int fd, struct stat* st) noexcept { VQ2_FORWARD(fstat, fd, st); }
int fstat64(int fd, struct stat64* st) noexcept { VQ2_FORWARD(fstat64, fd, st); }
int stat(const char* path, struct stat* st) noexcept { VQ2_FORWARD(stat, path, st); }
int stat64(const char* path, struct stat64* st) noexcept { VQ2_FORWARD(stat64, path, st); }
int lstat(const char* path, struct stat* st) noexcept { VQ2_FORWARD(lstat, path, st); }
int lstat64(const char* path, struct stat64* st) noexcept { VQ2_FORWARD(lstat64, path, st); }
int fstatat(int dir, const char* path, struct stat* st, int flags) noexcept {
  VQ2_FORWARD(fstatat, dir, path, st, flags);
}
int fstatat64(int dir, const char* path, struct stat64* st, int flags) noexcept {
  VQ2_FORWARD(fstatat64, dir, path, st, flags);
}
int statx(int dir, const char* path, int flags, unsigned mask, struct statx* st) noexcept {
  VQ2_FORWARD(statx, dir, path, flags, mask, st);
}

int fcntl(int fd, int cmd, ...) {
  VQ2_FCNTL_ARG(cmd);
  VQ2_FORWARD(fcntl, fd, cmd, arg);
}
int fcntl64(int fd, int cmd, ...) {
  VQ2_FCNTL_ARG(cmd);
  VQ2_FORWARD(fcntl64, fd, cmd, arg);
}
int flock(int fd, int operation) noexcept { VQ2_FORWARD(flock, fd, operation); }
int ftruncate(int fd, off_t size) noexcept { VQ2_FORWARD(ftruncate, fd, size); }
int ftruncate64(int fd, off64_t size) noexcept { VQ2_FORWARD(ftruncate64, fd, size); }
int fsync(int fd) { VQ2_FORWARD(fsync, fd); }
int fdatasync(int fd) { VQ2_FORWARD(fdatasync, fd); }
ssize_t sendfile(int out, int in, off_t* at, size_t n) noexcept {
  VQ2_FORWARD(sendfile, out, in, at, n);
}
int access(const char* path, int how) noexcept { VQ2_FORWARD(access, path, how); }

DIR* opendir(const char* path) { VQ2_FORWARD(opendir, path); }
DIR* fdopendir(int fd) { VQ2_FORWARD(fdopendir, fd); }
dirent* readdir(DIR* dir) { VQ2_FORWARD(readdir, dir); }
dirent64* readdir64(DIR* dir) { VQ2_FORWARD(readdir64, dir); }
int closedir(DIR* dir) { VQ2_FORWARD(closedir, dir); }
int mkdir(const char* path, mode_t mode) noexcept { VQ2_FORWARD(mkdir, path, mode); }
int rmdir(const char* path) noexcept { VQ2_FORWARD(rmdir, path); }
int unlink(const char* path) noexcept { VQ2_FORWARD(unlink, path); }
int remove(const char* path) noexcept { VQ2_FORWARD(remove, path); }
int rename(const char* from, const char* to) noexcept { VQ2_FORWARD(rename, from, to); }
char* getcwd(char* buf, size_t size) noexcept { VQ2_FORWARD(getcwd, buf, size); }
// Getpid is counted like the file functions, though it takes no descriptor or path.
pid_t getpid() noexcept { VQ2_FORWARD(getpid); }

}  // extern "C"
#pragma GCC visibility pop
