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
                                messages::supportAddress + ".",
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
    // field fills it with asterisks (a missing value to dBASE readers), since any part of
    // it would be a different number.
    const std::string_view v = stripped(values[i]);
    if (v.size() > w) {
      out.append(w, '*');
    } else {
      out.append(w - v.size(), ' ');
      out += v;
    }
  }
}

}  // namespace vq2::gis
