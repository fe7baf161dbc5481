// Numbers as text: the field layouts Iw, Iw.m, Fw.d, A and Aw, the field reads Iw and Fw.d,
// and the free-form read of values separated by blanks or commas. Locale-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vq2::platform {

// Iw / Iw.m: right-adjusted in w characters with at least m digits (zero-filled); asterisks
// when the value does not fit. w = 0 gives the minimal width.
std::string format_i(int64_t value, int w, int m = 1);

// Fw.d: fixed point with d decimals, correctly rounded from the binary value, always with
// its point and a 0 before the point below 1, the sign counted in the width; asterisks when
// too wide. NaN and infinities are written as "NaN", "Infinity" or "Inf" right-adjusted.
std::string format_f(double value, int w, int d);

// Aw: a text in w characters: the first w when longer, blanks on the left when shorter.
std::string format_a(std::string_view text, int w);

// Reads an Iw field: blanks ignored, all blank reads 0, a comma ends the field, an optional
// sign and digits; anything else, or a value beyond 32 bits, fails (returns false).
bool read_i(std::string_view field, int32_t& value);
bool read_i(std::string_view field, int64_t& value);

// Reads an Fw.d field: blanks ignored, all blank reads 0, a comma ends the field, an
// optional sign, digits with or without a point (without one the last d digits are
// decimals), an optional exponent (E or D and a signed integer). Anything else fails.
bool read_f(std::string_view field, int d, double& value);

// Free-form read: values separated by blanks or commas; texts optionally between single or
// double quotes (a doubled quote inside stands for one). Each read takes the next value and
// returns false when there is none or it cannot be read as asked.
class ListReader {
 public:
  explicit ListReader(std::string_view text);
  bool read(int32_t& value);
  bool read(double& value);
  bool read(std::string& value);
  bool at_end() const;

 private:
  bool next_item(std::string& item, bool& quoted);
  std::string_view text_;
  std::size_t pos_ = 0;
  bool ended_ = false;  // a "/" ended the list
};

}  // namespace vq2::platform
