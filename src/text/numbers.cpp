#include "text/numbers.h"

#include <algorithm>
#include <cmath>

#include "platform/fields.h"
#include "text/fixed.h"

namespace vq2::text {

namespace {

constexpr int kField = static_cast<int>(kNumberField);

// Counts of digits, decimals and widths are defined from 0 to the field's 20 characters.
int clamp_count(int32_t n) { return std::clamp<int32_t>(n, 0, kField); }

// Zero-fills the right-adjusted field so that the number takes at least n characters
// counted from its right end; the last position is never filled.
void zero_fill(std::string& field, int32_t n) {
  for (int k = kField - clamp_count(n); k < kField - 1 && field[k] == ' '; ++k) field[k] = '0';
}

// Drops zeros from the right end of the field while its last character is a zero; the
// decimal point stops the dropping. A field of asterisks has no zero to drop.
void drop_trailing_zeros(std::string& field) {
  std::size_t n = len_trim(field);
  while (n > 0 && field[n - 1] == '0') --n;
  field.resize(n);
}

// Decimals of the magnitude bands: the first bound that |x| stays below gives the count;
// a NaN stays below none.
int band_decimals(double x, const double* bounds, int count, int most) {
  const double a = std::fabs(x);
  for (int i = 0; i < count; ++i)
    if (a < bounds[i]) return most - i;
  return 0;
}

std::string real_field(double x, int32_t ndec) {
  return platform::format_f(x, kField, clamp_count(ndec));
}

}  // namespace

std::string AINTEGER(int32_t i) { return AINTEGER8(i); }

std::string AINTEGER8(int64_t i) { return std::string(stripped(platform::format_i(i, kField))); }

std::string AINTEGERPREC0(int32_t i, int32_t n) { return AINTEGER8PREC0(i, n); }

std::string AINTEGER8PREC0(int64_t i, int32_t n) {
  std::string field = platform::format_i(i, kField);
  if (i >= 0) zero_fill(field, n);
  return std::string(stripped(field));
}

std::string AREAL(double x) {
  static constexpr double kBounds[] = {0.01, 0.1, 1.0, 10.0, 100.0, 1000.0};
  std::string field = platform::format_f(x, kField, band_decimals(x, kBounds, 6, 6));
  drop_trailing_zeros(field);
  return std::string(stripped(field));
}

std::string AREAL8(double x) {
  static constexpr double kBounds[] = {1.0,   10.0,  100.0, 1.0e3, 1.0e4,
                                       1.0e5, 1.0e6, 1.0e7, 1.0e8, 1.0e9};
  std::string field = platform::format_f(x, kField, band_decimals(x, kBounds, 10, 10));
  drop_trailing_zeros(field);
  return std::string(stripped(field));
}

std::string AREALD(double x, int32_t ndec) { return std::string(stripped(real_field(x, ndec))); }

std::string AREALD8(double x, int32_t ndec) { return AREALD(x, ndec); }

std::string AREALD4(float x, int32_t ndec) { return AREALD(static_cast<double>(x), ndec); }

std::string AREALDPREC0(double x, int32_t ndec, int32_t nprec) {
  std::string field = real_field(x, ndec);
  zero_fill(field, nprec);
  return std::string(stripped(field));
}

}  // namespace vq2::text
