// Keyword and comma-separated values.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "messages/messages.h"
#include "support/child.h"
#include "text/fixed.h"
#include "text/values.h"
#include "velquin2.h"

namespace {

// Uses the library's own to_lower so the copy matches the lower-case line the extractors expect.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = vq2::to_lower(c);
  return r;
}

// The exported extractors, called as a host does: line and its lower-case copy in buffers of
// their own length with trailing blanks.
struct Line {
  std::string text, low;
  // Five trailing blanks make each buffer longer than its text. Lower-casing the padded text gives
  // both buffers the same length.
  explicit Line(std::string_view s) : text(std::string(s) + "     "), low(lower(text)) {}
};

// The '#' fill shows which result characters EXTRACTSTRING writes; expected values are
// blank-padded to the result length.
std::string extract(std::string_view line, std::string_view keyword, int32_t n,
                    std::size_t result_len = 20) {
  const Line l(line);
  std::string out(result_len, '#');
  EXTRACTSTRING(out.data(), out.size(), l.text.data(), l.low.data(), keyword.data(), &n,
                l.text.size(), l.low.size(), keyword.size());
  return out;
}

std::string extract_rem(std::string_view line, std::string_view keyword, int32_t n) {
  const Line l(line);
  std::string out(20, '#');
  EXTRACTSTRINGREM(out.data(), out.size(), l.text.data(), l.low.data(), keyword.data(), &n,
                   l.text.size(), l.low.size(), keyword.size());
  return out;
}

// -7 is the default returned for a blank value, so a default can be told apart from a value read
// as zero.
int32_t extract_integer(std::string_view line, std::string_view keyword, int32_t n,
                        int32_t default_value = -7) {
  const Line l(line);
  return EXTRACTINTEGER(l.text.data(), l.low.data(), keyword.data(), &n, &default_value,
                        l.text.size(), l.low.size(), keyword.size());
}

double extract_real(std::string_view line, std::string_view keyword, int32_t n,
                    double default_value = -7.0) {
  const Line l(line);
  return EXTRACTREAL(l.text.data(), l.low.data(), keyword.data(), &n, &default_value, l.text.size(),
                     l.low.size(), keyword.size());
}

// The quoted name holds a comma, which must stay inside the value.
constexpr const char* kDepthLine = "Depth = 2.5, Name = 'Main, North', Flag = T";

TEST(Values, ExtractsByKeywordOrPosition) {
  // With a keyword found in the line, the value after its '=' is taken up to the next comma
  // outside quotes, and n is not used. A blank or absent keyword takes the nth comma-separated
  // field instead. Keyword trailing blanks and case do not matter, and a doubled quote inside
  // quotes leaves nothing, so "It''s" gives Its.
  const struct {
    const char* line;
    const char* keyword;
    int32_t n;
    const char* expected;
  } cases[] = {
      {kDepthLine, "name", 0, "Main, North"},
      {kDepthLine, "depth", 0, "2.5"},
      {kDepthLine, "flag  ", 0, "T"},
      {kDepthLine, "NAME", 0, "Main, North"},  // the keyword is searched in lower case
      {"max = 5, x = 2", "x", 0, "5"},         // found inside a longer word
      {"a = 1, b = 2", "c", 2, "b = 2"},       // absent keyword: field n
      {"a, b ,c", "", 2, "b"},
      {"a, b ,c", "   ", 3, "c"},
      {"a, b ,c", "", 4, ""},
      {"a, b ,c", "", 0, ""},
      {"a, b ,c", "", -1, ""},
      {"a,,c", "", 2, ""},
      {"a,b,", "", 3, ""},
      {"'It''s', x", "", 1, "Its"},
      {"\"a, 'b\", c", "", 1, "a, b, c"},  // a single quote closes a double-quoted stretch
      {"\"a,' b, c", "", 2, "c"},
      {"k = , z", "k", 0, ""},
      {"k =   'v' ", "k", 0, "v"},
      {"k=v", "K", 0, "v"},
      {"   ", "", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.keyword + " / " + std::to_string(c.n));
    EXPECT_EQ(extract(c.line, c.keyword, c.n), vq2::padded(c.expected, 20));
  }
  // A four-character result keeps only the value's first four characters.
  EXPECT_EQ(extract(kDepthLine, "name", 0, 4), "Main");
}

TEST(Values, ExtractsRemainder) {
  // EXTRACTSTRINGREM returns the chosen field to the line's end with its quote characters removed.
  // An empty field chosen by position gives blanks, but a keyword with a blank value returns the
  // rest from its comma on.
  const struct {
    const char* line;
    const char* keyword;
    int32_t n;
    const char* expected;
  } cases[] = {
      {"a, b, 'c', d", "", 2, "b, c, d"},
      {"a,, c", "", 2, ""},
      {"a, b", "", 3, ""},
      {"a, b", "", 0, ""},
      {"x = 1, 'y', z", "x", 0, "1, y, z"},
      {"k = , z", "k", 0, ", z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.keyword + " / " + std::to_string(c.n));
    EXPECT_EQ(extract_rem(c.line, c.keyword, c.n), vq2::padded(c.expected, 20));
  }
}

TEST(Values, LongLinesAreWorkedInTheirFirst10000Characters) {
  // The line is 10007 characters long, but only the first 10000 are read. The third field
  // therefore stops at "cdefghi", and no fourth field is seen.
  const std::string line = std::string(9990, 'a') + ",b,cdefghijklmnop";
  EXPECT_EQ(extract(line, "", 2), vq2::padded("b", 20));
  EXPECT_EQ(extract(line, "", 3), vq2::padded("cdefghi", 20));
  EXPECT_EQ(extract(line, "", 4), vq2::padded("", 20));
}

TEST(Values, ConvertsIntegers) {
  EXPECT_EQ(extract_integer("Cells = 12", "cells", 0), 12);
  EXPECT_EQ(extract_integer("Cells = , x", "cells", 0), -7);  // blank value: the default
  EXPECT_EQ(extract_integer("a, , c", "", 2), -7);
  EXPECT_EQ(extract_integer("a, -35, c", "", 2), -35);
  EXPECT_EQ(extract_integer("n = 4 2", "n", 0), 42);  // blanks inside the value are ignored
  // Leading zeros are accepted, and both 32-bit limits read exactly.
  EXPECT_EQ(extract_integer("n = 0000000000042", "n", 0), 42);
  EXPECT_EQ(extract_integer("n = 2147483647", "n", 0), 2147483647);
  EXPECT_EQ(extract_integer("n = -2147483648", "n", 0), -2147483647 - 1);
  EXPECT_EQ(extract_integer("n = '1,5'", "n", 0), 1);  // a comma ends the field
}

TEST(Values, ConvertsReals) {
  EXPECT_DOUBLE_EQ(extract_real(kDepthLine, "depth", 0), 2.5);
  EXPECT_EQ(extract_real("x = 1e3", "x", 0), 1000.0);
  // A D exponent is read like E.
  EXPECT_EQ(extract_real("x = 1D-2", "x", 0), 0.01);
  EXPECT_EQ(extract_real("x = 5", "x", 0), 5.0);
  // Blanks anywhere in the value are dropped before conversion, so "- 1 . 5" reads as -1.5.
  EXPECT_EQ(extract_real("x = - 1 . 5", "x", 0), -1.5);
  EXPECT_EQ(extract_real("x = ", "x", 0), -7.0);
  // The whole value is read, however long.
  EXPECT_EQ(extract_real("x = 1234567890123456789012345", "x", 0), 1234567890123456789012345.0);
  EXPECT_EQ(extract_real("x = 0.000000000000000000000001", "x", 0), 1e-24);
}

// The console text of a value that ends the run: one empty line, the message without a
// position, its detail line.
void expect_fatal(const std::function<void()>& body, const std::string& lines) {
  // Runs the body through run_child because an unreadable value ends the run, calling
  // DMESSAGECLEAR first. It then requires that the run exited with a nonzero status. Only the
  // start of its output is compared with the expected lines.
  const vq2::test::ChildResult r = vq2::test::run_child([&] {
    vq2::messages::DMESSAGECLEAR();
    body();
  });
  // Without a normal exit, status and output carry nothing to check, so the test stops here.
  ASSERT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.substr(0, lines.size()), lines) << r.out;
}

TEST(Values, UnreadableIntegerEndsTheRun) {
  // n is the column printed in the message, right-aligned in three characters (" 2"). The keyword
  // appears as passed rather than lower-cased, and the echoed line drops its trailing blanks.
  expect_fatal([] { extract_integer("Cells = 12a", "Cells", 2); },
               "\nNoXY: ERROR 0010 - Could not convert \"12a\" in column  2 in line below to an "
               "integer value for the Cells field.\nLine = Cells = 12a\n");
  // Rejected values are a fraction, letters, digits followed by a word, 2147483648 (one past the
  // 32-bit maximum), and a lone '/' or '+'. With an empty keyword, two blanks stand between "the"
  // and "field".
  for (const char* value : {"1.5", "abc", "1 abc", "2147483648", "/", "+"}) {
    SCOPED_TRACE(value);
    expect_fatal([&] { extract_integer(std::string("a, ") + value, "", 2); },
                 std::string("\nNoXY: ERROR 0010 - Could not convert \"") + value +
                     "\" in column  2 in line below to an integer value for the  field.\n"
                     "Line = a, " +
                     value + "\n");
  }
}

TEST(Values, UnreadableRealEndsTheRun) {
  // The keyword's trailing blanks are dropped, while the echoed line keeps its leading blanks.
  expect_fatal([] { extract_real("  Depth = 1.2.3 ", "depth  ", 123); },
               "\nNoXY: ERROR 0010 - Could not convert \"1.2.3\" in column123 in line below to a "
               "real value for the depth field.\nLine =   Depth = 1.2.3\n");
  // A column of 1000 does not fit three characters and prints as "***".
  expect_fatal([] { extract_real("x = e5", "x", 1000); },
               "\nNoXY: ERROR 0010 - Could not convert \"e5\" in column*** in line below to a "
               "real value for the x field.\n");
}

TEST(Values, KeywordWithoutEqualsSignEndsTheRun) {
  // All four extractors give this message, whether the keyword starts the line or sits in a later
  // field as in "x, Flag".
  const std::string message = "\nNoXY: ERROR 0203 - No \"=\" sign found after keyword \"Flag\".\n";
  expect_fatal([] { extract("Flag only", "Flag  ", 1); }, message);
  expect_fatal([] { extract_rem("Flag only", "Flag", 1); }, message);
  expect_fatal([] { extract_integer("Flag only", "Flag", 1); }, message);
  expect_fatal([] { extract_real("x, Flag", "Flag", 1); }, message);
}

// EXTRACTWORD removes the word and its following blanks from line, shifting the rest to the front
// and blank-padding the end; line is therefore passed by reference.
std::string word_of(std::string& line) { return vq2::text::EXTRACTWORD(line); }

TEST(Values, TakesFirstWordOffLine) {
  const struct {
    const char* line;
    const char* word;
    const char* rest;
  } cases[] = {
      {"alpha beta  gamma ", "alpha", "beta  gamma"},
      {"'a b' c", "a b", "c"},
      {"\"it''s\" x", "its", "x"},
      {"'unclosed word", "unclosed word", ""},
      {"single", "single", ""},
      {"  lead x", "", "lead x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string line = vq2::padded(c.line, 20);
    EXPECT_EQ(word_of(line), c.word) << c.line;
    EXPECT_EQ(line, vq2::padded(c.rest, 20)) << c.line;
  }
  // A 1200-character word comes back cut to 1000. The rest also keeps only 1000 characters, padded
  // to the full 2401-character length.
  std::string long_line = std::string(1200, 'w') + " " + std::string(1200, 'r');
  EXPECT_EQ(word_of(long_line), std::string(1000, 'w'));
  EXPECT_EQ(long_line, vq2::padded(std::string(1000, 'r'), 2401));
}

TEST(Values, FindsNextCommaOutsideQuotes) {
  const struct {
    const char* s;
    std::size_t expected;
  } cases[] = {
      {"a,b", 2},       {"abc", 0},         {"", 0},       {"'a,b',c", 6},   {"\"a,b\",c", 6},
      {"'a'',b',c", 8}, {"\"a'',b\",c", 8}, {"\"a',b", 4}, {"'a\"\"b,c", 0}, {"   ,", 4},
      {"a ,   ", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(vq2::text::NEXTCOMMA(c.s), c.expected) << c.s;
}

// -1 is the default returned when no column matches.
int32_t column_of(std::string_view header, std::string_view name, int32_t default_value = -1) {
  return CSVCOLUMN(header.data(), name.data(), &default_value, header.size(), name.size());
}

// Columns count from 1. Names compare without case, without blanks or tabs at either end, and
// without the header field's double quotes. An empty name matches the first blank field, but not a
// trailing empty one after "a,".
TEST(Values, FindsCsvColumnByName) {
  const std::string header = "\"X\",\"Y\",\"Depth (m)\"   ";
  EXPECT_EQ(column_of(header, "depth (m)"), 3);
  EXPECT_EQ(column_of(header, "  x "), 1);
  EXPECT_EQ(column_of(header, "Velocity"), -1);
  EXPECT_EQ(column_of("a,\tb\t,c", "B"), 2);
  EXPECT_EQ(column_of("\"a,b\",c", "c"), 3);  // quotes do not protect commas here
  EXPECT_EQ(column_of(" , ,  ", "a"), -1);
  EXPECT_EQ(column_of(" , ,  ", ""), 1);
  EXPECT_EQ(column_of("a,,c", ""), 2);
  EXPECT_EQ(column_of("a,", ""), -1);
  EXPECT_EQ(column_of("", ""), -1);
}

TEST(Values, ReadsCsvValue) {
  const std::string line = "1.5,,abc,7  ";
  const struct {
    int32_t column;
    bool ok;
    double value;
  } cases[] = {{1, true, 1.5},  {2, false, 0.0}, {3, false, 0.0}, {4, true, 7.0},
               {5, false, 0.0}, {0, true, 1.5},  {-4, true, 1.5}, {2147483647, false, 0.0}};
  for (const auto& c : cases) {
    double value = 99.0;
    EXPECT_EQ(CSVVALUE(line.data(), &c.column, &value, line.size()), c.ok ? -1 : 0) << c.column;
    EXPECT_EQ(value, c.value) << c.column;
  }
  double value = 0.0;
  const int32_t column = 3;  // quotes do not protect commas
  const std::string quoted = "\"a,b\", 2.5E1 ";
  // Counting the quoted comma, column 3 is " 2.5E1 ", which reads as 25 despite its blanks.
  EXPECT_EQ(CSVVALUE(quoted.data(), &column, &value, quoted.size()), -1);
  EXPECT_EQ(value, 25.0);
}

}  // namespace
