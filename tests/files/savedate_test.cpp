// The save-date check of a .mif file against its source table, with file times set here.
#include "files/savedate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "boxes.h"
#include "files/units.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::files {
namespace {

namespace fs = std::filesystem;
using platform::BoxAnswer;
using test::run_child;
using test::script_boxes;
using test::TempDir;

// Each instance gets its own temporary directory with a .mif, .mid and .TAB file; the directory
// member is declared first, so it is built before the three writes that use it.
struct Files {
  TempDir dir;
  std::string mif = dir.write("a.mif", "mif");
  std::string mid = dir.write("a.mid", "mid");
  std::string tab = dir.write("a.TAB", "tab");

  // The source's time relative to the .mif's, in seconds.
  void source_age(int seconds) {
    // Only the .TAB time is moved, relative to the .mif's: positive seconds make the source newer,
    // and the .mid keeps its own time.
    const auto t = fs::last_write_time(mif);
    fs::last_write_time(tab, t + std::chrono::seconds(seconds));
  }
};

// The progress text printed before "OK" or "NOT OK".
std::string checking(const std::string& source) {
  return "Checking save date is later than that of " + source + "...";
}

// The report shared by warning and error modes, e.g. with prefix "WARNING 0004" it starts "WARNING
// 0004 - Save date of ...".
std::string later(const char* prefix, const Files& f) {
  return std::string(prefix) + " - Save date of \"" + f.tab + "\" file is later than that of \"" +
         f.mif + "\"\n";
}

TEST(SaveDate, SourceNotNewerPasses) {
  // Equal times (0) and an older source (-5) both pass, so only a strictly later source fails the
  // check.
  for (int age : {0, -5}) {
    Files f;
    f.source_age(age);
    const auto r = run_child([&] {
      int32_t u1 = 0, u2 = 0;
      // Exit codes 10 and 11 carry the return value out of the child and stay apart from status 1,
      // which ends the run on failure.
      std::exit(CHECKSAVEDATE(f.mif, f.tab, u1, u2, true, 0) ? 10 : 11);
    });
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out, checking(f.tab) + "OK\n\n");
  }
}

TEST(SaveDate, NewerSourceInWarningMode) {
  Files f;
  f.source_age(2);
  const std::string logPath = f.dir.file("run.log");
  const auto r = run_child([&] {
    // Echo is off while the units open, so their messages stay out of the captured output; it is
    // turned back on just before the check.
    echoScreen = echoLog = false;
    int32_t log = 0;
    OPENFREE(log, "O ", logPath, 1);
    int32_t u1 = 0, u2 = 0;
    OPENFREE(u1, "I ", f.mif, 1);
    OPENFREE(u2, "I ", f.mid, 1);
    echoScreen = true;
    // The names carry trailing blanks, yet the expected reports show the bare paths, so the check
    // prints them trimmed.
    const bool go_on = CHECKSAVEDATE(f.mif + "  ", f.tab + "  ", u1, u2, false, log);
    // Warning mode returns true and leaves both input units open.
    std::exit(go_on && platform::unit_is_open(u1) && platform::unit_is_open(u2) ? 10 : 11);
  });
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.out, checking(f.tab) + "NOT OK\n\n" + later("WARNING 0004", f));
  // The log receives only the report, not the progress text.
  EXPECT_EQ(TempDir::read(logPath), later("WARNING 0004", f));
}

TEST(SaveDate, NewerSourceInErrorModeConsoleForm) {
  Files f;
  f.source_age(2);
  auto body = [&] {
    echoScreen = false;
    int32_t u1 = 0, u2 = 0;
    OPENFREE(u1, "I ", f.mif, 1);
    OPENFREE(u2, "I ", f.mid, 1);
    echoScreen = true;
    const bool go_on = CHECKSAVEDATE(f.mif, f.tab, u1, u2, true, 0);
    // Error mode closes both units and zeroes the caller's unit numbers; the closed-unit lines
    // below name units 10 and 11.
    std::exit(!go_on && u1 == 0 && u2 == 0 && !platform::unit_is_open(10) ? 10 : 11);
  };
  const std::string expected = checking(f.tab) + "NOT OK\n\n...Closed File Unit:  10\n" +
                               "...Closed File Unit:  11\n" + later("ERROR 0004", f) +
                               "Re-export mif file and press Enter, or close window.\n";
  // The "\n" answers the Enter prompt, after which the check returns false.
  const auto r = run_child(body, "\n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.out, expected);
  // The end of the input ends the run instead of checking again and again.
  const auto end = run_child(body);
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.out, expected + "\nClosing any unclosed GIS layers...\n\n\nPress Enter to Close\n");
}

TEST(SaveDate, NewerSourceInErrorModeWindowForm) {
  Files f;
  f.source_age(2);
  const std::string box = "BOX[Tool run1|RetryCancel|error] ERROR 0004 - Save date of \\r\"" +
                          f.tab + "\"\\ris later than that of \\r\"" + f.mif + "\"";
  const std::string console = checking(f.tab) + "NOT OK\n\n" + later("ERROR 0004", f) +
                              "Re-export mif file, or use CHECK MI SAVE DATE == WARNING or OFF "
                              "to suppress check.\n";
  // Retry makes the check return false (exit 11); Cancel ends the run with status 1.
  for (const BoxAnswer answer : {BoxAnswer::Retry, BoxAnswer::Cancel}) {
    const auto r = run_child([&] {
      windowMode = true;
      programName() = "Tool";
      simulationName() = "run1";
      script_boxes({answer});
      int32_t u1 = 0, u2 = 0;
      std::exit(CHECKSAVEDATE(f.mif, f.tab, u1, u2, true, 0) ? 10 : 11);
    });
    EXPECT_EQ(r.status, answer == BoxAnswer::Retry ? 11 : 1);
    EXPECT_EQ(r.out, console + box + (answer == BoxAnswer::Retry ? " -> Retry\n" : " -> Cancel\n"));
  }
}

TEST(SaveDate, MissingSource) {
  Files f;
  // Without the .TAB file its time cannot be read, which gives the "Could not access" report.
  fs::remove(f.tab);
  const std::string logPath = f.dir.file("run.log");
  const std::string line =
      "0004 - Could not access save date of \"" + f.mif + "\" to check with \"" + f.tab + "\"\n";
  const auto warning = run_child([&] {
    echoScreen = echoLog = false;
    int32_t log = 0;
    OPENFREE(log, "O ", logPath, 1);
    int32_t u1 = 0, u2 = 0;
    std::exit(CHECKSAVEDATE(f.mif, f.tab, u1, u2, false, log) ? 10 : 11);
  });
  EXPECT_EQ(warning.status, 10);
  EXPECT_EQ(warning.out, checking(f.tab) + "NOT OK\n\nWARNING " + line);
  EXPECT_EQ(TempDir::read(logPath), "WARNING " + line);

  // This body never calls exit, so status 1 and the closing text come from the check itself even
  // after Enter.
  const auto error = run_child(
      [&] {
        int32_t u1 = 0, u2 = 0;
        CHECKSAVEDATE(f.mif, f.tab, u1, u2, true, 0);
      },
      "\n");
  EXPECT_EQ(error.status, 1);
  EXPECT_EQ(error.out, checking(f.tab) + "NOT OK\n\nERROR " + line +
                           "\nNOTE - If using ORVANE.exe, use CHECK MI SAVE DATE == WARNING or "
                           "OFF to suppress check\n\n\nClosing any unclosed GIS "
                           "layers...\n\n\nPress Enter to Close\n");
}

}  // namespace
}  // namespace vq2::files
