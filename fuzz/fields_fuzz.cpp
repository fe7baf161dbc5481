// Fuzzes the field reads and the free-form read, and the field layouts on what they read.
//
// Input: byte 0 picks the decimals and widths, byte 1 the kinds of the free-form reads, the
// rest is the text. The text is read as an Iw and an Fw.d field and as a free-form list; every
// number read is written back and must read back to the same value where that is exactly
// defined: integers always, reals through their exact decimal text (1074 decimals hold every
// double) and through Fw.d texts, which must reproduce themselves. When the text holds at
// least 8 bytes they are also written as the bits of a double in several layouts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/fields.h"

namespace {

using vq2::fuzz::check;

using namespace vq2::platform;

bool all_asterisks(const std::string& s) {
  return !s.empty() && s.find_first_not_of('*') == std::string::npos;
}

// A layout of width w is exactly w characters: the minimal text right-adjusted, or asterisks
// when that is longer. Width 0 is the minimal text itself.
void check_width(const std::string& minimal, const std::string& field, std::size_t w) {
  if (w == 0) {
    check(field == minimal);
  } else if (minimal.size() > w) {
    check(field.size() == w);
    check(all_asterisks(field));
  } else {
    check(field == std::string(w - minimal.size(), ' ') + minimal);
  }
}

void integer_written(int64_t v, int m) {
  const std::string minimal = format_i(v, 0);
  int64_t back = 0;
  check(read_i(minimal, back) && back == v);
  const std::string i20 = format_i(v, 20);
  check_width(minimal, i20, 20);
  check(read_i(i20, back) && back == v);
  const std::string zero_filled = format_i(v, 0, m);
  check_width(zero_filled, format_i(v, 12, m), 12);
  check(read_i(zero_filled, back) && back == v);
}

void real_written(double v, int d, int w) {
  check(std::isfinite(v));  // the reads never give NaN or infinities
  double back = 0.0;
  const std::string exact = format_f(v, 0, 1074);
  check(read_f(exact, 0, back) && back == v && std::signbit(back) == std::signbit(v));

  // Fw.d: the text of the value read back from it is the same text.
  const std::string minimal = format_f(v, 0, d);
  check(minimal.find('.') != std::string::npos);
  check(read_f(minimal, d, back) && format_f(back, 0, d) == minimal);
  const std::string field = format_f(v, w, d);
  check_width(minimal, field, static_cast<std::size_t>(w));
  if (!all_asterisks(field)) check(read_f(field, d, back) && format_f(back, w, d) == field);
}

// Any double, NaN and infinities included: the layouts keep their widths.
void bits_written(const uint8_t* data, int d, int w) {
  double v = 0.0;
  std::memcpy(&v, data, sizeof v);
  const std::string minimal = format_f(v, 0, d);
  if (std::isinf(v) && w > 0) {  // the short form "Inf" may stand in for the long one
    check(format_f(v, w, d).size() == static_cast<std::size_t>(w));
  } else {
    check_width(minimal, format_f(v, w, d), static_cast<std::size_t>(w));
  }
  check_width(format_f(v, 0, 3), format_f(v, 20, 3), 20);
  check_width(format_f(v, 0, 3), format_f(v, 16, 3), 16);
  if (std::isfinite(v)) real_written(v, d, w);
}

void fields_read(std::string_view text, int d, int w) {
  int64_t i64 = 0;
  int32_t i32 = 0;
  const bool ok64 = read_i(text, i64);
  const bool ok32 = read_i(text, i32);
  if (ok32) check(ok64 && i64 == i32);
  if (ok64) {
    check(ok32 == (i64 >= INT32_MIN && i64 <= INT32_MAX));
    integer_written(i64, d);
    // An integer field reads as the nearest real (both round to nearest, ties to even).
    double x = 0.0;
    check(read_f(text, 0, x) && x == static_cast<double>(i64));
  }
  double x = 0.0;
  if (read_f(text, d, x)) real_written(x, d, w);
}

void list_read(std::string_view text, unsigned kinds, int d, int w) {
  ListReader reader(text);
  // Every read that gives a value uses up at least one character: this bounds the loop.
  for (std::size_t k = 0; k <= text.size() + 1; ++k) {
    const bool at_end = reader.at_end();
    const unsigned kind = (kinds >> (2 * (k % 4))) & 3u;
    bool ok = false;
    if (kind == 0) {
      int32_t i = 0;
      ok = reader.read(i);
      if (ok) integer_written(i, d);
    } else if (kind == 1) {
      double x = 0.0;
      ok = reader.read(x);
      if (ok && std::isfinite(x)) real_written(x, d, w);
    } else {
      std::string s;
      ok = reader.read(s);
      if (ok) check(s.size() <= text.size());
    }
    if (at_end) {
      check(!ok && reader.at_end());
      return;
    }
  }
  check(reader.at_end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int d = data[0] % 13;
  const int w = data[0] / 13 % 24;  // 0 to 19, and 0 to 23 for a few
  const unsigned kinds = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  fields_read(text, d, w);
  list_read(text, kinds, d, w);
  const std::string a = format_a(text, w);
  check(a.size() == (w == 0 ? text.size() : static_cast<std::size_t>(w)));
  if (text.size() >= 8) bits_written(data + 2, d, w);
  return 0;
}
