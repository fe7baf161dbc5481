// Fuzzes the text cleaners, the comparisons, REPLACE and REPLACEALL, and the number texts.
//
// Input: byte 0 picks the result length, the rest is split at its first two NUL bytes into
// a line, a search text and a replacement (missing parts are empty). The eight bytes after
// the first one are also read as a double for the number texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/clean.h"
#include "text/fixed.h"
#include "text/numbers.h"

namespace {

using vq2::fuzz::check;

using namespace vq2;
using namespace vq2::text;

bool no_blank_at_end(const std::string& s) { return s.empty() || s.back() != ' '; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > 30000) return 0;
  static constexpr std::size_t kLengths[] = {0, 1, 5, 40, 1000, 10000, 20000, 3};
  const std::size_t length = kLengths[data[0] % 8];
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t z1 = std::min(all.find('\0'), all.size());
  const std::string_view line = all.substr(0, z1);
  const std::string_view rest = all.substr(std::min(z1 + 1, all.size()));
  const std::size_t z2 = std::min(rest.find('\0'), rest.size());
  const std::string_view find = rest.substr(0, z2);
  const std::string_view replacement = rest.substr(std::min(z2 + 1, rest.size()));

  const std::string left = TRIMF(line);
  check(left.empty() || (left.front() != ' ' && left.back() != ' '));
  check(UPPERCASE(line).size() == len_trim(line));
  check(LOWERCASE(line).size() == len_trim(line));
  check(REMOVETABS(line).find('\t') == std::string::npos);
  check(REMOVESPACES(line).find(' ') == std::string::npos);
  check(REMOVEQUOTES(line).find_first_of("'\"") == std::string::npos);
  check(!ALPHANUMERICONLY(line, replacement).empty());
  check(!CLEANATTRIBUTENAME(line).empty());
  const std::string doubled = DOUBLEQUOTE(line);
  check(doubled.size() >= len_trim(line) && no_blank_at_end(doubled));
  check(!SPACETOUNDERSCORE(line).empty());
  check(ASAME(line, line) && ASAMECS(find, find));
  check(ASAME(UPPERCASE(line), LOWERCASE(line)));

  const std::string once = REPLACE(line, find, replacement);
  const std::string every = REPLACEALL(line, find, replacement, length);
  check(every.size() == length);
  (void)once;

  if (size >= 9) {
    double x;
    std::memcpy(&x, data + 1, sizeof x);
    const int32_t n = static_cast<int32_t>(data[0]) - 100;
    for (const std::string& s :
         {AREAL(x), AREAL8(x), AREALD(x, n), AREALD4(static_cast<float>(x), n),
          AREALDPREC0(x, n, n / 3), AINTEGERPREC0(static_cast<int32_t>(n * 1000003), n),
          AINTEGER8PREC0(static_cast<int64_t>(x == x ? 0 : 1) - n, n)}) {
      check(!s.empty() && s.size() <= kNumberField);
      check(s.front() != ' ' && s.back() != ' ');
    }
  }
  return 0;
}
