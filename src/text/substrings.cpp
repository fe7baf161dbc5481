#include "text/substrings.h"

#include <algorithm>

#include "text/clean.h"
#include "text/lines.h"

namespace vq2::text {

namespace {

// Position (1-based, relative to from) of the separator in line from the 1-based position
// from on; 0 when there is none. An empty separator is never found.
std::size_t find_separator(std::string_view line, std::string_view separator,
                           std::size_t from) noexcept {
  if (separator.empty() || from > line.size()) return 0;
  return index_of(line.substr(from - 1), separator);
}

}  // namespace

// Fields are delimited by whole occurrences of the separator: after one is found the search
// goes on behind it, as SUBSTRING walks the fields, so both agree on separators of more than
// one character.
int32_t NUMBEROFSUBSTRINGS(MutableText line, std::string_view separator) {
  if (BLANK(line)) return 0;
  const std::string_view l = view(line);
  int32_t count = 0;
  std::size_t start = 1;
  while (const std::size_t p = find_separator(l, separator, start)) {
    ++count;
    start += p - 1 + separator.size();
  }
  return count + 1;
}

std::string SUBSTRING(std::string_view line, std::string_view separator, int32_t n) {
  std::size_t start = 1;
  std::size_t p = find_separator(line, separator, start);
  int32_t k = 1;
  while (k < n && p != 0) {
    ++k;
    start += p - 1 + separator.size();
    p = find_separator(line, separator, start);
  }
  if (k != n) return std::string();
  const std::size_t end = p > 0 ? start + p - 2 : len_trim(line);  // 1-based, inclusive
  if (end < start) return std::string();
  return TRIMF(cut(line.substr(start - 1, end - start + 1), kLineLength));
}

int32_t NUMBEROFNUMBERS(std::string_view line) {
  int32_t count = 0;
  bool in_number = false;
  bool after_comma = false;
  for (const char c : trimmed(line)) {
    switch (c) {
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
      case '-':
      case '+':
      case '.':
      case 'e':
      case 'E':
        if (!in_number) {
          ++count;
          in_number = true;
          after_comma = false;
        }
        break;
      case '!':
      case '#':
        return count;  // the rest is a comment
      case ' ':
      case '\t':
        in_number = false;
        break;
      case ',':
        if (!in_number && after_comma) ++count;  // an empty value between two commas
        in_number = false;
        after_comma = true;
        break;
      default:
        return -count;
    }
  }
  return count;
}

}  // namespace vq2::text
