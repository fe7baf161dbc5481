// Shared by the fuzz targets: the check that stops a run on a broken promise (the crash
// report names its line), the end of a run caught as an ordinary outcome, the input read
// front to back, and a text in a heap block of exactly its length, so that the sanitizers
// catch a read or write past it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "files/units.h"
#include "platform/system.h"

namespace vq2::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

// The end of a run (a message and the exit routine), which many malformed inputs reach by
// design, arrives as this exception.
struct EndOfRun {
  int status;
};

[[noreturn]] inline void throw_end(int status) { throw EndOfRun{status}; }

// Runs body and tells whether it ended the run. Only the library's own routines may stand
// between body and the end: the exported entry points stop any exception, so a fatal input
// must not reach them here. The console output goes nowhere; the console input answers each
// pause and prompt with Enter, up to 64 times per call, and then ends.
template <class Body>
bool ends_run(Body body) {
  static const bool prepared = [] {
    check(std::freopen("/dev/null", "w", stdout) != nullptr);
    FILE* answers = std::tmpfile();
    check(answers != nullptr);
    const std::string enter(64, '\n');
    std::fwrite(enter.data(), 1, enter.size(), answers);
    std::fflush(answers);
    check(dup2(fileno(answers), STDIN_FILENO) >= 0);
    platform::set_end_process_hook(throw_end);
    return true;
  }();
  (void)prepared;
  files::promptOnExit = false;
  std::rewind(stdin);
  try {
    body();
  } catch (const EndOfRun&) {
    return true;
  }
  return false;
}

// The fuzz input, read front to back; reads past its end give zero bytes.
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Eight bytes as the bits of a double, most significant first: NaN, infinities, huge and
  // tiny values.
  double raw() {
    tame_ = false;
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = bits << 8 | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A value of T in the machine's byte order; zero when fewer bytes are left.
  template <class T>
  T take() {
    T v{};
    if (left() >= sizeof v) std::memcpy(&v, data_ + pos_, sizeof v);
    pos_ = left() >= sizeof v ? pos_ + sizeof v : size_;
    return v;
  }
  std::size_t left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool done() const { return pos_ >= size_; }
  // No raw double was read.
  bool tame() const { return tame_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool tame_ = true;
};

class Buffer {
 public:
  explicit Buffer(std::string_view s) : size_(s.size()), data_(new char[s.size() ? s.size() : 1]) {
    s.copy(data_.get(), size_);
  }
  // n characters of filler, for results the library writes.
  explicit Buffer(std::size_t n) : Buffer(std::string(n, '#')) {}
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::string str() const { return std::string(data_.get(), size_); }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

}  // namespace vq2::fuzz
