// The small console routines.
#include "files/console_routines.h"

#include <gtest/gtest.h>

#include <string>

#include "files/units.h"
#include "support/child.h"
#include "velquin2.h"

namespace vq2::files {
namespace {

using test::run_child;

// The cases expect the length without trailing blanks or anything from the first NUL on. A NUL is
// written right after the last non-blank character when there is room: "abc  " gives 3 and "abc\0
// ". An all-blank text gives 0 and keeps its blanks.
TEST(ConsoleRoutines, Lensl) {
  struct Case {
    std::string in;
    int32_t length;
    std::string out;
  };
  const Case cases[] = {
      {"abc  ", 3, std::string("abc\0 ", 5)},
      {"     ", 0, "     "},
      {"abcde", 5, "abcde"},
      {std::string("ab\0 ", 4), 2, std::string("ab\0 ", 4)},
      {std::string("a b\0\0", 5), 3, std::string("a b\0\0", 5)},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(LENSL(MutableText(s)), c.length) << c.in;
    EXPECT_EQ(s, c.out) << c.in;
    // The exported entry point.
    std::string e = c.in;
    // The exported form takes pointer and size and must give the same length and the same text.
    EXPECT_EQ(::LENSL(e.data(), e.size()), c.length);
    EXPECT_EQ(e, c.out);
  }
}

// The cases expect the length up to the first blank or NUL, with a blank there turned into a NUL:
// " abc" gives 0 and "\0abc".
TEST(ConsoleRoutines, Cstrlen) {
  struct Case {
    std::string in;
    int32_t length;
    std::string out;
  };
  const Case cases[] = {
      {"ab cd", 2, std::string("ab\0cd", 5)},
      {std::string("x\0y z", 5), 1, std::string("x\0y z", 5)},
      {"abcd", 4, "abcd"},
      {" abc", 0, std::string("\0abc", 4)},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(CSTRLEN(MutableText(s)), c.length) << c.in;
    EXPECT_EQ(s, c.out) << c.in;
  }
}

// Zero counts as positive here: (0, 5) and (0, 0) agree, (0, -1) does not.
TEST(ConsoleRoutines, Samesign) {
  EXPECT_TRUE(SAMESIGN(0, 5));
  EXPECT_FALSE(SAMESIGN(0, -1));
  EXPECT_TRUE(SAMESIGN(-2, -3));
  EXPECT_TRUE(SAMESIGN(0, 0));
  EXPECT_FALSE(SAMESIGN(4, -0.5));
}

TEST(ConsoleRoutines, WritingWithoutLineAdvance) {
  const auto r = run_child(
      [] {
        // The expected "abcab" shows PUTCHARS writes at most n characters, none for 0 or less, and
        // never past the text.
        PUTCHARS("abcdef", 3);
        PUTCHARS("abcdef", 0);
        PUTCHARS("abcdef", -2);
        PUTCHARS("ab", 9);  // no further than the text
        std::string s = "what?   ";
        PROMPT(MutableText(s));
        int32_t n = 0;
        std::string w = "xy  ";
        // The reply "anything" leaves w as LENSL would: n is 2 and a NUL follows "xy".
        WAITLENSL(MutableText(w), n);
        if (n != 2 || w != std::string("xy\0 ", 4)) std::exit(3);
      },
      "anything\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "abcabwhat?");
}

TEST(ConsoleRoutines, SetflagsAndAskyes) {
  const auto flags = run_child(
      [] {
        // Input "b Q 1" sets flags 1 and 16 only, so letters of either case set flag letter minus
        // 'a'.
        SETFLAGS();
        for (int i = 0; i < kDebugFlags; ++i)
          if (debugFlag[i] != (i == 1 || i == 16)) std::exit(3);
      },
      "b Q 1\n");
  EXPECT_EQ(flags.status, 0);
  EXPECT_EQ(flags.out, "Set flags: ");

  // Only the first 26 characters count.
  const auto first26 = run_child(
      [] {
        SETFLAGS();
        if (debugFlag[25] || !debugFlag[0]) std::exit(3);
      },
      std::string(25, ' ') + "az\n");
  EXPECT_EQ(first26.status, 0);

  struct Case {
    const char* reply;
    int status;
  };
  for (const Case c :
       {Case{"Yes\n", 10}, Case{"y\n", 10}, Case{"\n", 11}, Case{"no\n", 11}, Case{" y\n", 11}}) {
    const auto r = run_child([] { std::exit(ASKYES("Continue  ") ? 10 : 11); }, c.reply);
    EXPECT_EQ(r.status, c.status) << c.reply;
    EXPECT_EQ(r.out, "Continue  ? ");
  }
}

TEST(ConsoleRoutines, EndOfInputEndsTheRun) {
  for (auto body : {+[] { SETFLAGS(); }, +[] { ASKYES("Go"); },
                    +[] {
                      std::string s = "x";
                      int32_t n = 0;
                      WAITLENSL(MutableText(s), n);
                    }}) {
    const auto r = run_child(body);
    EXPECT_EQ(r.status, 1);
    // Status 1 and the closing prompt show the end of input goes through the exit routine.
    EXPECT_TRUE(r.out.ends_with("\nPress Enter to Close\n")) << r.out;
  }
}

}  // namespace
}  // namespace vq2::files
