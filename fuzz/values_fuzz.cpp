// Fuzzes the value extractors, the CSV readers, the field and number counts, and the date
// and time conversions.
//
// Input: byte 0 picks n (the field number or column) and the result length, byte 1 the
// separator length; the rest is split at its first newline into a keyword and a line. Texts
// reach the library in heap blocks of exactly their length. A keyword without "=" and a
// value that is no number end the run: the extractors run with that end caught, and a plain
// model of the two conditions must tell exactly which calls end it. The exported entry
// points stop any exception, so they are called only where the run goes on.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/fields.h"
#include "text/dates.h"
#include "text/fixed.h"
#include "text/substrings.h"
#include "text/values.h"
#include "velquin2.h"

namespace {

using vq2::fuzz::Buffer;
using vq2::fuzz::check;

using vq2::trimmed;

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = vq2::to_lower(c);
  return r;
}

// True when the keyword routines would stop the run with "no = after the keyword".
bool lacks_equals_sign(std::string_view line, std::string_view low, std::string_view keyword) {
  const std::string key = lower(trimmed(keyword));
  if (key.empty()) return false;
  const std::size_t at = vq2::cut(low, vq2::kLineLength).find(key);
  if (at == std::string_view::npos) return false;
  const std::string_view l = vq2::cut(line, vq2::kLineLength);
  return l.substr(std::min(at + key.size(), l.size())).find('=') == std::string_view::npos;
}

void extractors(std::string_view line, std::string_view keyword, int32_t n,
                std::size_t result_len) {
  using vq2::fuzz::ends_run;
  const std::string low = lower(line);
  std::string value, rem;
  const bool ended = ends_run([&] { value = vq2::text::EXTRACTSTRING(line, low, keyword, n); });
  check(ended == lacks_equals_sign(line, low, keyword));
  check(ends_run([&] { rem = vq2::text::EXTRACTSTRINGREM(line, low, keyword, n); }) == ended);
  if (ended) return;
  Buffer l(line), lo(low), k(keyword), out(std::string(result_len, '#'));
  EXTRACTSTRING(out.data(), out.size(), l.data(), lo.data(), k.data(), &n, l.size(), lo.size(),
                k.size());
  check(out.str() == vq2::padded(value, result_len));
  check(value.find_first_of("\"'") == std::string::npos);
  check(value.empty() || value.front() != ' ');
  check(rem.starts_with(value) || value.empty());

  // The conversions read the whole value, or end the run when it is no number.
  int32_t first = 0, i = 0;
  const bool integer = vq2::is_blank(value) || (vq2::platform::ListReader(value).read(first) &&
                                                vq2::platform::read_i(value, i));
  int32_t got_i = 0;
  check(ends_run([&] { got_i = vq2::text::EXTRACTINTEGER(line, low, keyword, n, -12345); }) ==
        !integer);
  if (integer) check(got_i == (vq2::is_blank(value) ? -12345 : i));
  double x = 0.0;
  const bool real = vq2::is_blank(value) || vq2::platform::read_f(value, 0, x);
  double got_x = 0.0;
  check(ends_run([&] { got_x = vq2::text::EXTRACTREAL(line, low, keyword, n, 0.5); }) == !real);
  if (real) check(got_x == (vq2::is_blank(value) ? 0.5 : x));
}

void commas_and_words(std::string_view line) {
  const std::size_t c = vq2::text::NEXTCOMMA(line);
  check(c == 0 || (c <= line.size() && line[c - 1] == ','));

  std::string rest(line);
  for (std::size_t words = 0;; ++words) {
    check(words <= line.size() + 1);  // every word taken shortens the line
    if (vq2::is_blank(rest)) break;
    const std::string word = vq2::text::EXTRACTWORD(rest);
    check(word.size() <= vq2::kNameLength && rest.size() == line.size());
  }
}

void csv(std::string_view line, std::string_view name, int32_t column) {
  Buffer l(line), nm(name);
  const int32_t none = -99;
  const int32_t col = CSVCOLUMN(l.data(), nm.data(), &none, l.size(), nm.size());
  check(col == none || (col >= 1 && static_cast<std::size_t>(col) <= line.size() + 1));
  double value = 7.0;
  const bool ok = CSVVALUE(l.data(), &column, &value, l.size()) != 0;
  check(ok ? std::isfinite(value) : value == 0.0);
}

void fields_and_numbers(std::string_view line, std::string_view separator, int32_t n) {
  Buffer l(line), sep(separator);
  const int32_t count = NUMBEROFSUBSTRINGS(l.data(), sep.data(), l.size(), sep.size());
  check(count >= 0 && static_cast<std::size_t>(count) <= line.size() + 1);
  // The tabs are gone now; beyond the last field there is none.
  if (count >= 1) {
    check(vq2::text::SUBSTRING(l.str(), separator, count + 1).empty());
    (void)vq2::text::SUBSTRING(l.str(), separator, count);
  }
  (void)vq2::text::SUBSTRING(line, separator, n);
  const int32_t numbers = NUMBEROFNUMBERS(l.data(), l.size());
  check(static_cast<std::size_t>(numbers < 0 ? -numbers : numbers) <= line.size());
  (void)NUMBEROFDAYS(l.data(), l.size());
}

void dates(const uint8_t* bits, std::size_t out_len, std::string_view separator) {
  double hours = 0.0;
  std::memcpy(&hours, bits, sizeof hours);
  int32_t y, mo, d, h, mi, s;
  vq2::text::HOURSTODATE(hours, y, mo, d, h, mi, s);
  check(mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 &&
        s >= 0 && s <= 59);
  for (const char* form : {"DECIMAL", "HHHH:MM:SS", "HHHH:MM", "X"}) {
    std::string buffer(out_len + 2, '#');
    vq2::text::TIMESTRING(hours, vq2::MutableText(buffer.data() + 1, out_len), form, separator);
    check(buffer.front() == '#' && buffer.back() == '#');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto n = static_cast<int32_t>(static_cast<int8_t>(data[0]));  // -128 to 127
  const std::size_t result_len = data[0] % 64;
  const std::size_t separator_len = data[1] % 4;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string_view keyword;
  if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos) {
    keyword = text.substr(0, nl);
    text = text.substr(nl + 1);
  }
  extractors(text, keyword, n, result_len);
  commas_and_words(text);
  csv(text, keyword, n);
  fields_and_numbers(text, keyword.substr(0, std::min(separator_len, keyword.size())), n);
  if (size >= 10) dates(data + 2, result_len % 16, keyword);
  return 0;
}
