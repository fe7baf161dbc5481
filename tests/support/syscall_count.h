// Counts the calls a program makes to the C library's file, folder and process functions
// that reach the kernel, by name: a deterministic measure of the system calls an operation
// costs.
//
// syscall_count.cpp defines each of these functions; its definition counts the call and
// forwards it to the next definition (the C library's, or a sanitizer's interceptor in a
// sanitized build). Link that source into the program itself, never into a library or a test
// program shared with other tests:
//  - the library linked statically into the program calls the program's definitions;
//  - the shared library, and the C++ library's std::filesystem, reach them only when the
//    program exports its symbols (CMake ENABLE_EXPORTS, -rdynamic); shim_active() tells
//    whether they do.
// Calls made inside the C library itself (stdio writing out a stream, opendir opening its
// folder) do not pass through these definitions and are not seen: a folder read counts as
// its opendir, readdir and closedir calls.
//
// Counting is on only while a SyscallCounter runs; the counts are process-wide (every thread)
// and kept in fixed arrays of atomics, so the definitions never allocate and are safe before
// main and in a forked child, which counts its own calls from the values it inherited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// clang-format off
#define VQ2_COUNTED_CALLS(X)                                                                    \
  X(open) X(open64) X(openat) X(openat64) X(close) X(read) X(pread) X(pread64) X(write)        \
  X(writev) X(pwrite) X(pwrite64) X(pwritev) X(pwritev64) X(lseek) X(lseek64) X(fstat)         \
  X(fstat64) X(stat) X(stat64) X(lstat) X(lstat64) X(fstatat) X(fstatat64) X(statx) X(fcntl)  \
  X(fcntl64) X(flock) X(ftruncate) X(ftruncate64) X(fsync) X(fdatasync) X(sendfile)            \
  X(access) X(opendir) X(fdopendir) X(readdir) X(readdir64) X(closedir) X(mkdir) X(rmdir)      \
  X(unlink) X(remove) X(rename) X(getcwd) X(getpid)
// clang-format on

namespace vq2::test {

enum class Call : std::size_t {
#define VQ2_CALL_ENUM(name) name,
  VQ2_COUNTED_CALLS(VQ2_CALL_ENUM)
#undef VQ2_CALL_ENUM
};
inline constexpr std::size_t kCallKinds = static_cast<std::size_t>(Call::getpid) + 1;

// The function's name, as the C library exports it.
std::string_view call_name(Call call);

// True when every counted function of this program is the definition that a call from a
// shared object finds (the program exports them), so that the calls of the shared library and
// of the C++ library are counted. False in a program that does not export them: the calls of
// a library linked statically into it are counted all the same.
bool shim_active();

// Counts the calls made from its construction until stop() or its end. Counters may run
// nested or overlapping; each sees every call made while it runs.
class SyscallCounter {
 public:
  SyscallCounter();
  ~SyscallCounter();
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  // Stops counting; the counts stay as they are. A second stop does nothing.
  void stop();

  uint64_t count(Call call) const;
  // The count of the function of that name; 0 for a name that is not counted.
  uint64_t count(std::string_view name) const;
  uint64_t total() const;
  // "name count" of every function called, in the order of Call, separated by ", "
  // ("open 1, fstat 1, close 1"); empty when there was none.
  std::string summary() const;

 private:
  uint64_t start_[kCallKinds];
  uint64_t end_[kCallKinds];
  bool running_ = true;
};

}  // namespace vq2::test
