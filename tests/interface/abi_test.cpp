// The marshalling shared by the exported entry points.
#include "interface/abi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "files/units.h"
#include "platform/console.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::abi {
namespace {

using test::run_child;
using test::TempDir;

TEST(Abi, TextResultsAreCutOrPaddedAndMayAliasTheArgument) {
  struct Case {
    std::string_view built;
    std::size_t length;
    std::string expected;
  };
  const Case cases[] = {{"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"", 2, "  "}, {"x", 0, ""}};
  for (const Case& c : cases) {
    std::string result(c.length, '#');
    text(result.data(), result.size(), [&] { return std::string(c.built); });
    EXPECT_EQ(result, c.expected) << c.built;
  }
  // The result buffer is the argument the routine reads.
  char buf[6] = {' ', ' ', 'a', 'b', ' ', ' '};
  text(buf, sizeof buf, [&] { return std::string_view(buf + 2, 2); });
  EXPECT_EQ(std::string(buf, sizeof buf), "ab    ");
  text(nullptr, 4, [] { return std::string("lost"); });  // no buffer: nothing written
}

TEST(Abi, LogicalsAreTheLowestBitAndResultsAreMinusOneOrZero) {
  const int32_t values[] = {-1, 1, 3, 0, 2, -2};
  const bool expected[] = {true, true, true, false, false, false};
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(flag(&values[i]), expected[i]) << values[i];
  EXPECT_FALSE(flag(nullptr));
  EXPECT_EQ(call([] { return true; }), -1);
  EXPECT_EQ(call([] { return false; }), 0);
  EXPECT_EQ(call([] { return 7.5; }), 7.5);
}

// What a routine wrote to the console is on standard output when control returns to the host,
// ahead of whatever the host writes there next by itself.
TEST(Abi, ConsoleOutputIsOutWhenTheRoutineReturns) {
  const test::ChildResult r = run_child([] {
    call([] {
      for (int i = 1; i <= 3; ++i) platform::console::write("line " + std::to_string(i));
      platform::console::write("open", false);
    });
    ASSERT_EQ(::write(1, "|host|", 6), 6);
    EXPECT_EQ(call([] {
                platform::console::write("more");
                return 5;
              }),
              5);
    ASSERT_EQ(::write(1, "|", 1), 1);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, "line 1\nline 2\nline 3\nopen|host|more\n|");
}

// An exception that escapes an area ends the run through the exit routine, so that the
// output written so far reaches its files.
TEST(Abi, EscapedExceptionEndsTheRunThroughTheExitRoutine) {
  TempDir dir;
  const std::string binary = dir.file("out.bin");
  const std::string older = dir.write("older.txt", "0123456789\n");
  const test::ChildResult r = run_child([&] {
    files::echoScreen = false;
    int32_t bin = 0, text_unit = 0;
    files::OPENFREE(bin, "BO", binary, 1);
    platform::write_number<int32_t>(bin, 1);
    files::OPENFREE(text_unit, "S ", older, 1);
    platform::write_text(text_unit, "ab");
    call([]() -> int { throw std::runtime_error("out of room"); });
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  const std::string notice =
      "\nShould not be here [internal: out of room] - please contact support@velquin2.org.\n";
  EXPECT_EQ(r.out.substr(0, notice.size()), notice);
  EXPECT_TRUE(r.out.ends_with("\nPress Enter to Close\n")) << r.out;
  EXPECT_EQ(TempDir::read(binary), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(TempDir::read(older), "ab\n");
}

}  // namespace
}  // namespace vq2::abi
