// Fixed-length, blank-padded texts: the library's text model.
//
// A text argument is a caller's buffer of a declared length, padded with blanks. Inside the
// library an input text is a std::string_view over the whole declared buffer (its length is
// the declared length), an in/out text is a std::span<char>, and a routine that returns text
// builds a std::string that the caller then cuts or pads into its own buffer. Only the blank
// (code 32) counts as blank; letters and case are ASCII only.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace vq2 {

// Work lengths of the library.
inline constexpr std::size_t kLineLength = 10000;  // control lines, message lines
inline constexpr std::size_t kNameLength = 1000;   // names, paths, GIS message lines
inline constexpr std::size_t kCsvLength = 100000;  // CSV lines
inline constexpr std::size_t kNumberField = 20;    // number texts

using MutableText = std::span<char>;

// Length without trailing blanks. The padding of a long text is passed 64 characters at a
// time (four 16-byte vectors), the rest 8 at a time.
inline std::size_t len_trim(std::string_view s) noexcept {
  using Block = char __attribute__((vector_size(16)));
  constexpr Block kBlanks16 = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                               ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  constexpr uint64_t kBlanks8 = 0x2020202020202020;
  const char* p = s.data();
  std::size_t n = s.size();
  const auto other16 = [p](std::size_t at) {  // nonzero where p[at..at+16) holds a non-blank
    Block b;
    std::memcpy(&b, p + at, sizeof b);
    return b ^ kBlanks16;
  };
  while (n >= 64) {
    const Block any = other16(n - 64) | other16(n - 48) | other16(n - 32) | other16(n - 16);
    uint64_t half[2];
    std::memcpy(half, &any, sizeof half);
    if ((half[0] | half[1]) != 0) break;
    n -= 64;
  }
  if constexpr (std::endian::native == std::endian::little) {
    for (; n >= 8; n -= 8) {
      uint64_t w;
      std::memcpy(&w, p + n - 8, sizeof w);
      w ^= kBlanks8;  // the last character is the highest byte
      if (w != 0) return n - 8 + static_cast<std::size_t>(63 - std::countl_zero(w)) / 8 + 1;
    }
  }
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

inline bool is_blank(std::string_view s) noexcept { return len_trim(s) == 0; }

// The text without trailing blanks.
inline std::string_view trimmed(std::string_view s) noexcept { return s.substr(0, len_trim(s)); }

// The text without leading blanks (trailing blanks kept).
inline std::string_view without_leading(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// The text without leading and trailing blanks.
inline std::string_view stripped(std::string_view s) noexcept {
  return trimmed(without_leading(s));
}

// The first n characters (all of s when it is shorter).
inline std::string_view cut(std::string_view s, std::size_t n) noexcept {
  return s.substr(0, std::min(n, s.size()));
}

// s cut or blank-padded to exactly n characters.
inline std::string padded(std::string_view s, std::size_t n) {
  std::string r(cut(s, n));
  r.resize(n, ' ');
  return r;
}

// Copies s into the buffer, cut or blank-padded to its length. s may alias the buffer.
inline void put(char* buf, std::size_t len, std::string_view s) noexcept {
  if (buf == nullptr || len == 0) return;
  const std::size_t n = std::min(len, s.size());
  if (n > 0) std::memmove(buf, s.data(), n);
  if (n < len) std::memset(buf + n, ' ', len - n);
}
inline void put(MutableText buf, std::string_view s) noexcept { put(buf.data(), buf.size(), s); }

inline std::string_view view(MutableText buf) noexcept { return {buf.data(), buf.size()}; }

// 1-based position of the first occurrence of what in s, 0 when there is none. An empty
// search text is found at position 1.
inline std::size_t index_of(std::string_view s, std::string_view what) noexcept {
  const std::size_t p = s.find(what);
  return p == std::string_view::npos ? 0 : p + 1;
}

inline constexpr char to_upper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline constexpr char to_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
inline constexpr bool is_letter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when a and b hold the same characters, ASCII letter case ignored.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_lower(x) == to_lower(y);
         });
}

}  // namespace vq2
