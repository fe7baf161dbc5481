/*
 * Checks the number-to-text helpers in two ways: through wrappers that return strings, and through
 * the exported entry points that fill a caller's fixed buffer. The cases cover zero filling and a
 * 20-character field limit, where 20 asterisks replace text that does not fit. They also cover
 * rounding to a set number of significant digits and fixed decimal counts clamped to 0..20.
 * Not-a-number and infinities give words instead of digits.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "velquin2.h"

namespace vq2::text {
namespace {

TEST(NumberText, Integers) {
  EXPECT_EQ(AINTEGER(-42), "-42");
  EXPECT_EQ(AINTEGER(0), "0");
  // The most negative 64-bit value, whose magnitude has no int64_t counterpart, must still print
  // in full.
  EXPECT_EQ(AINTEGER8(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(AINTEGER8(123456789012345LL), "123456789012345");
}

TEST(NumberText, ZeroFilledIntegers) {
  struct Case {
    int32_t i, n;
    const char* out;
  };
  // Each case goes through both the 32- and 64-bit forms. A width of zero or below leaves the
  // plain text, and a negative value is not zero-filled in these cases: -7 at width 3 stays "-7".
  const Case cases[] = {
      {7, 3, "007"},     {60, 4, "0060"},
      {1234, 3, "1234"}, {-7, 3, "-7"},
      {5, 0, "5"},       {0, 20, "00000000000000000000"},
      {5, -3, "5"},      {3, 25, "00000000000000000003"},  // above 20 taken as 20
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AINTEGERPREC0(c.i, c.n), c.out) << c.i << "," << c.n;
    EXPECT_EQ(AINTEGER8PREC0(c.i, c.n), c.out) << c.i << "," << c.n;
  }
  // Eleven digits exceed the 32-bit range, so only the 64-bit form can take this case.
  EXPECT_EQ(AINTEGER8PREC0(12345678901LL, 12), "012345678901");
}

TEST(NumberText, Bands) {
  struct Case {
    double x;
    const char* out;
  };
  // AREAL rounds to four significant digits here: 0.1234567 gives 0.1235, 1234.4 loses its
  // fraction and 999.96 carries up to "1000.". Whole values end in a bare point.
  const Case areal[] = {
      {0.0, "0."},           {0.005, "0.005"},  {0.01, "0.01"},
      {12.5, "12.5"},        {-3.25, "-3.25"},  {100.0, "100."},
      {1234.4, "1234."},     {999.96, "1000."}, {1.0e25, "********************"},
      {0.1234567, "0.1235"},
  };
  for (const Case& c : areal) EXPECT_EQ(AREAL(c.x), c.out) << c.x;
  // AREAL8 keeps up to nine significant digits, so 0.12345678901 gives 0.123456789.
  const Case areal8[] = {
      {0.5, "0.5"},
      {123456.789, "123456.789"},
      {2.0e9, "2000000000."},
      {0.12345678901, "0.123456789"},
  };
  for (const Case& c : areal8) EXPECT_EQ(AREAL8(c.x), c.out) << c.x;
}

TEST(NumberText, FixedDecimals) {
  EXPECT_EQ(AREALD(3.14159, 2), "3.14");
  EXPECT_EQ(AREALD(2.0, 0), "2.");
  EXPECT_EQ(AREALD8(-0.25, 3), "-0.250");
  // The float nearest 0.1, shown to 10 decimals, reveals its binary value 0.1000000015.
  EXPECT_EQ(AREALD4(0.1f, 10), "0.1000000015");
  EXPECT_EQ(AREALD(2.5, -4), "2.");                    // negative decimals taken as 0
  EXPECT_EQ(AREALD(2.5, 40), "********************");  // above 20 taken as 20: no room
  // The PREC0 forms put zeros in front of the whole text, sign included: -1.5 with 2 decimals is
  // "-1.50", so width 8 adds three zeros. Width 5 is already met, and width 30 is held to 20.
  EXPECT_EQ(AREALDPREC0(1.5, 2, 6), "001.50");
  EXPECT_EQ(AREALDPREC0(-1.5, 2, 8), "000-1.50");
  EXPECT_EQ(AREALDPREC0(-1.5, 2, 6), "0-1.50");
  EXPECT_EQ(AREALDPREC0(-1.5, 2, 5), "-1.50");
  EXPECT_EQ(AREALDPREC0(1.5, 1, 30), "000000000000000001.5");
}

TEST(NumberText, NotANumberAndInfinitiesGiveText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string text, expected;
  } cases[] = {
      {AREAL(nan), "NaN"},
      {AREAL8(nan), "NaN"},
      {AREALD(nan, 3), "NaN"},
      {AREAL(inf), "Infinity"},
      {AREAL8(-inf), "-Infinity"},
      {AREALD4(static_cast<float>(inf), 2), "Infinity"},
      {AREALDPREC0(nan, 2, 6), "000NaN"},  // zero-filled like any other text of the field
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(NumberText, Exported) {
  // Exported forms take every value by pointer along with the buffer length. They blank-pad the
  // rest of the buffer instead of terminating it, so "0060" fills four of six characters.
  char out[6];
  const int32_t i = 60, n = 4;
  ::AINTEGERPREC0(out, sizeof out, &i, &n);
  EXPECT_EQ(std::string(out, sizeof out), "0060  ");
  const double x = 123456.789;
  ::AREAL8(out, sizeof out, &x);
  EXPECT_EQ(std::string(out, sizeof out), "123456");
  const float f = 0.1f;
  const int32_t d = 3;
  ::AREALD4(out, sizeof out, &f, &d);
  EXPECT_EQ(std::string(out, sizeof out), "0.100 ");
}

}  // namespace
}  // namespace vq2::text
