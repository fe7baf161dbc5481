#include "platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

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

// Text held back in a burst is out before input is read, when flushed and at the end of the
// process; after a quiet spell a write goes out at once. The raw writes to descriptor 1 show
// what has reached standard output at that moment.
TEST(Console, HeldTextIsOutBeforeInputWhenFlushedAndAtTheEnd) {
  const test::ChildResult r = test::run_child(
      [] {
        const auto mark = [] { ASSERT_EQ(::write(1, "|", 1), 1); };
        write("a");
        write("open", false);
        flush_pending();
        mark();
        write("prompt: ", false);
        std::string reply;
        read_line(reply);
        mark();
        write(reply);
        flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        write("after a pause");
        mark();
        write("at the end", false);
      },
      "yes\n");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, "a\nopen|prompt: |yes\nafter a pause\n|at the end");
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

// While the run waits for the user, the files of its open units hold all output so far.
TEST(Console, WaitingForInputWritesPendingOutputFirst) {
  test::TempDir dir;
  const std::string name = dir.file("out.txt");
  const test::ChildResult r = test::run_child(
      [&] {
        open_unit_or_end(32, name, OpenOptions{.status = FileStatus::Replace});
        write_text(32, "before the question");
        std::string reply;
        read_line(reply);
        write(test::TempDir::read(name), false);
      },
      "yes\n");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, "before the question\n");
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
