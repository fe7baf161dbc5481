// The helpers of the fixed-length text model.
#include "text/fixed.h"

#include <gtest/gtest.h>

#include <string>

namespace vq2 {
namespace {

// The trimmed length is the position after the last character that is not a blank, for
// every length of text and of padding; a tab, a NUL or a character above 127 is not a blank.
TEST(FixedText, LenTrimFindsTheLastCharacterThatIsNotABlank) {
  for (std::size_t size = 0; size <= 100; ++size) {
    EXPECT_EQ(len_trim(std::string(size, ' ')), 0u) << size;
    for (std::size_t last = 0; last < size; ++last) {
      for (const char c : {'x', '\t', '\0', '\xA0'}) {
        std::string s(size, ' ');
        s[last] = c;
        if (last > 0) s[0] = 'a';
        EXPECT_EQ(len_trim(s), last + 1) << size << " " << last << " " << int{c};
      }
    }
  }
  // The view's own length counts, not what follows it in memory.
  const std::string text = "ab   cd";
  EXPECT_EQ(len_trim(std::string_view(text).substr(0, 5)), 2u);
  EXPECT_EQ(trimmed(std::string_view(text).substr(0, 5)), "ab");
  EXPECT_TRUE(is_blank(std::string_view(text).substr(2, 3)));
}

}  // namespace
}  // namespace vq2
