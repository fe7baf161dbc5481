// The exit routine and the pause, in console and window form.
#include "files/exits.h"

#include <gtest/gtest.h>

#include <string>

#include "boxes.h"
#include "files/units.h"
#include "platform/console.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "velquin2.h"

namespace vq2::files {
namespace {

using platform::BoxAnswer;
using test::run_child;
using test::script_boxes;
using test::TempDir;

// What EXITS prints first: the closing of the GIS layers (none open here).
const std::string kGisClose = "\nClosing any unclosed GIS layers...\n\n";

TEST(Exits, ConsoleFormClosesTheUnitsAndWaits) {
  TempDir dir;
  const std::string out = dir.file("out.txt");
  dir.write("old.txt", "0123456789\n");
  const auto r = run_child(
      [&] {
        echoScreen = false;
        int32_t a = 0;
        OPENFREE(a, "O ", out, 1);
        platform::write_text(a, "kept");
        int32_t s = 0;
        OPENFREE(s, "S ", dir.file("old.txt"), 1);
        platform::write_text(s, "ab");
        ::EXITS();  // the exported entry point
      },
      "\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kGisClose + "\nPress Enter to Close\n");
  EXPECT_EQ(TempDir::read(out), "kept\n");
  EXPECT_EQ(TempDir::read(dir.file("old.txt")), "ab\n");
}

TEST(Exits, WithoutPromptWritesItsLinesToConsoleAndLog) {
  struct Case {
    bool echoLog, verbose;
    bool inLog;
  };
  for (const Case c :
       {Case{true, false, true}, Case{false, false, false}, Case{false, true, true}}) {
    TempDir dir;
    const std::string logPath = dir.file("run.log");
    const auto r = run_child([&] {
      echoScreen = echoLog = false;
      int32_t log = 0;
      OPENFREE(log, "O ", logPath, 1);
      platform::write_text(log, "open line", false);
      logUnit = log;
      echoLog = c.echoLog;
      verboseEcho = c.verbose;
      promptOnExit = false;
      EXITS();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kGisClose + "\nPROCESS EXITING WITHOUT PROMPT\n\n");
    EXPECT_EQ(TempDir::read(logPath),
              c.inLog ? "open line\nPROCESS EXITING WITHOUT PROMPT\n\n" : "open line\n");
  }
}

TEST(Exits, WindowForm) {
  const std::string box =
      "BOX[Tool|OK|error] Premature Exit of Tool Simulation run1\\r\\rPress OK to Close "
      "Simulation Window";
  const auto ok = run_child([] {
    windowMode = true;
    programName() = "Tool";
    simulationName() = "run1";
    script_boxes({BoxAnswer::Ok});
    EXITS();
  });
  EXPECT_EQ(ok.status, 1);
  EXPECT_EQ(ok.out, kGisClose + box + " -> Ok\n");

  // A box without an answer falls back to the console form.
  const auto none = run_child(
      [] {
        windowMode = true;
        programName() = "Tool";
        simulationName() = "run1";
        script_boxes({});
        EXITS();
      },
      "\n");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, kGisClose + box + " -> None\n\nPress Enter to Close\n");
}

// The prompt comes after the closing steps; an answerer that looks at the unit shows whether
// it was closed, and one that calls EXITS again shows the guard.
TEST(Exits, SkipCloseAndReentry) {
  TempDir dir;
  for (const bool skip : {false, true}) {
    const auto r = run_child([&] {
      echoScreen = false;
      int32_t u = 0;
      OPENFREE(u, "O ", dir.file("a.txt"), 1);
      skipCloseOnExit = skip;
      windowMode = true;
      platform::set_box_answerer(
          [u](std::string_view, std::string_view, platform::BoxButtons, platform::BoxIcon) {
            platform::console::write(platform::unit_is_open(u) ? "open" : "closed");
            EXPECT_TRUE(exit_in_progress());
            EXITS();  // entered again: ends at once
            return BoxAnswer::Ok;
          });
      EXITS();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kGisClose + (skip ? "open\n" : "closed\n"));
  }
}

// A program that turns the end of the process into an exception (the end-process hook, as
// the fuzz targets do) runs on afterwards: the next EXITS takes every step again, and the
// exported routines work in between.
TEST(Exits, EndLeftByAnExceptionLeavesTheRoutineReady) {
  const auto r = run_child([] {
    echoScreen = false;
    promptOnExit = false;
    platform::set_end_process_hook([](int status) { throw status; });
    for (int k = 0; k < 2; ++k) {
      try {
        EXITS();
      } catch (int status) {
        platform::console::write("ended " + std::to_string(status));
      }
      std::string blank(3, ' ');
      platform::console::write(exit_in_progress() ? "in progress" : "ready");
      platform::console::write(std::to_string(::BLANK(blank.data(), blank.size())));
    }
  });
  EXPECT_EQ(r.status, 0);
  const std::string run = kGisClose + "\nPROCESS EXITING WITHOUT PROMPT\n\nended 1\nready\n-1\n";
  EXPECT_EQ(r.out, run + run);
}

TEST(Pauses, ConsoleForm) {
  const auto cont = run_child(
      [] {
        PAUSES();
        platform::console::write("after");
      },
      "\n");
  EXPECT_EQ(cont.status, 0);
  EXPECT_EQ(cont.out, "\nPress Enter to Continue\nafter\n");

  // The end of the input ends the run.
  const auto end = run_child([] {
    PAUSES();
    platform::console::write("after");
  });
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.out, "\nPress Enter to Continue\n" + kGisClose + "\nPress Enter to Close\n");
}

TEST(Pauses, WindowForm) {
  const std::string box =
      "BOX[Tool|YesNo|question] Tool Simulation run1 paused\\r\\rRefer to Simulation "
      "Window\\r\\rPress YES to Continue, NO to Exit";
  auto run = [](std::vector<BoxAnswer> answers) {
    return run_child(
        [answers] {
          windowMode = true;
          programName() = "Tool";
          simulationName() = "run1";
          promptOnExit = false;
          script_boxes(answers);
          PAUSES();
          platform::console::write("after");
        },
        "\n");
  };
  const auto yes = run({BoxAnswer::Yes});
  EXPECT_EQ(yes.status, 0);
  EXPECT_EQ(yes.out, box + " -> Yes\nafter\n");
  const auto no = run({BoxAnswer::No});
  EXPECT_EQ(no.status, 1);
  EXPECT_EQ(no.out, box + " -> No\n" + kGisClose + "\nPROCESS EXITING WITHOUT PROMPT\n\n");
  const auto none = run({});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, box + " -> None\n\nPress Enter to Continue\nafter\n");
}

TEST(Exits, StopAndInternalFailure) {
  const auto s = run_child([] { stop("Some stop text"); });
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, "Some stop text\n");
  const auto f = run_child([] { should_not_be_here("Should not be here [x]", true); }, "\n");
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.out, "\nShould not be here [x]\n" + kGisClose + "\nPress Enter to Close\n");
}

}  // namespace
}  // namespace vq2::files
