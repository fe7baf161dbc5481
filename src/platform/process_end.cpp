#include "platform/process_end.h"

#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/descriptors.h"
#include "platform/lasting.h"
#include "platform/streams.h"
#include "platform/unit_service.h"

extern "C" {
// The C++ ABI's registration of exit-time code: glibc calls the function with the exit status
// as a second argument, and at a dlclose runs (then forgets) what the unloaded object
// registered under its handle.
int __cxa_atexit(void (*function)(void*), void* argument, void* dsoHandle);
extern void* __dso_handle __attribute__((visibility("hidden")));
}

namespace vq2::platform {

namespace detail {
constinit std::atomic<uint32_t> g_state = kNotStarted;
constinit bool g_closed = false;  // the library's end has closed the units at exit
constinit thread_local int t_depth = 0;
}  // namespace detail

namespace {

using detail::g_closed;
using detail::g_state;
using detail::kEnding;
using detail::kForking;
using detail::kNotStarted;
using detail::kOneRoutine;
using detail::t_depth;

// The status of a process whose output could not all be written, for a host that ends with 0.
constexpr int kEndFailure = 1;

constinit pid_t g_process = 0;          // the process the library works in
constinit bool g_startupObject = false;  // the library was loaded with the program
constinit std::atomic<bool> g_exiting = false;  // exit is under way (the exit handler has run)
constinit int g_exitStatus = 0;                 // ... with this status
constinit bool g_exitCalled = false;  // the library called exit
constinit bool g_ended = false;       // the library's end has run (exit or dlclose)
constinit bool g_unwritten = false;   // ... and could not write all output
constinit std::atomic<bool> g_lost = false;  // output was dropped for good
constinit EndProcessHook g_endHook = nullptr;
constinit thread_local bool t_ends __attribute__((tls_model("initial-exec"))) = false;

// ---- Threads ------------------------------------------------------------------------------

// Waits, without spinning, until the process is gone: the routine of a thread that another
// thread is ending the process under.
[[noreturn]] void wait_until_gone() noexcept {
  for (;;) ::pause();
}

bool ending_elsewhere() { return (g_state.load() & kEnding) != 0 && !t_ends; }

// This thread's own routines in the state word: one when it runs any.
uint32_t own_routines() { return t_depth > 0 ? kOneRoutine : 0; }

// A routine of this thread stops counting as running: the end, if it waits, looks again.
void stop_running() noexcept {
  g_state.fetch_sub(kOneRoutine);
  g_state.notify_all();
}

// ---- Start and fork -------------------------------------------------------------------------

// True when the object holding this code was loaded with the program (the program itself, an
// object it needs, directly or through others, or a preloaded one): such an object is never
// unloaded, so its end is always the end of the process.
struct LoadedObject {
  const dl_phdr_info* info;
  std::string_view name;    // the file name of its path
  std::string_view soname;  // its DT_SONAME, empty without one
  bool withProgram = false;
};

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The dynamic section of the object, or null.
const ElfW(Dyn) * dynamic_of(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i)
    if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
      return reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
  return nullptr;
}

// The object's string table: the loader has relocated its address in most objects, not in
// all (the kernel's virtual object).
const char* strings_of(const dl_phdr_info& info, const ElfW(Dyn) * dyn) {
  for (; dyn != nullptr && dyn->d_tag != DT_NULL; ++dyn) {
    if (dyn->d_tag != DT_STRTAB) continue;
    const ElfW(Addr) p = dyn->d_un.d_ptr;
    return reinterpret_cast<const char*>(p < info.dlpi_addr ? p + info.dlpi_addr : p);
  }
  return nullptr;
}

bool contains(const dl_phdr_info& info, const void* address) {
  const auto a = reinterpret_cast<ElfW(Addr)>(address);
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info.dlpi_phdr[i];
    if (p.p_type == PT_LOAD && a >= info.dlpi_addr + p.p_vaddr &&
        a < info.dlpi_addr + p.p_vaddr + p.p_memsz)
      return true;
  }
  return false;
}

bool preloaded(std::string_view name) {
  // LD_PRELOAD lists names separated by blanks or colons.
  const char* list = std::getenv("LD_PRELOAD");
  if (list == nullptr || name.empty()) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of(" :");
    if (file_name(rest.substr(0, cut)) == name) return true;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return false;
}

bool loaded_with_program() {
  constexpr int kMaxObjects = 1024;
  static LoadedObject objects[kMaxObjects];
  static dl_phdr_info infos[kMaxObjects];
  int count = 0;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* n) {
        int& k = *static_cast<int*>(n);
        if (k < kMaxObjects) infos[k++] = *info;
        return 0;
      },
      &count);
  if (count == 0) return true;  // no loader: a static program
  int self = -1;
  for (int k = 0; k < count; ++k) {
    LoadedObject& o = objects[k];
    o = {&infos[k], file_name(infos[k].dlpi_name ? infos[k].dlpi_name : ""), {}};
    const ElfW(Dyn)* dyn = dynamic_of(infos[k]);
    if (const char* strings = strings_of(infos[k], dyn))
      for (; dyn->d_tag != DT_NULL; ++dyn)
        if (dyn->d_tag == DT_SONAME) o.soname = strings + dyn->d_un.d_val;
    // The first object is the program; preloaded objects come with it too.
    o.withProgram = k == 0 || preloaded(o.name);
    if (contains(infos[k], reinterpret_cast<const void*>(&loaded_with_program))) self = k;
  }
  if (self < 0) return false;
  // What the objects loaded with the program need is loaded with it, until nothing is added.
  for (bool added = true; added;) {
    added = false;
    for (int k = 0; k < count; ++k) {
      if (!objects[k].withProgram) continue;
      const ElfW(Dyn)* dyn = dynamic_of(infos[k]);
      const char* strings = strings_of(infos[k], dyn);
      if (strings == nullptr) continue;
      for (; dyn->d_tag != DT_NULL; ++dyn) {
        if (dyn->d_tag != DT_NEEDED) continue;
        const std::string_view needed = strings + dyn->d_un.d_val;
        for (int j = 0; j < count; ++j) {
          if (objects[j].withProgram) continue;
          if (objects[j].soname == needed || objects[j].name == needed) {
            objects[j].withProgram = true;
            added = true;
          }
        }
      }
    }
  }
  return objects[self].withProgram;
}

// The child leaves the parent's files to the parent: it closes its copies of their
// descriptors (never unlocking: a lock belongs to the description the two share), forgets the
// units and starts with no loss recorded and the routine marks of the forking thread alone.
// Only system calls and plain stores: it may run inside fork.
void leave_parents_files() noexcept {
  detail::fork_ended_in_child();
  g_process = ::getpid();
  detail::forget_units();
  detail::forget_lost_output();
  t_ends = false;
  g_state.store((g_state.load() & detail::kFlags & ~kEnding) | own_routines());
}

// The library's fork handlers. The prepare handler marks the fork, so that a routine that a
// host's own child handler calls (those registered before the library's first call run
// before the library's) does the child's clean-up first; the parent and child handlers clear
// the mark.
void before_fork() noexcept {
  detail::fork_begins();
  g_state.fetch_or(kForking);
}

void after_fork_in_parent() noexcept {
  g_state.fetch_and(~kForking);
  detail::fork_ended_in_parent();
}

void after_fork_in_child() noexcept {
  if (g_process != ::getpid()) leave_parents_files();
  g_state.fetch_and(~kForking);
}

// ---- The end --------------------------------------------------------------------------------

// A child made without the fork handlers (a raw fork or clone) shares nothing of the
// library's but memory copies: it never writes, cuts or unlocks the parent's files.
bool another_process() { return g_process != 0 && ::getpid() != g_process; }

// The status of a process that lost output, for the host's status.
int failure_status(int status) { return status != 0 ? status : kEndFailure; }

// Registers exit-time code that takes the exit status (above) under the object's handle.
void at_exit_with_status(void (*function)(void*, int), void* dsoHandle) {
  // Through the generic function type: glibc calls it with the status as it was declared.
  __cxa_atexit(reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(function)), nullptr,
               dsoHandle);
}

// Ends the process at once with the status, C stdio and the standard C++ streams flushed.
[[noreturn]] void end_now(int status) {
  flush_standard_streams();
  std::_Exit(status);
}

// Registered at the first call with the library's handle: exit runs it with its status while
// it runs the exit-time code, after every handler registered later and before those registered
// earlier; a dlclose runs it after the library's end, which it then leaves alone.
void note_exit(void*, int status) {
  if (g_ended) return;
  g_exitStatus = status;
  g_exiting.store(true);
}

// The end of a process whose status the library's end did not know yet: the library was
// started before the exit handlers of the program were (from a constructor of an object loaded
// with it), so its handler runs after its end. Registered by that end, outside the library's
// handle, it runs once the loader's destructors are done.
void end_with_status(void*, int status) {
  if (g_unwritten || g_lost.load()) end_now(failure_status(status));
}

// The second end: a routine ended the run while the process was ending already.
[[noreturn]] void second_end(int status) {
  if (!another_process()) {
    begin_end();
    detail::write_out_and_cut();
  }
  end_now(status);
}

}  // namespace

namespace detail {

void start() noexcept {
  g_process = ::getpid();
  g_startupObject = loaded_with_program();
  // Under the library's handle, so that a dlclose takes it away; an object loaded with the
  // program is never unloaded, and its handle's clean-up at the end (a position-independent
  // program's) would run the handler without the status.
  at_exit_with_status(&note_exit, g_startupObject ? nullptr : &__dso_handle);
  ::pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
  // The library's end is defined in a file of its own, compiled apart for the static archive:
  // a program that starts the library links it.
  if (!kLibraryEndLinked) std::abort();
  g_state.fetch_and(~kNotStarted);
}

void enter_slowly() noexcept {
  const uint32_t state = g_state.load();
  if (state & kNotStarted) start();
  // In a child whose library fork handler has not run yet.
  if ((state & kForking) && another_process()) leave_parents_files();
  if (ending_elsewhere()) {
    stop_running();
    wait_until_gone();
  }
}

void leave_slowly() noexcept { g_state.notify_all(); }

void library_end() noexcept {
  if (another_process()) {
    forget_units();
    return;
  }
  // An object loaded with the program is never unloaded: its end is the end of the process,
  // also when its exit handler has not run (it was registered before the program's).
  if (g_exiting.load() || g_startupObject) {
    // Every exit handler and the destructors of the objects that depend on the library have
    // run. The library's state stays for whatever runs later.
    begin_end();
    g_closed = true;
    g_ended = true;
    g_unwritten = !close_all_reporting();
    if (!g_unwritten && !g_lost.load()) return;
    if (g_exiting.load()) end_now(failure_status(g_exitStatus));
    at_exit_with_status(&end_with_status, nullptr);
    return;
  }
  // dlclose: the units are closed (failures reported) and the state released; the host
  // goes on. A loss recorded is left to the host's status.
  g_ended = true;
  close_all_reporting();
  vq2::detail::release_lasting();
}

}  // namespace detail

OutsideWait::OutsideWait(std::atomic<int>* waiters) noexcept
    : waiters_(waiters), counted_(t_depth > 0) {
  if (waiters_ != nullptr) waiters_->fetch_add(1);
  if (!counted_) return;
  if (g_state.fetch_sub(kOneRoutine) & kEnding) g_state.notify_all();
}

OutsideWait::~OutsideWait() {
  if (counted_) {
    // The end began meanwhile: the file stays marked as waited on, and nothing is touched.
    if ((g_state.fetch_add(kOneRoutine) & kEnding) && !t_ends) {
      stop_running();
      wait_until_gone();
    }
  }
  if (waiters_ != nullptr) waiters_->fetch_sub(1);
}

int64_t process_id() noexcept {
  ensure_started();
  return g_process;
}

void begin_end() noexcept {
  if (t_ends) return;
  if (g_state.fetch_or(kEnding) & kEnding) {
    // Another thread ends the process: this one touches nothing more.
    if (t_depth > 0) stop_running();
    wait_until_gone();
  }
  t_ends = true;
  for (uint32_t state = g_state.load(); (state & ~detail::kFlags) > own_routines();
       state = g_state.load())
    g_state.wait(state);
}

void end_abandoned() noexcept {
  if (!t_ends) return;
  t_ends = false;
  g_state.fetch_and(~kEnding);
}

void note_lost_output() noexcept { g_lost.store(true); }

bool output_lost() noexcept { return g_lost.load(); }

void detail::forget_lost_output() noexcept { g_lost.store(false); }

void set_end_process_hook(EndProcessHook hook) { g_endHook = hook; }

bool process_ending() { return g_exitCalled || g_exiting.load() || g_closed; }

void end_process(int status) {
  std::fflush(nullptr);
  if (g_endHook != nullptr) g_endHook(status);
  if (process_ending()) second_end(status);
  begin_end();
  g_exitCalled = true;
  std::exit(status);
}

}  // namespace vq2::platform
