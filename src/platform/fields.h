// Numbers as text: the field layouts Iw, Iw.m, Fw.d, A and Aw, the field reads Iw and Fw.d,
// and the free-form read of values separated by blanks or commas. Locale-free: only the
// blank counts as blank, and the decimal mark is always ".".
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vq2::platform {

// ---- Writing with a layout --------------------------------------------------------------
// A width w of 0 gives the minimal width (the text at its own length); a negative w counts
// as 0, a negative d as 0 and an m below 1 as 1. When the text does not fit in w characters,
// the result is w asterisks. Every result of a positive w is exactly w characters long.

// Iw / Iw.m: right-adjusted in w characters, a "-" before a negative value, with at least m
// digits (zero-filled on the left).
std::string format_i(int64_t value, int w, int m = 1);

// Fw.d: fixed point with d decimals, correctly rounded from the binary value (ties to even
// on the exact binary value, as std::to_chars), always with its point, a "0" before the
// point when the magnitude is below 1, and a "-" counted in the width (a negative value
// that rounds to zero keeps it: "-0.00"). NaN is written "NaN"; an infinity "Infinity" or
// "-Infinity", or "Inf" or "-Inf" when the long form does not fit; right-adjusted.
std::string format_f(double value, int w, int d);

// The characters of value in fixed point with d decimals, exactly as
// std::to_chars(first, last, value, std::chars_format::fixed, d) writes them (a "-" for a
// negative value, no point when d is 0, correctly rounded with ties to even on the exact
// binary value), with the same result. Values whose scaled magnitude fits 64 bits are
// rounded in integer arithmetic; the others go to std::to_chars.
std::to_chars_result fixed_chars(char* first, char* last, double value, int d);

// Aw: a text in w characters: its first w when longer, blanks on the left when shorter.
// A w of 0 gives the text at its own length (layout A).
std::string format_a(std::string_view text, int w);

// ---- Reading with a layout --------------------------------------------------------------
// The field is the whole view (the caller cuts it to w characters). Blanks anywhere in it
// are ignored, an all-blank field reads 0, and a comma ends the field early (what follows it
// is not read). A read that fails returns false and leaves value unchanged.

// Iw: an optional sign and digits. Fails on any other character, on a lone sign and on a
// value beyond the range of the target type.
bool read_i(std::string_view field, int32_t& value);
bool read_i(std::string_view field, int64_t& value);

// Fw.d: an optional sign, digits with or without a point (without one, the last d digits
// are decimals: F10.3 reads "12345" as 12.345), then an optional exponent: E, D, e or d and
// an integer with an optional sign. Correctly rounded to the nearest double. Fails on any
// other character, on a lone sign, a lone point, an exponent letter without digits, and on
// a magnitude beyond the largest double; a magnitude below the smallest one reads as zero.
bool read_f(std::string_view field, int d, double& value);

// ---- Free-form read ---------------------------------------------------------------------
// Values are separated by one or more blanks, or by one comma with optional blanks around
// it. A "/" outside quotes ends the list: the reads after it fail. A text is either quoted,
// between ' or " (the same quote doubled inside stands for one quote; a missing closing
// quote fails), or unquoted, ending at a blank, a comma or a "/".
//
// Null values: two commas with only blanks between them (",," or ", ,"), or a comma before
// the first value, delimit an empty value. Reading it as a number fails, as a text gives
// an empty text; either way the null value is used up, so later reads stay in step.
//
// Each read takes the next value; it returns false when there is none, at a "/", or when
// the value cannot be read as asked (the value is then used up all the same). Integers take
// an optional sign and digits only ("1.5" and "12a" fail), reals the syntax of read_f with
// no implied decimals, or NaN, Inf or Infinity (any case, optional sign).
class ListReader {
 public:
  explicit ListReader(std::string_view text) : text_(text) {}
  bool read(int32_t& value);
  bool read(double& value);
  bool read(std::string& value);
  // True when no value is left: only blanks remain, or a "/" ended the list.
  bool at_end() const;

 private:
  enum class Item { None, Null, Value, Bad };  // Bad: a value that cannot be read
  Item next_item(std::string& item, bool& quoted);
  std::string_view text_;
  std::size_t pos_ = 0;
  bool ended_ = false;  // a "/" ended the list
};

}  // namespace vq2::platform
