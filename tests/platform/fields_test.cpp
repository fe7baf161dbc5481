#include "platform/fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vq2::platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string stars(std::size_t n) { return std::string(n, '*'); }

// ---- Writers ------------------------------------------------------------------------------

TEST(FormatI, Table) {
  struct Case {
    int64_t value;
    int w, m;
    std::string expected;
  };
  const Case cases[] = {
      {7, 5, 1, "    7"},
      {60, 5, 4, " 0060"},
      {12345, 5, 4, "12345"},
      {123456, 5, 4, "*****"},
      {-42, 0, 1, "-42"},
      {0, 0, 1, "0"},
      {-7, 4, 3, "-007"},
      {-7, 3, 3, "***"},
      {12, 2, 5, "**"},  // more digits asked than the field holds
      {5, 1, 1, "5"},
      {12, 1, 1, "*"},
      {0, 20, 20, "00000000000000000000"},
      {0, 3, 0, "  0"},  // m below 1 counts as 1
      {3, -2, 1, "3"},   // negative width counts as 0: minimal width
      {INT64_MIN, 20, 1, "-9223372036854775808"},
      {INT64_MIN, 19, 1, stars(19)},
      {INT64_MAX, 20, 1, " 9223372036854775807"},
      {INT64_MIN, 0, 1, "-9223372036854775808"},
      {42, 0, 6, "000042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " I" + std::to_string(c.w) + "." + std::to_string(c.m));
    EXPECT_EQ(format_i(c.value, c.w, c.m), c.expected);
  }
  EXPECT_EQ(format_i(7, 5), "    7");  // Iw without m
}

TEST(FormatF, Table) {
  struct Case {
    double value;
    int w, d;
    std::string expected;
  };
  const Case cases[] = {
      {1.0e18, 20, 0, "1000000000000000000."},
      {-1.0e18, 20, 0, stars(20)},
      {-99999.0, 16, 3, "      -99999.000"},
      {static_cast<double>(0.1f), 20, 10, "        0.1000000015"},
      {0.1, 20, 18, "0.100000000000000006"},
      {12.0, 0, 0, "12."},
      {0.0, 20, 0, "                  0."},
      {0.3, 0, 0, "0."},
      {0.25, 0, 2, "0.25"},
      {0.25, 4, 2, "0.25"},
      {0.25, 3, 2, "***"},  // the zero before the point does not fit
      {-0.25, 5, 2, "-0.25"},
      {-0.25, 4, 2, "****"},
      {999.96, 20, 1, "              1000.0"},
      {3.14159, 0, 2, "3.14"},
      {1.0e25, 20, 0, stars(20)},
      {5.0, 1, 0, "*"},
      {5.0, 2, 0, "5."},
      {5.0, 3, 1, "5.0"},
      {5.0, 3, 2, "***"},
      {2.5, 0, -1, "2."},  // negative decimals count as 0
      {1.0, 0, 30, "1.000000000000000000000000000000"},
      // Ties are decided on the exact binary value, to even.
      {0.5, 0, 0, "0."},
      {1.5, 0, 0, "2."},
      {2.5, 0, 0, "2."},
      {-2.5, 0, 0, "-2."},
      {0.125, 0, 2, "0.12"},
      {0.375, 0, 2, "0.38"},
      {2.675, 0, 2, "2.67"},  // the double lies below 2.675
      {1.005, 0, 2, "1.00"},  // the double lies below 1.005
      {0.35, 0, 1, "0.3"},    // the double lies below 0.35
      // A negative value that rounds to zero keeps its sign.
      {-0.004, 0, 2, "-0.00"},
      {-0.004, 5, 2, "-0.00"},
      {-0.004, 4, 2, "****"},
      {-0.0, 0, 1, "-0.0"},
      // NaN and infinities.
      {kNaN, 20, 3, "                 NaN"},
      {kNaN, 3, 0, "NaN"},
      {kNaN, 2, 0, "**"},
      {kNaN, 0, 5, "NaN"},
      {kInf, 20, 3, "            Infinity"},
      {kInf, 8, 0, "Infinity"},
      {kInf, 7, 0, "    Inf"},
      {kInf, 3, 0, "Inf"},
      {kInf, 2, 0, "**"},
      {kInf, 0, 0, "Infinity"},
      {-kInf, 9, 0, "-Infinity"},
      {-kInf, 8, 0, "    -Inf"},
      {-kInf, 3, 0, "***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " F" + std::to_string(c.w) + "." + std::to_string(c.d));
    EXPECT_EQ(format_f(c.value, c.w, c.d), c.expected);
  }
}

TEST(FormatF, ExtremeValuesAreWrittenInFull) {
  const std::string largest = format_f(std::numeric_limits<double>::max(), 0, 0);
  EXPECT_EQ(largest.size(), 310u);
  EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
  EXPECT_EQ(largest.back(), '.');
  EXPECT_EQ(format_f(-std::numeric_limits<double>::max(), 20, 5), stars(20));

  // The smallest subnormal is exact with 1074 decimals.
  const std::string smallest = format_f(std::numeric_limits<double>::denorm_min(), 0, 1074);
  EXPECT_EQ(smallest.size(), 1076u);
  EXPECT_EQ(smallest.substr(0, 12), "0.0000000000");
  EXPECT_EQ(smallest.substr(smallest.size() - 4), "5625");
  double back = 0.0;
  ASSERT_TRUE(read_f(smallest, 0, back));
  EXPECT_EQ(back, std::numeric_limits<double>::denorm_min());
}

// fixed_chars writes what std::to_chars writes in fixed point, with the same result, for
// every kind of value: exact ties, values next to a rounding point, coordinates, subnormals,
// the limits of its integer arithmetic, and buffers one character too short.
TEST(FixedChars, AgreesWithToChars) {
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 2.675, 1.005,
                                0.0078125, -0.0078125, 5e-7, 1.5e-6, 999999.9999995,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(), 0x1p53, 0x1p63, 0x1p64,
                                18446744073709551615.0, 1.8446744073709552e13, 9.999999999999999e18};
  for (int j = 1; j <= 40; ++j)  // dyadic values: exact ties at some number of decimals
    for (const double odd : {1.0, 3.0, 15625.0, 78125.0, 1234567.0})
      values.push_back(std::ldexp(odd, -j));
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 2000; ++i) {
    double v = std::bit_cast<double>(random());
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * 1e7 - 5e6);
    values.push_back(std::nextafter(std::round(values.back() * 1e6) / 1e6 + 5e-7, 0.0));
  }
  char a[400], b[400];
  for (const double v : values) {
    for (int d = 0; d <= 21; ++d) {
      const auto mine = fixed_chars(a, a + sizeof a, v, d);
      const auto theirs = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, d);
      ASSERT_TRUE(mine.ec == theirs.ec &&
                  std::string_view(a, mine.ptr) == std::string_view(b, theirs.ptr))
          << std::hexfloat << v << " d=" << d << ": " << std::string_view(a, mine.ptr)
          << " against " << std::string_view(b, theirs.ptr);
      const auto length = mine.ptr - a;
      const auto cut = fixed_chars(a, a + length - 1, v, d);
      ASSERT_TRUE(cut.ec == std::errc::value_too_large && cut.ptr == a + length - 1)
          << std::hexfloat << v << " d=" << d;
    }
  }
}

TEST(FormatA, Table) {
  struct Case {
    std::string text;
    int w;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 5, "  abc"}, {"abcdef", 3, "abc"}, {"abc", 3, "abc"},
      {"abc", 0, "abc"},   {"", 2, "  "},        {"ab ", 1, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "' A" + std::to_string(c.w));
    EXPECT_EQ(format_a(c.text, c.w), c.expected);
  }
}

// ---- Field reads --------------------------------------------------------------------------

TEST(ReadI, Table) {
  struct Case {
    std::string field;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"    7", true, 7},
      {"", true, 0},
      {"     ", true, 0},
      {" 4 2", true, 42},
      {"-12", true, -12},
      {"+12", true, 12},
      {"- 1 2 ", true, -12},
      {"12,34", true, 12},  // a comma ends the field
      {" ,5", true, 0},
      {"0000000000042", true, 42},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"1.5", false, 0},
      {"12a", false, 0},
      {"+", false, 0},
      {" - ", false, 0},
      {"1-", false, 0},
      {"--1", false, 0},
      {"1\t", false, 0},  // only the blank is blank
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.field + "'");
    int32_t value = -777;
    EXPECT_EQ(read_i(c.field, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -777);  // a failed read leaves the value alone
  }
}

TEST(ReadI, SixtyFourBits) {
  struct Case {
    std::string field;
    bool ok;
    int64_t value;
  };
  const Case cases[] = {
      {"-9223372036854775808", true, INT64_MIN}, {"9223372036854775807", true, INT64_MAX},
      {"4294967296", true, 4294967296LL},        {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.field + "'");
    int64_t value = -777;
    EXPECT_EQ(read_i(c.field, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -777);
  }
  // The I20 text of the most negative value reads back.
  int64_t value = 0;
  ASSERT_TRUE(read_i(format_i(INT64_MIN, 20), value));
  EXPECT_EQ(value, INT64_MIN);
}

TEST(ReadF, Table) {
  struct Case {
    std::string field;
    int d;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"12345", 3, true, 12.345},
      {"12345", 0, true, 12345.0},
      {"5", 3, true, 0.005},
      {"1.5", 3, true, 1.5},  // a written point overrides the implied one
      {"  -2.5  ", 0, true, -2.5},
      {"", 2, true, 0.0},
      {"    ", 2, true, 0.0},
      {"1e3", 0, true, 1000.0},
      {"1E3", 0, true, 1000.0},
      {"1d3", 0, true, 1000.0},
      {"1D-3", 0, true, 0.001},
      {"1.5e+2", 0, true, 150.0},
      {"125e-1", 2, true, 0.125},  // implied decimals, then the exponent
      {"1 e 3", 0, true, 1000.0},
      {".5", 0, true, 0.5},
      {"5.", 0, true, 5.0},
      {"+.5", 0, true, 0.5},
      {"1 2 . 5", 0, true, 12.5},
      {"2.5,7", 0, true, 2.5},
      {"0.1", 0, true, 0.1},
      {"-99999.000", 3, true, -99999.0},
      {"1e0000000000000000000000005", 0, true, 1.0e5},
      // Correct rounding of the decimal text.
      {"9007199254740993", 0, true, 9007199254740992.0},  // a tie: to even
      {"9007199254740995", 0, true, 9007199254740996.0},
      {"0.1000000000000000055511151231257827021181583404541015625", 0, true, 0.1},
      {"1.7976931348623157e308", 0, true, std::numeric_limits<double>::max()},
      {"2.2250738585072014e-308", 0, true, std::numeric_limits<double>::min()},
      {"4.9406564584124654e-324", 0, true, std::numeric_limits<double>::denorm_min()},
      // Below the smallest double: zero.
      {"1e-400", 0, true, 0.0},
      {"2e-324", 0, true, 0.0},
      {"1e-99999999999999", 0, true, 0.0},
      {"0e99999999999", 0, true, 0.0},
      // Failures.
      {"1.7976931348623159e308", 0, false, 0.0},  // rounds beyond the largest double
      {"1e400", 0, false, 0.0},
      {"1e99999999999999999999", 0, false, 0.0},
      {"+", 0, false, 0.0},
      {"-", 0, false, 0.0},
      {".", 0, false, 0.0},
      {"-.", 0, false, 0.0},
      {"e5", 0, false, 0.0},
      {"1e", 0, false, 0.0},
      {"1e+", 0, false, 0.0},
      {"1.2.3", 0, false, 0.0},
      {"1e5.0", 0, false, 0.0},
      {"1+5", 0, false, 0.0},
      {"--1", 0, false, 0.0},
      {"abc", 0, false, 0.0},
      {"1x", 0, false, 0.0},
      {"NaN", 0, false, 0.0},
      {"Inf", 0, false, 0.0},
      {"1\t", 0, false, 0.0},
      {"0x10", 0, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.field + "' F." + std::to_string(c.d));
    double value = -777.0;
    EXPECT_EQ(read_f(c.field, c.d, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -777.0);
  }
}

TEST(ReadF, SignOfZeroAndLongFields) {
  double value = 1.0;
  ASSERT_TRUE(read_f("-1e-400", 0, value));
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(read_f("-0.0", 0, value));
  EXPECT_TRUE(std::signbit(value));
  ASSERT_TRUE(read_f("    ", 0, value));
  EXPECT_FALSE(std::signbit(value));

  // Many leading zeros are balanced by the exponent.
  ASSERT_TRUE(read_f("0." + std::string(5000, '0') + "15e5001", 0, value));
  EXPECT_EQ(value, 1.5);
  // Many digits: correctly rounded all the same (just above the tie of 2^53 + 1).
  ASSERT_TRUE(read_f("9007199254740993." + std::string(3000, '0') + "1", 0, value));
  EXPECT_EQ(value, 9007199254740994.0);
}

// ---- Free-form read -----------------------------------------------------------------------

TEST(ListReader, IntegerReads) {
  struct Case {
    std::string text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"4 2", true, 4},
      {" 0060 ", true, 60},
      {"-7,", true, -7},
      {"+5/", true, 5},
      {"2147483647", true, 2147483647},
      {"1.5", false, 0},
      {"12a", false, 0},
      {"'5'", false, 0},
      {"1e3", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"/ 5", false, 0},
      {",5", false, 0},
      {"1\t2", false, 0},
      {"2147483648", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    ListReader reader(c.text);
    int32_t value = -777;
    EXPECT_EQ(reader.read(value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -777);
  }
}

TEST(ListReader, RealReads) {
  ListReader reader("1e3, -2.5d0  .5,-99999.000 NaN -Infinity inf 7");
  std::vector<double> got;
  double v = 0.0;
  while (reader.read(v)) got.push_back(v);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], 1000.0);
  EXPECT_EQ(got[1], -2.5);
  EXPECT_EQ(got[2], 0.5);
  EXPECT_EQ(got[3], -99999.0);
  EXPECT_TRUE(std::isnan(got[4]));
  EXPECT_EQ(got[5], -kInf);
  EXPECT_EQ(got[6], kInf);
  EXPECT_EQ(got[7], 7.0);
  EXPECT_TRUE(reader.at_end());

  for (const std::string bad : {"1.2.3", "abc", "'1.5'", ".", "1e", "Infinit"}) {
    SCOPED_TRACE(bad);
    ListReader r(bad);
    double value = -777.0;
    EXPECT_FALSE(r.read(value));
    EXPECT_EQ(value, -777.0);
  }
}

// Reads the whole text as texts; a failed read is shown as "<fail>".
std::vector<std::string> texts(std::string_view text, int reads) {
  ListReader reader(text);
  std::vector<std::string> out;
  for (int i = 0; i < reads; ++i) {
    std::string value = "<old>";
    out.push_back(reader.read(value) ? value : "<fail>");
  }
  return out;
}

TEST(ListReader, TextsSeparatorsAndNulls) {
  using V = std::vector<std::string>;
  EXPECT_EQ(texts("abc,def ghi", 4), (V{"abc", "def", "ghi", "<fail>"}));
  EXPECT_EQ(texts("1,2 , 3  4", 5), (V{"1", "2", "3", "4", "<fail>"}));
  // Two commas delimit an empty value; a comma before the first value too.
  EXPECT_EQ(texts("a,,c", 3), (V{"a", "", "c"}));
  EXPECT_EQ(texts("a , , c", 3), (V{"a", "", "c"}));
  EXPECT_EQ(texts(",b", 2), (V{"", "b"}));
  EXPECT_EQ(texts("a,", 2), (V{"a", "<fail>"}));
  // Quotes: either kind, the same quote doubled stands for one; commas, blanks and the
  // other quote inside are kept.
  EXPECT_EQ(texts("'It''s' \"x, \"\"y\"\"\" \"don't\"", 3), (V{"It's", "x, \"y\"", "don't"}));
  EXPECT_EQ(texts("'' \"\"", 2), (V{"", ""}));
  EXPECT_EQ(texts("a'b c", 2), (V{"a'b", "c"}));
  // A missing closing quote fails; text glued to a closing quote spoils that value only.
  EXPECT_EQ(texts("'abc", 2), (V{"<fail>", "<fail>"}));
  EXPECT_EQ(texts("'ab'c 5", 2), (V{"<fail>", "5"}));
  // A "/" ends the list, also inside an unquoted value, but not inside quotes.
  EXPECT_EQ(texts("a b/c d", 4), (V{"a", "b", "<fail>", "<fail>"}));
  EXPECT_EQ(texts("'a/b' c", 2), (V{"a/b", "c"}));
  // A tab is not a separator.
  EXPECT_EQ(texts("a\tb c", 2), (V{"a\tb", "c"}));
}

TEST(ListReader, NullValueDoesNotShiftLaterValues) {
  ListReader reader("1,,3");
  int32_t a = 0, b = -777, c = 0;
  EXPECT_TRUE(reader.read(a));
  EXPECT_FALSE(reader.read(b));  // the null value cannot be read as a number
  EXPECT_EQ(b, -777);
  EXPECT_TRUE(reader.read(c));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 3);
  EXPECT_TRUE(reader.at_end());
}

TEST(ListReader, AtEnd) {
  ListReader empty("   ");
  EXPECT_TRUE(empty.at_end());
  ListReader slash(" 5 / 6");
  EXPECT_FALSE(slash.at_end());
  int32_t v = 0;
  EXPECT_TRUE(slash.read(v));
  EXPECT_TRUE(slash.at_end());
  EXPECT_FALSE(slash.read(v));
  EXPECT_EQ(v, 5);
}

TEST(ListReader, MessagesCsvLine) {
  // A line as the message writer produces it: I5.4, I2, F16.3, F16.3 and quoted texts.
  const std::string line = format_i(60, 5, 4) + "," + format_i(2, 2) + "," +
                           format_f(-99999.0, 16, 3) + "," + format_f(-99999.0, 16, 3) +
                           ",\"WARNING 0060 - say \"\"hi\"\", then go\",\"\",\"\",\"\",\"link\"";
  ListReader reader(line);
  int32_t number = 0, severity = 0;
  double x = 0.0, y = 0.0;
  std::string text, detail = "old";
  ASSERT_TRUE(reader.read(number));
  ASSERT_TRUE(reader.read(severity));
  ASSERT_TRUE(reader.read(x));
  ASSERT_TRUE(reader.read(y));
  ASSERT_TRUE(reader.read(text));
  ASSERT_TRUE(reader.read(detail));
  EXPECT_EQ(number, 60);
  EXPECT_EQ(severity, 2);
  EXPECT_EQ(x, -99999.0);
  EXPECT_EQ(y, -99999.0);
  EXPECT_EQ(text, "WARNING 0060 - say \"hi\", then go");
  EXPECT_EQ(detail, "");

  // A header line is not a message line.
  ListReader header("Number,Severity,X,Y,Message");
  EXPECT_FALSE(header.read(number));
}

}  // namespace
}  // namespace vq2::platform
