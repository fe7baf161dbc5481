#include "platform/fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "text/fixed.h"

namespace vq2::platform {

namespace {

std::string asterisks(std::size_t w) { return std::string(w, '*'); }

// text right-adjusted in w characters; asterisks when it does not fit; w = 0: as it is.
std::string fit(std::string_view text, std::size_t w) {
  if (w == 0) return std::string(text);
  if (text.size() > w) return asterisks(w);
  std::string out(w - text.size(), ' ');
  out.append(text);
  return out;
}

std::size_t width(int w) { return w > 0 ? static_cast<std::size_t>(w) : 0; }

// The field up to its first comma with every blank removed.
std::string cleaned_field(std::string_view field) {
  field = field.substr(0, std::min(field.find(','), field.size()));
  std::string out;
  out.reserve(field.size());
  for (const char c : field)
    if (c != ' ') out.push_back(c);
  return out;
}

// An optional sign and at least one digit, nothing else, within [lo, hi].
bool parse_integer(std::string_view s, int64_t lo, int64_t hi, int64_t& value) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
  if (i == s.size()) return false;
  // The largest magnitude allowed for this sign (lo is negative, so -(lo + 1) + 1 is exact).
  const uint64_t limit =
      negative ? static_cast<uint64_t>(-(lo + 1)) + 1 : static_cast<uint64_t>(hi);
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    const auto digit = static_cast<uint64_t>(s[i] - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // A negative magnitude is at most 2^63: negate it without passing through +2^63.
  value = negative ? (magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1)
                   : static_cast<int64_t>(magnitude);
  return true;
}

// Exponents beyond this magnitude are all the same to a double; saturating keeps the
// arithmetic below far from overflow.
constexpr int64_t kExponentCap = 1'000'000'000;

// A real without blanks: an optional sign, digits with or without a point (without one the
// last d digits are decimals) and an optional exponent E, D, e or d with an optionally
// signed integer. Correctly rounded; fails beyond the largest double, reads zero below the
// smallest one.
bool parse_real(std::string_view s, int d, double& value) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  const bool negative = n > 0 && s[0] == '-';
  if (n > 0 && (s[0] == '-' || s[0] == '+')) i = 1;

  // Mantissa: the digits, and where the decimal point falls among them.
  std::string digits;
  int64_t point = 0;  // number of digits before the point
  bool any_digit = false;
  const std::size_t int_start = i;
  while (i < n && is_digit(s[i])) ++i;
  const std::size_t int_digits = i - int_start;
  any_digit = int_digits > 0;
  bool has_point = false;
  std::size_t frac_start = i, frac_digits = 0;
  if (i < n && s[i] == '.') {
    has_point = true;
    frac_start = ++i;
    while (i < n && is_digit(s[i])) ++i;
    frac_digits = i - frac_start;
    any_digit = any_digit || frac_digits > 0;
  }
  if (!any_digit) return false;

  // Exponent.
  int64_t exponent = 0;
  if (i < n) {
    const char e = s[i];
    if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
    ++i;
    bool exp_negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) exp_negative = s[i++] == '-';
    if (i == n) return false;
    for (; i < n; ++i) {
      if (!is_digit(s[i])) return false;
      exponent = std::min(exponent * 10 + (s[i] - '0'), kExponentCap);
    }
    if (exp_negative) exponent = -exponent;
  }

  // The value is 0.<digits> x 10^(point + exponent) once leading zeros are gone.
  digits.reserve(int_digits + frac_digits);
  digits.append(s.substr(int_start, int_digits));
  digits.append(s.substr(frac_start, frac_digits));
  point = static_cast<int64_t>(int_digits) - (has_point ? 0 : std::max(d, 0));
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  point -= static_cast<int64_t>(lead);
  digits.erase(0, lead);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();

  const double zero = negative ? -0.0 : 0.0;
  if (digits.empty()) {
    value = zero;
    return true;
  }
  const int64_t scale = point + exponent;
  if (scale > 400) return false;  // at least 1e399: beyond every double
  if (scale < -400) {             // below 1e-400: rounds to zero
    value = zero;
    return true;
  }
  std::string text = "0.";
  text += digits;
  text += 'e';
  text += std::to_string(scale);
  double magnitude = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (scale > 0) return false;
    value = zero;
    return true;
  }
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

// NaN, Inf or Infinity in any case with an optional sign.
bool parse_special(std::string_view s, double& value) {
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (equal_ignoring_case(s, "nan")) {
    value = negative ? -std::numeric_limits<double>::quiet_NaN()
                     : std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (equal_ignoring_case(s, "inf") || equal_ignoring_case(s, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

}  // namespace

// ---- Writing ------------------------------------------------------------------------------

std::string format_i(int64_t value, int w, int m) {
  const std::size_t field = width(w);
  const std::size_t min_digits = m > 1 ? static_cast<std::size_t>(m) : 1;
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  const std::size_t zeros = min_digits > count ? min_digits - count : 0;
  const std::size_t length = (negative ? 1 : 0) + zeros + count;
  if (field > 0 && length > field) return asterisks(field);
  std::string out;
  out.reserve(std::max(field, length));
  out.append(field > length ? field - length : 0, ' ');
  if (negative) out.push_back('-');
  out.append(zeros, '0');
  out.append(digits, count);
  return out;
}

namespace {

// 10^k for k = 0..19, the powers that fit 64 bits.
constexpr std::array<uint64_t, 20> kPow10 = [] {
  std::array<uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// "00", "01", ... "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> p{};
  for (std::size_t i = 0; i < 100; ++i) {
    p[2 * i] = static_cast<char>('0' + i / 10);
    p[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return p;
}();

// The four digits of v (below 10,000), zero-filled.
void four_digits(uint32_t v, char* out) {
  std::memcpy(out, &kDigitPairs[2 * (v / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (v % 100)], 2);
}

// The eight digits of v (below 10^8), zero-filled.
void eight_digits(uint32_t v, char* out) {
  four_digits(v / 10000, out);
  four_digits(v % 10000, out + 4);
}

// The number of decimal digits of n (1 for 0).
std::size_t digit_count(uint64_t n) {
  const auto guess = static_cast<std::size_t>((std::bit_width(n) * 1233) >> 12);  // log10(2)
  return guess + (guess < kPow10.size() && n >= kPow10[guess] ? 1 : 0) + (n == 0 ? 1 : 0);
}

}  // namespace

std::to_chars_result fixed_chars(char* first, char* last, double value, int d) {
  const auto library = [&] {
    return std::to_chars(first, last, value, std::chars_format::fixed, d);
  };
  if (!std::isfinite(value) || d < 0 || static_cast<std::size_t>(d) >= kPow10.size())
    return library();

  // value = m * 2^e exactly; value * 10^d = scaled * 2^e with scaled below 2^117.
  __extension__ using uint128 = unsigned __int128;
  const auto bits = std::bit_cast<uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = -1074;
  if (field != 0) {
    m |= uint64_t{1} << 52;
    e = field - 1075;
  }
  const uint128 scaled = static_cast<uint128>(m) * kPow10[static_cast<std::size_t>(d)];
  uint64_t n = 0;  // value * 10^d rounded to an integer, ties to even
  if (e >= 0) {
    if (e >= 64 || (scaled >> (64 - e)) != 0) return library();
    n = static_cast<uint64_t>(scaled << e);
  } else if (-e < 64) {  // the usual case: the bits shifted out lie in the low word
    const int s = -e;
    const uint128 q = scaled >> s;
    if ((q >> 64) != 0) return library();
    n = static_cast<uint64_t>(q);
    const uint64_t rest = static_cast<uint64_t>(scaled) & ((uint64_t{1} << s) - 1);
    const uint64_t half = uint64_t{1} << (s - 1);
    if ((rest > half || (rest == half && (n & 1) != 0)) && ++n == 0) return library();
  } else if (-e < 128) {
    const int s = -e;
    uint128 q = scaled >> s;
    const uint128 rest = scaled - (q << s);
    const uint128 half = uint128{1} << (s - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    if ((q >> 64) != 0) return library();
    n = static_cast<uint64_t>(q);
  }  // else below 2^-11: rounds to 0

  // n as twenty digits, zero-filled. The last d follow the point; before it stand the digits
  // from the first that is not zero, or a single "0".
  char digits[20];
  constexpr uint64_t k8 = 100000000;
  four_digits(static_cast<uint32_t>(n / (k8 * k8)), digits);
  eight_digits(static_cast<uint32_t>(n / k8 % k8), digits + 4);
  eight_digits(static_cast<uint32_t>(n % k8), digits + 12);
  const auto decimals = static_cast<std::size_t>(d);
  const std::size_t shown = std::max(digit_count(n), decimals + 1);
  const std::size_t size = (negative ? 1 : 0) + shown + (decimals > 0 ? 1 : 0);
  if (static_cast<std::size_t>(last - first) < size) return {last, std::errc::value_too_large};
  char* out = first;
  if (negative) *out++ = '-';
  const char* end = digits + sizeof digits;
  out = std::copy(end - shown, end - decimals, out);
  if (decimals > 0) {
    *out++ = '.';
    out = std::copy(end - decimals, end, out);
  }
  return {out, std::errc()};
}

std::string format_f(double value, int w, int d) {
  const std::size_t field = width(w);
  const std::size_t decimals = width(d);
  if (std::isnan(value)) return fit("NaN", field);
  if (std::isinf(value)) {
    const bool negative = std::signbit(value);
    const std::string_view full = negative ? "-Infinity" : "Infinity";
    if (field == 0 || full.size() <= field) return fit(full, field);
    return fit(negative ? "-Inf" : "Inf", field);
  }
  // Every fixed-point text holds at least a digit, the point and the decimals.
  if (field > 0 && decimals + 2 > field) return asterisks(field);
  // Most texts fit the small buffer; the longest holds a sign, 309 digits before the point,
  // the point and the decimals.
  char small[64];
  std::string large;
  char* text = small;
  std::to_chars_result r =
      fixed_chars(small, small + sizeof small - 1, value, static_cast<int>(decimals));
  if (r.ec != std::errc()) {
    large.resize(decimals + 320);
    text = large.data();
    r = fixed_chars(text, text + large.size() - 1, value, static_cast<int>(decimals));
    if (r.ec != std::errc()) return asterisks(field);  // cannot happen with the size above
  }
  if (decimals == 0) *r.ptr++ = '.';
  return fit(std::string_view(text, static_cast<std::size_t>(r.ptr - text)), field);
}

std::string format_a(std::string_view text, int w) {
  const std::size_t field = width(w);
  if (field == 0) return std::string(text);
  if (text.size() >= field) return std::string(text.substr(0, field));
  return fit(text, field);
}

// ---- Reading with a layout ----------------------------------------------------------------

bool read_i(std::string_view field, int64_t& value) {
  const std::string s = cleaned_field(field);
  if (s.empty()) {
    value = 0;
    return true;
  }
  return parse_integer(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                       value);
}

bool read_i(std::string_view field, int32_t& value) {
  const std::string s = cleaned_field(field);
  int64_t v = 0;
  if (!s.empty() && !parse_integer(s, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max(), v))
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool read_f(std::string_view field, int d, double& value) {
  const std::string s = cleaned_field(field);
  if (s.empty()) {
    value = 0.0;
    return true;
  }
  return parse_real(s, d, value);
}

// ---- Free-form read -----------------------------------------------------------------------

ListReader::Item ListReader::next_item(std::string& item, bool& quoted) {
  item.clear();
  quoted = false;
  if (ended_) return Item::None;
  const std::size_t n = text_.size();
  std::size_t i = pos_;
  while (i < n && text_[i] == ' ') ++i;
  if (i == n) {
    pos_ = n;
    return Item::None;
  }
  const char first = text_[i];
  if (first == '/') {
    ended_ = true;
    pos_ = i + 1;
    return Item::None;
  }
  if (first == ',') {  // nothing since the last separator: a null value
    pos_ = i + 1;
    return Item::Null;
  }

  const auto is_separator = [](char c) { return c == ' ' || c == ',' || c == '/'; };
  Item kind = Item::Value;
  if (first == '\'' || first == '"') {
    quoted = true;
    ++i;
    bool closed = false;
    while (i < n) {
      if (text_[i] == first) {
        if (i + 1 < n && text_[i + 1] == first) {  // a doubled quote stands for one
          item.push_back(first);
          i += 2;
          continue;
        }
        ++i;
        closed = true;
        break;
      }
      item.push_back(text_[i++]);
    }
    if (!closed) {
      pos_ = n;
      return Item::Bad;
    }
    // The closing quote must end the value: anything glued to it spoils the value.
    if (i < n && !is_separator(text_[i])) {
      kind = Item::Bad;
      while (i < n && !is_separator(text_[i])) ++i;
    }
  } else {
    const std::size_t start = i;
    while (i < n && !is_separator(text_[i])) ++i;
    item.assign(text_.substr(start, i - start));
  }
  // The separator after the value: blanks and at most one comma ("/" is left for the next
  // read to find).
  while (i < n && text_[i] == ' ') ++i;
  if (i < n && text_[i] == ',') ++i;
  pos_ = i;
  return kind;
}

bool ListReader::read(int32_t& value) {
  std::string item;
  bool quoted = false;
  if (next_item(item, quoted) != Item::Value || quoted) return false;
  int64_t v = 0;
  if (!parse_integer(item, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     v))
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ListReader::read(double& value) {
  std::string item;
  bool quoted = false;
  if (next_item(item, quoted) != Item::Value || quoted) return false;
  return parse_special(item, value) || parse_real(item, 0, value);
}

bool ListReader::read(std::string& value) {
  std::string item;
  bool quoted = false;
  switch (next_item(item, quoted)) {
    case Item::Value:
      value = std::move(item);
      return true;
    case Item::Null:
      value.clear();
      return true;
    case Item::None:
    case Item::Bad:
      break;
  }
  return false;
}

bool ListReader::at_end() const {
  if (ended_) return true;
  std::size_t i = pos_;
  while (i < text_.size() && text_[i] == ' ') ++i;
  return i == text_.size() || text_[i] == '/';
}

}  // namespace vq2::platform
