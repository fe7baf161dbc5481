// The library's life in its process: its start at the first call, the routines running on the
// host's threads, the end of the process, an unload by dlclose, and forked children.
//
// The end of the process, in order:
//  - EXITS (or a routine that stops the process) ends it through exit; its units are closed
//    first unless skipCloseOnExit says otherwise.
//  - exit runs the exit-time code of the host and of the shared objects that depend on the
//    library (atexit handlers, static destructors), registered before or after the library
//    was loaded or first called: the units still open are open for all of it.
//  - Then the library's end (an ELF destructor) closes every unit still open. Output that
//    cannot be written then is reported, naming the file; the process ends at once, after C
//    stdio and the standard C++ streams are flushed, with the status it was ending with, or 1
//    for a status 0, and what would have run later does not run. The same holds when output
//    was lost for good during the run (note_lost_output). A dlclose closes the units the same
//    way and the host lives on.
//  - A routine that ends the run from exit-time code, once the process is ending (the
//    library called exit, or its exit handler, registered at the first call, has run), takes
//    the second end: what the units hold is written out, failures reported, each file that a
//    close would cut is cut, this process's locks are given back; nothing is closed, and the
//    process ends at once with status 1.
//  - Every close of all units when the process ends (EXITS's, the library's end, the second
//    end) first waits for the routines running on the host's other threads to return; a
//    routine that another thread calls from then on, and one whose wait for something outside
//    the process ends then, waits until the process is gone. A routine that waits for
//    something outside (OutsideWait) is not waited for: the file it waits on is left alone.
//  - A child made by fork (with the fork handlers) leaves the parent's descriptors, units,
//    locks and GIS layers to the parent. One made without them (a raw fork or clone) calls
//    nothing of the library; if it ends through exit, the library's end drops the table
//    without writing, cutting or unlocking anything.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace vq2::platform {

namespace detail {

// The library's state in one word, so that a routine marks itself running and learns whether
// it must look further with one atomic step: the routines running now on the host's threads
// (each thread counted once, nested calls and all) in the high bits, and flags that send a
// routine the slow way in the low bits.
inline constexpr uint32_t kNotStarted = 1;  // the library has not started in this process
inline constexpr uint32_t kForking = 2;     // a fork is under way: this may be its child
inline constexpr uint32_t kEnding = 4;      // the end of the process has begun
inline constexpr uint32_t kFlags = 0xff;
inline constexpr uint32_t kOneRoutine = 0x100;
extern constinit std::atomic<uint32_t> g_state;
// The calling thread's depth of routines (initial-exec, so that a routine pays no call to
// find it in the shared library).
extern constinit thread_local int t_depth __attribute__((tls_model("initial-exec")));

void start() noexcept;
void enter_slowly() noexcept;
void leave_slowly() noexcept;

}  // namespace detail

// Records the process and registers the library's exit handler and fork handlers, once: at
// the first call of any routine (the exported entry points and the unit table ask for it).
inline void ensure_started() noexcept {
  if (detail::g_state.load(std::memory_order_relaxed) & detail::kNotStarted) [[unlikely]]
    detail::start();
}

// Marks, for its lifetime, that an exported routine runs on this thread: the end of the process
// waits until no routine runs on another thread. The first call starts the library; in a
// forked child the first call does the child's clean-up when the library's own fork handler has
// not run yet (a host's handlers registered earlier run first); once the end has begun on
// another thread, the routine waits there until the process is gone.
class RoutineMark {
 public:
  RoutineMark() noexcept {
    if (detail::t_depth++ != 0) return;
    if (detail::g_state.fetch_add(detail::kOneRoutine) & detail::kFlags) [[unlikely]]
      detail::enter_slowly();
  }
  ~RoutineMark() {
    if (--detail::t_depth != 0) return;
    if (detail::g_state.fetch_sub(detail::kOneRoutine) & detail::kEnding) [[unlikely]]
      detail::leave_slowly();
  }
  RoutineMark(const RoutineMark&) = delete;
  RoutineMark& operator=(const RoutineMark&) = delete;
};

// Marks, for its lifetime, that the calling routine waits for something outside the process
// (the console's input, the other end of a named pipe, a pipe to read or one with room to
// write): the end of the process does not wait for it, and leaves alone the file it waits on,
// whose waiters count tells. When the wait ends after the end has begun on another thread, the
// routine touches nothing more and waits until the process is gone.
class OutsideWait {
 public:
  explicit OutsideWait(std::atomic<int>* waiters = nullptr) noexcept;
  ~OutsideWait();
  OutsideWait(const OutsideWait&) = delete;
  OutsideWait& operator=(const OutsideWait&) = delete;

 private:
  std::atomic<int>* waiters_;
  bool counted_;
};

// The process the library works in: recorded at the first call, renewed in a forked child.
int64_t process_id() noexcept;

// Begins the end of the process on this thread: routines that another thread calls from now
// on wait until the process is gone, and this call returns once the routines running on other
// threads have returned. When another thread has begun the end, it waits there instead.
void begin_end() noexcept;

// The end begun by begin_end did not end the process (the end-process hook left it by an
// exception): routines run on every thread again.
void end_abandoned() noexcept;

// Records that output was dropped for good (a close that could not write it, a log given up,
// a pipe whose reader went away, output beyond what may wait): a process that then ends
// through exit with status 0 ends with status 1.
void note_lost_output() noexcept;
// True once output was dropped for good in this process (a forked child starts with none).
bool output_lost() noexcept;

// Ends the process with the status after flushing standard output, through exit (which runs
// the exit-time code, then the library's end). Once the process is ending, it takes the
// second end instead (above).
[[noreturn]] void end_process(int status);

// True once the process is ending: the library called exit, its exit handler has run, or its
// end has closed the units.
bool process_ending();

namespace detail {
extern constinit bool g_closed;
}  // namespace detail

// True once the library's end has closed the units: output of a later call is written out
// by the caller.
inline bool closed_at_exit() { return detail::g_closed; }

// For fuzz targets, which must survive the inputs that end a run: a function that
// end_process calls first and that leaves by an exception (or ends the process itself).
// Null, the value at load, keeps the plain end.
using EndProcessHook = void (*)(int status);
void set_end_process_hook(EndProcessHook hook);

namespace detail {

// The library's end: run by its ELF destructor (unload.cpp), at the end of the process or at
// a dlclose.
void library_end() noexcept;

// Defined beside that destructor, so that a static link that uses the library takes it too.
extern const bool kLibraryEndLinked;

// Forgets the output lost so far: for a test that loses output on purpose and goes on.
void forget_lost_output() noexcept;

}  // namespace detail

}  // namespace vq2::platform
