// Separator-delimited fields and number counts, through the exported entry points.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/fixed.h"
#include "velquin2.h"

namespace {

// The line is taken by non-const reference because counting rewrites its tabs as blanks.
int32_t count_fields(std::string& line, std::string_view separator) {
  return NUMBEROFSUBSTRINGS(line.data(), separator.data(), line.size(), separator.size());
}

// The '#' fill shows that SUBSTRING writes all result_len characters, blank-padding the field. The
// field number goes by pointer, as the exported interface requires.
std::string field(std::string_view line, std::string_view separator, int32_t n,
                  std::size_t result_len = 10) {
  std::string out(result_len, '#');
  SUBSTRING(out.data(), out.size(), line.data(), separator.data(), &n, line.size(),
            separator.size());
  return out;
}

int32_t numbers(std::string_view line) { return NUMBEROFNUMBERS(line.data(), line.size()); }

// Trailing blanks of the line are ignored after a comma but act as separators when the separator
// is a blank. Separators match as whole occurrences from the left, so "a:::b" splits after its
// first "::".
TEST(Substrings, CountsFields) {
  const struct {
    const char* line;
    const char* separator;
    int32_t expected;
  } cases[] = {
      {"a,b,,c", ",", 4},     {"a,b,,c   ", ",", 4}, {"", ",", 0}, {"      ", ",", 0},
      {"abc", ",", 1},        {"a b  ", " ", 4},   // trailing blanks of the line separate too
      {"a::b::::c", "::", 4}, {"a:::b", "::", 2},  // whole occurrences: "a", ":b"
      {"a,b", "", 1},                              // an empty separator is never found
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(count_fields(line, c.separator), c.expected) << '"' << c.line << '"';
  }
}

// Each tab becomes one blank, so the line keeps its length.
TEST(Substrings, CountingRemovesTabsInPlace) {
  std::string line = "\t\t  \t";
  EXPECT_EQ(count_fields(line, ","), 0);
  EXPECT_EQ(line, "     ");
  line = "a\t,b\t";
  EXPECT_EQ(count_fields(line, ","), 2);
  EXPECT_EQ(line, "a,b  ");
}

// Fields are trimmed of blanks. Field numbers of zero, below zero or past the last field, up to
// INT32_MAX, give an empty field. The last call shows a field cut to a three-character result.
TEST(Substrings, ExtractsField) {
  const struct {
    const char* line;
    const char* separator;
    int32_t n;
    const char* expected;
  } cases[] = {
      {"a, b ,c", ",", 2, "b"},    {"a, b ,c", ",", 3, "c"},   {"a, b ,c", ",", 4, ""},
      {"a, b ,c", ",", 0, ""},     {"a, b ,c", ",", -3, ""},   {"a,,c", ",", 2, ""},
      {"abc", ",", 1, "abc"},      {"a,b,", ",", 3, ""},       {"a::b::::c", "::", 3, ""},
      {"a::b::::c", "::", 4, "c"}, {"a:::b", "::", 2, ":b"},   {"a,b", "", 1, "a,b"},
      {"a,b", "", 2, ""},          {"  x  y  ", "  ", 2, "x"}, {"a,b", ",", 2147483647, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.separator + " / " + std::to_string(c.n));
    EXPECT_EQ(field(c.line, c.separator, c.n), vq2::padded(c.expected, 10));
  }
  EXPECT_EQ(field("first,second", ",", 2, 3), "sec");
}

// '!' and '#' end the count, and blanks, tabs and commas separate values ("1,,2" counts 3). A word
// that is not a number makes the result negative: "1 2 x 3" gives -2.
TEST(Substrings, CountsNumbers) {
  const struct {
    const char* line;
    int32_t expected;
  } cases[] = {
      {"1.5 2,3", 3}, {"1,,2", 3}, {"5,", 1},   {"1 2 ! three", 2}, {"1 2 x 3", -2},
      {"abc", 0},     {"", 0},     {"    ", 0}, {"1e-3 --", 2},     {"\t7\t8", 2},
      {"1 # 2 3", 1}, {", ,", 1},  {",,", 1},   {"-1.5E+03,+2", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(numbers(c.line), c.expected) << '"' << c.line << '"';
}

}  // namespace
