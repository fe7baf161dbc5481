// Marshalling shared by every exported entry point.
//
// An exported routine is one statement: it hands its raw C arguments to these helpers and
// calls the area that implements it. The helpers turn (pointer, length) pairs into text
// views, logical arguments into bool, bool results into -1/0, fill text results into the
// caller's buffer, keep C++ exceptions from crossing the C boundary, and have the routine's
// console output written out before control returns to the host. Each call is marked as a
// routine running on its thread (process_end.h): the first starts the library in its process,
// and the end of the process waits for the routines of other threads. A routine runs whenever it is called, also from the
// host's exit-time code while the process ends; once the library's end has closed the units,
// what a routine wrote to a unit still open is written out before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/console.h"
#include "platform/process_end.h"
#include "text/fixed.h"
#include "velquin2.h"

namespace vq2::abi {

// An input text argument.
inline std::string_view in(const char* p, std::size_t n) noexcept {
  return p ? std::string_view(p, n) : std::string_view();
}

// An in/out text argument.
inline MutableText io(char* p, std::size_t n) noexcept {
  return p ? MutableText(p, n) : MutableText();
}

// A logical argument: true when its lowest bit is set.
inline bool flag(const int32_t* p) noexcept { return p != nullptr && (*p & 1) != 0; }

// A scalar argument passed by address; a null address reads as zero.
template <class T>
inline T value(const T* p) noexcept {
  return p ? *p : T{};
}

// An out scalar argument; output to a null address is discarded.
template <class T>
inline T& out(T* p) noexcept {
  static T discarded;
  return p ? *p : discarded;
}

// An array argument whose element count is passed by address; a null array, a null count
// or a count below 1 gives an empty array.
template <class T>
inline std::span<T> array(T* p, const int32_t* n) noexcept {
  const int32_t k = value(n);
  return p != nullptr && k > 0 ? std::span<T>(p, static_cast<std::size_t>(k)) : std::span<T>();
}

// An array argument of a fixed element count.
template <std::size_t N, class T>
inline std::span<T, N> fixed(T* p) noexcept {
  return std::span<T, N>(p, N);
}

// An in/out scalar argument passed by address: the caller's variable, or a scratch variable
// holding zero when the address is null (what is written back is then dropped).
template <class T>
inline T& ref(T* p) noexcept {
  static T scratch;
  if (p) return *p;
  scratch = T{};
  return scratch;
}

inline constexpr int32_t logical(bool b) noexcept { return b ? -1 : 0; }

// Ends the process through the exit routine after an exception escaped an area (out of
// memory and the like), with a "Should not be here" line that names it.
[[noreturn]] void internal_failure(const char* what) noexcept;

// What a routine wrote to units still open after the end of the process closed the others
// is written out before the host goes on.
void write_out_units() noexcept;

// What a routine wrote is out before the host goes on: on the console always, in the files
// of the units once the end of the process has closed the others.
inline void write_out_after_call() noexcept {
  platform::console::flush_pending();
  if (platform::closed_at_exit()) [[unlikely]]
    write_out_units();
}

// Runs the area's routine with the guards above and converts its result:
//   bool        -> int32_t logical (-1/0)
//   other types -> returned as they are
template <class F>
auto call(F&& f) noexcept {
  using R = std::invoke_result_t<F&>;
  const platform::RoutineMark running;
  struct WrittenOut {
    ~WrittenOut() { write_out_after_call(); }
  } writtenOut;
  try {
    if constexpr (std::is_void_v<R>) {
      f();
    } else if constexpr (std::is_same_v<R, bool>) {
      return logical(f());
    } else {
      return f();
    }
  } catch (const std::exception& e) {
    internal_failure(e.what());
  } catch (...) {
    internal_failure("unknown exception");
  }
}

// Runs a routine that returns text and fills the caller's result buffer with it.
template <class F>
void text(char* result, std::size_t result_len, F&& f) noexcept {
  call([&] { put(result, result_len, std::string_view(f())); });
}

}  // namespace vq2::abi
