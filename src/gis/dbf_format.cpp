#include "gis/dbf_format.h"

#include <algorithm>
#include <cstring>

#include "files/exits.h"
#include "messages/config.h"
#include "platform/fields.h"
#include "text/clean.h"
#include "text/fixed.h"

namespace vq2::gis {

namespace {

[[noreturn]] void range_failure(std::string_view tag) {
  files::should_not_be_here("Should not be here [" + std::string(tag) + "] - please contact " +
                                messages::supportAddress() + ".",
                            true);
}

void append_le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// The column types in the order in which they are compared.
struct ColumnType {
  std::string_view word;
  char type;
  int32_t length;  // 0: the column's width
  int32_t decimals;
};
constexpr ColumnType kColumnTypes[] = {
    {"CHAR", 'C', 0, 0},    {"LOGICAL", 'C', 1, 0}, {"FLOAT", 'N', 16, 5},
    {"INTEGER", 'N', 8, 0}, {"DECIMAL", 'N', 0, 0},
};

// A number as text, exactly: its digits without the point, and the count of them before the
// point once the exponent has shifted it (below 0 or beyond the digits: zeros stand there).
struct Decimal {
  bool negative = false;
  std::string digits;
  int64_t point = 0;
};

// An exponent beyond any field width saturates here, so that an absurd one cannot overflow.
constexpr int64_t kExponentLimit = 1'000'000'000'000;

// Reads an optional sign, digits with at most one point (one digit at least), then an
// optional exponent: E, e, D or d, an optional sign and digits. False for anything else.
bool read_decimal(std::string_view v, Decimal& n) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) n.negative = v[i++] == '-';
  bool point = false;
  for (; i < v.size() && (is_digit(v[i]) || (v[i] == '.' && !point)); ++i) {
    if (v[i] == '.') {
      point = true;
      n.point = static_cast<int64_t>(n.digits.size());
    } else {
      n.digits.push_back(v[i]);
    }
  }
  if (n.digits.empty()) return false;
  if (!point) n.point = static_cast<int64_t>(n.digits.size());
  if (i == v.size()) return true;
  if (v[i] != 'E' && v[i] != 'e' && v[i] != 'D' && v[i] != 'd') return false;
  ++i;
  bool below = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) below = v[i++] == '-';
  if (i == v.size()) return false;
  int64_t exponent = 0;
  for (; i < v.size(); ++i) {
    if (!is_digit(v[i])) return false;
    exponent = std::min(exponent * 10 + (v[i] - '0'), kExponentLimit);
  }
  n.point += below ? -exponent : exponent;
  return true;
}

// Appends v, a value wider than its numeric field of w characters: a number rounded half
// away from zero on its decimal digits to the most decimals that fit after its integer part
// (without leading zeros; "-" counted, "+" dropped), one fewer when the rounding lengthens
// the integer part, right-aligned; no point without decimals, no "-" before a zero.
// Asterisks fill the field when v is no number or its integer part does not fit.
void append_rounded(std::string_view v, std::size_t w, std::string& out) {
  Decimal n;
  if (!read_decimal(v, n)) {
    out.append(w, '*');
    return;
  }
  const auto digit = [&n](int64_t k) {
    return k >= 0 && k < std::ssize(n.digits) ? n.digits[static_cast<std::size_t>(k)] : '0';
  };
  const std::size_t nonZero = n.digits.find_first_not_of('0');
  const int64_t first = nonZero == std::string::npos ? n.point : static_cast<int64_t>(nonZero);
  const int64_t start = std::min(first, n.point - 1);  // an integer part of zero is one "0"
  const int64_t width = static_cast<int64_t>(w);
  const int64_t room = n.point - start + (n.negative ? 1 : 0);
  if (room > width) {
    out.append(w, '*');
    return;
  }
  for (int64_t d = std::max<int64_t>(width - room - 1, 0);; --d) {
    std::string t;
    for (int64_t k = start; k < n.point + d; ++k) t.push_back(digit(k));
    if (digit(n.point + d) >= '5') {
      std::size_t k = t.size();
      while (k > 0 && t[k - 1] == '9') t[--k] = '0';
      if (k == 0) {
        t.insert(t.begin(), '1');
      } else {
        ++t[k - 1];
      }
    }
    const bool zero = t.find_first_not_of('0') == std::string::npos;
    if (d > 0) t.insert(t.size() - static_cast<std::size_t>(d), 1, '.');
    if (n.negative && !zero) t.insert(t.begin(), '-');
    if (t.size() <= w) {
      out.append(w - t.size(), ' ');
      out += t;
      return;
    }
    if (d == 0) break;
  }
  out.append(w, '*');
}

}  // namespace

int8_t i1u(int32_t value) {
  if (value < 0 || value > 255) range_failure("i1u: i4 outside range");
  return static_cast<int8_t>(value > 127 ? value - 256 : value);
}

int16_t i2u(int32_t value) {
  if (value < 0 || value > 65535) range_failure("i2u: i4 outside range");
  return static_cast<int16_t>(value > 32767 ? value - 65536 : value);
}

int32_t i4u(int64_t value) {
  if (value < 0 || value > 4294967295LL) range_failure("i4u: i8 outside range");
  return static_cast<int32_t>(value > 2147483647LL ? value - 4294967296LL : value);
}

bool dbf_field_for_column(std::string_view name, std::string_view type, int32_t width,
                          DbfField& field) {
  const std::string upper = text::UPPERCASE(without_leading(type));
  for (const ColumnType& t : kColumnTypes) {
    if (!std::string_view(upper).starts_with(t.word)) continue;
    const std::string clean = text::CLEANATTRIBUTENAME(trimmed(without_leading(name)));
    put(field.name, sizeof field.name, cut(clean, 10));
    field.type = t.type;
    field.length = t.length == 0 ? width : t.length;
    field.decimals = t.decimals;
    return true;
  }
  return false;
}

std::string dbf_file_header(int32_t year, int32_t month, int32_t day, int32_t recordCount,
                            int32_t nFields, int32_t sumOfLengths) {
  std::string out;
  out.reserve(32);
  out.push_back(3);
  out.push_back(static_cast<char>(i1u(year - 1900)));
  out.push_back(static_cast<char>(i1u(month)));
  out.push_back(static_cast<char>(i1u(day)));
  append_le(out, static_cast<uint32_t>(recordCount), 4);
  append_le(out, static_cast<uint16_t>(i2u(32 * nFields + 33)), 2);
  append_le(out, static_cast<uint16_t>(i2u(sumOfLengths + 1)), 2);
  out.append(20, '\0');
  return out;
}

std::string dbf_descriptor_start(const DbfField& field) {
  std::string out(trimmed(std::string_view(field.name, sizeof field.name)));
  out.resize(11, '\0');
  out.push_back(field.type);
  out.append(4, '\0');
  return out;
}

std::string dbf_descriptor_end(int32_t length, int32_t decimals) {
  std::string out;
  out.push_back(static_cast<char>(i1u(length)));
  out.push_back(static_cast<char>(i1u(decimals)));
  out.append(14, '\0');
  return out;
}

bool dbf_split_values(std::string_view line, int32_t n, std::span<std::string> values) {
  platform::ListReader reader(trimmed(line));  // the blanks that pad the line hold no value
  const std::size_t count = std::min<std::size_t>(std::max(n, 0), values.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::string& v = values[i];
    if (reader.at_end()) {
      v.clear();
      continue;
    }
    if (!reader.read(v)) return false;
    if (v.size() > kDbfValueLength) v.resize(kDbfValueLength);
  }
  return true;
}

void dbf_append_record(std::span<const std::string> values, std::span<const int32_t> lengths,
                       std::span<const char> types, std::string& out) {
  out.push_back(' ');
  const std::size_t n = std::min({values.size(), lengths.size(), types.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t w = static_cast<std::size_t>(std::max(lengths[i], 0));
    if (types[i] == 'C' || types[i] == 'c') {
      const std::size_t l = len_trim(cut(values[i], w));
      out.append(values[i], 0, l);
      out.append(w - l, ' ');
      continue;
    }
    // A number is right-aligned, so its leading blanks are padding; one too wide for its
    // field is rounded to the decimals that fit, or fills it with asterisks (a missing value
    // to dBASE readers) when its integer part does not fit, since any part of it would be a
    // different number. A value that fits is written as given.
    const std::string_view v = stripped(values[i]);
    if (v.size() > w) {
      append_rounded(v, w, out);
    } else {
      out.append(w - v.size(), ' ');
      out += v;
    }
  }
}

}  // namespace vq2::gis
