#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/child.h"

namespace vq2::platform::console {
namespace {

TEST(Console, WritesWithAndWithoutLineAdvance) {
  const test::ChildResult r = test::run_child([] {
    write("Trying ", false);
    write("OK.");
    write("");  // a line break: an empty line here
    write("open", false);
    write("");  // a line break: ends the open line
    write("");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, "Trying OK.\n\nopen\n\n");
}

TEST(Console, OpenTextGoesOutWithTheNextWriteOrAtTheEnd) {
  const test::ChildResult r = test::run_child([] {
    write_open("...GIS POINT (");
    write_open("1 vertices) to");
    write("     1 cells");
    write_open("open at the end");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, "...GIS POINT (1 vertices) to     1 cells\nopen at the end");
}

TEST(Console, ReadsLinesUntilTheEndOfInput) {
  const struct {
    std::string input;
    std::string shown;  // each line read in brackets, then "end"
  } cases[] = {
      {"first\r\nsecond\n\nlast", "[first][second][][last]end"},
      {"only\n", "[only]end"},
      {"", "end"},
      {"\n", "[]end"},
      {"a\rb\r\n", "[a\rb]end"},
  };
  for (const auto& c : cases) {
    const test::ChildResult r = test::run_child(
        [] {
          std::string line = "junk";
          while (read_line(line)) write("[" + line + "]", false);
          write(line.empty() ? "end" : "not empty", false);
        },
        c.input);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.out, c.shown) << c.input;
  }
}

TEST(Console, PauseWaitsForEnter) {
  const struct {
    std::string input;
    std::string out;
  } cases[] = {
      {"\n", "Press Enter to Continue\ncontinued\n"},
      {"anything typed\nmore", "Press Enter to Continue\ncontinued\n"},
      {"", "Press Enter to Continue\ninput ended\n"},
  };
  for (const auto& c : cases) {
    const test::ChildResult r = test::run_child(
        [] { write(pause("Press Enter to Continue") ? "continued" : "input ended"); }, c.input);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.out, c.out) << c.input;
  }
}

}  // namespace
}  // namespace vq2::platform::console
