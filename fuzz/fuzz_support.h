// Shared by the fuzz targets: the check that stops a run on a broken promise, and a text in
// a heap block of exactly its length, so that the sanitizers catch a read or write past it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace vq2::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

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
