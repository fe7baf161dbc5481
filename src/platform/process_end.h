// The library's life in its process: its start at the first call, the end of the process,
// an unload by dlclose, forked children, and the descriptors the unit service holds.
//
// The end of the process, in order:
//  - EXITS (or a routine that stops the process) ends it through exit; its units are closed
//    first unless skipCloseOnExit says otherwise.
//  - exit runs the exit-time code of the host and of the shared objects that depend on the
//    library (atexit handlers, static destructors), registered before or after the library
//    was loaded or first called: the units still open are open for all of it.
//  - Then the library's end (an ELF destructor) closes every unit still open. Output that
//    cannot be written then is reported, naming the file; the process ends at once with
//    status 1 after C stdio and the standard C++ streams are flushed, and what would have run
//    later does not run. A dlclose closes the units the same way and the host lives on.
//  - A routine that ends the run from exit-time code, once the process is ending (the
//    library called exit, or its exit handler, registered at the first call, has run), takes
//    the second end: what the units hold is written out, failures reported, each file that a
//    close would cut is cut, this process's locks are given back; nothing is closed, and the
//    process ends at once with status 1.
//  - A child made by fork (with the fork handlers) leaves the parent's descriptors, units,
//    locks and GIS layers to the parent. One made without them (a raw fork or clone) calls
//    nothing of the library; if it ends through exit, the library's end drops the table
//    without writing, cutting or unlocking anything.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace vq2::platform {

namespace detail {
extern bool g_started;
void start() noexcept;
}  // namespace detail

// Records the process and registers the library's exit handler and fork handlers, once: at
// the first call of any routine (the exported entry points and the unit table ask for it).
inline void ensure_started() noexcept {
  if (!detail::g_started) [[unlikely]]
    detail::start();
}

// The process the library works in: recorded at the first call, renewed in a forked child.
int64_t process_id() noexcept;

// Ends the process with the status after flushing standard output, through exit (which runs
// the exit-time code, then the library's end). Once the process is ending, it takes the
// second end instead (above).
[[noreturn]] void end_process(int status);

// True once the process is ending: the library called exit, its exit handler has run, or its
// end has closed the units.
bool process_ending();

// True once the library's end has closed the units: output of a later call is written out
// by the caller.
bool closed_at_exit();

// For fuzz targets, which must survive the inputs that end a run: a function that
// end_process calls first and that leaves by an exception (or ends the process itself).
// Null, the value at load, keeps the plain end.
using EndProcessHook = void (*)(int status);
void set_end_process_hook(EndProcessHook hook);

namespace detail {

// Descriptors of the unit service. A fork from another thread never finds one half made or
// half closed: the child's handler closes exactly those open at the fork.
int open_descriptor(const char* path, int flags, mode_t mode) noexcept;
int close_descriptor(int fd) noexcept;

// The library's end: run by its ELF destructor (unload.cpp), at the end of the process or at
// a dlclose.
void library_end() noexcept;

// Defined beside that destructor, so that a static link that uses the library takes it too.
extern const bool kLibraryEndLinked;

}  // namespace detail

}  // namespace vq2::platform
