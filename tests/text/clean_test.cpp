/*
 * Checks the text filters against expected strings: one table drives the one-argument filters, and
 * separate tests cover alphanumeric filtering, loose comparison, replacement and the exported
 * fixed-length forms that write into caller buffers.
 */
#include "text/clean.h"

#include <gtest/gtest.h>

#include <string>

#include "velquin2.h"

namespace vq2::text {
namespace {

using Filter = std::string (*)(std::string_view);

// One row of the table: the label shown on failure, the filter, its input and the exact expected
// output.
struct FilterCase {
  const char* name;
  Filter fn;
  std::string in;
  std::string out;
};

// TRIMF strips only blanks, so a tab stays; case changes leave bytes above 127 alone; a name with
// nothing left becomes X or Blank.
const FilterCase kFilterCases[] = {
    {"trimf", TRIMF, "   ab c  ", "ab c"},
    {"trimf blank", TRIMF, "     ", ""},
    {"trimf leading tab stays", TRIMF, " \tx ", "\tx"},
    {"upper", UPPERCASE, "aBc1_x  ", "ABC1_X"},
    {"upper high codes", UPPERCASE, "\xe9z\xff", "\xe9Z\xff"},
    {"lower", LOWERCASE, "aBC1_X", "abc1_x"},
    {"lower high codes", LOWERCASE, "\xc9Z", "\xc9z"},
    {"tabs", REMOVETABS, "1\t2 \t ", "12 "},
    {"spaces", REMOVESPACES, " a b\tc  ", "ab\tc"},
    {"quotes", REMOVEQUOTES, "'a\"b'c", "abc"},
    {"attribute name", CLEANATTRIBUTENAME, "Bed Level (m)", "BedLevelm"},
    {"attribute name underscore", CLEANATTRIBUTENAME, "a_b-c", "a_bc"},
    {"attribute name empty", CLEANATTRIBUTENAME, "()", "X"},
    {"attribute name blank", CLEANATTRIBUTENAME, "   ", "X"},
    {"double quote", DOUBLEQUOTE, "a\"b'c", "a\"\"b'c"},
    {"underscore", SPACETOUNDERSCORE, "  a b  ", "__a_b"},
    {"underscore blank", SPACETOUNDERSCORE, "    ", "Blank"},
};

TEST(TextFilters, Table) {
  for (const FilterCase& c : kFilterCases) {
    EXPECT_EQ(c.fn(c.in), c.out) << c.name;
  }
}

// The second argument replaces each dropped character, a NUL drops it outright, and from the view
// "-+" the dash is used, so x.y gives x-y.
TEST(TextFilters, AlphanumericOnly) {
  EXPECT_EQ(ALPHANUMERICONLY("a b-c", '_'), "a_b_c");
  EXPECT_EQ(ALPHANUMERICONLY("a b-c", '\0'), "abc");
  EXPECT_EQ(ALPHANUMERICONLY("a b-c", ' '), "a b c");
  EXPECT_EQ(ALPHANUMERICONLY("--", '\0'), "X");
  EXPECT_EQ(ALPHANUMERICONLY("--", ' '), "X");
  EXPECT_EQ(ALPHANUMERICONLY("x.y  ", std::string_view("-+")), "x-y");
}

// Case, surrounding blanks, tabs and quotes are ignored, but an inner blank is not; ASAMECS keeps
// case.
TEST(TextCompare, LooseEquality) {
  EXPECT_TRUE(ASAME(" 'Name' ", "NAME"));
  EXPECT_TRUE(ASAME("\tna\"me", "name   "));
  EXPECT_FALSE(ASAME("Na me", "Name"));
  EXPECT_FALSE(ASAMECS("name", "NAME"));
  EXPECT_TRUE(ASAMECS(" \"name\"", "name"));
  // Each side is cut at 1000 characters before it is prepared.
  const std::string a = std::string(1000, 'a');
  EXPECT_TRUE(ASAME(a + "b", a + "c"));
  EXPECT_FALSE(ASAME(std::string(999, 'a') + "b", std::string(999, 'a') + "c"));
}

// Only the first match is replaced, found without regard to case; a blank find puts the
// replacement, trailing blanks dropped, in front.
TEST(TextReplace, First) {
  EXPECT_EQ(REPLACE("Depth depth", "DEPTH", "h"), "h depth");
  EXPECT_EQ(REPLACE("abc", "  ", " x "), " xabc");  // blank find: in front of the line
  EXPECT_EQ(REPLACE("abc", "z", "y"), "abc");
  EXPECT_EQ(REPLACE("a b", " B ", "-"), "a-");  // leading blank of find is searched
}

// length is the fixed result size: the output is blank-padded or cut to it.
struct ReplaceAllCase {
  std::string line, find, replacement;
  std::size_t length;
  std::string out;
};

// aab with ab to b: the first change gives ab, which is changed again to b, then padded to three
// characters.
TEST(TextReplace, All) {
  const ReplaceAllCase cases[] = {
      {"Depth depth", "depth", "h", 11, "h h        "},
      {"aab", "ab", "b", 3, "b  "},  // the second occurrence is formed by the first change
      {"ab", "ab", "xyz", 2, "xy"},  // cut at the result length
      // The replacement holds the find text: each occurrence is replaced once.
      {"a.a.", "a", "AA", 8, "AA.AA.  "},
      {"xx", "X", "yxy", 6, "yxyyxy"},
      // A blank find text inserts the replacement once, in front.
      {"abc", " ", "z", 5, "zabc "},
      {"abc", " ", " ", 3, "abc"},
  };
  for (const ReplaceAllCase& c : cases) {
    EXPECT_EQ(REPLACEALL(c.line, c.find, c.replacement, c.length), c.out)
        << c.line << " / " << c.find << " / " << c.replacement;
  }
}

// Index 9999 is the last one searched, so its b is replaced while the b at 10003 stays.
TEST(TextReplace, AllSearchesFirstTenThousandCharactersOnly) {
  std::string line(10005, 'a');
  line[9999] = 'b';
  line[10003] = 'b';
  const std::string r = REPLACEALL(line, "b", "c", line.size());
  EXPECT_EQ(r[9999], 'c');
  EXPECT_EQ(r[10003], 'b');
}

// The exported forms take each text with its length and fill the output to its full size; ASAME
// and ASAMECS return -1 for true, 0 for false.
TEST(TextExported, CutAndPadded) {
  char out[6];
  const char s[] = "  abcdefgh";
  ::TRIMF(out, sizeof out, s, sizeof s - 1);
  EXPECT_EQ(std::string(out, sizeof out), "abcdef");
  char wide[8];
  ::UPPERCASE(wide, sizeof wide, "ab", 2);
  EXPECT_EQ(std::string(wide, sizeof wide), "AB      ");
  const char nul[1] = {'\0'};
  ::ALPHANUMERICONLY(wide, sizeof wide, "a b-c", nul, 5, 1);
  EXPECT_EQ(std::string(wide, sizeof wide), "abc     ");
  char doubled[4];
  ::DOUBLEQUOTE(doubled, sizeof doubled, "a\"b", 3);
  EXPECT_EQ(std::string(doubled, sizeof doubled), "a\"\"b");
  char small[3];
  ::DOUBLEQUOTE(small, sizeof small, "\"\"\"", 3);
  EXPECT_EQ(std::string(small, sizeof small), "\"\"\"");
  char all[5];
  ::REPLACEALL(all, sizeof all, "aab", "ab", "b", 3, 2, 1);
  EXPECT_EQ(std::string(all, sizeof all), "b    ");
  EXPECT_EQ(::ASAME(" 'Name' ", "NAME", 8, 4), -1);
  EXPECT_EQ(::ASAMECS("name", "NAME", 4, 4), 0);
  // A result that aliases the input.
  char buf[8] = {' ', ' ', 'a', 'b', ' ', ' ', ' ', ' '};
  ::TRIMF(buf, sizeof buf, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, sizeof buf), "ab      ");
}

}  // namespace
}  // namespace vq2::text
