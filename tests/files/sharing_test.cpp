// Files shared between units, programs and runs, used as a host uses them over a long run:
// several units on one file, a second program on the same files, a log kept across runs, the
// host's exit-time code, forked workers. Whatever happens, a user's file keeps what was
// written to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/exits.h"
#include "files/units.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/units.h"
#include "support/child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "text/values.h"
#include "velquin2.h"

namespace vq2::files {
namespace {

using test::run_child;
using test::TempDir;

// An older file of twelve lines, the first of 11 bytes.
std::string old_lines() {
  std::string s = "old line 1\n";
  for (int i = 2; i <= 12; ++i) s += "an older and longer line, number " + std::to_string(i) + "\n";
  return s;
}

const std::string kRule = "\n" + std::string(80, '_') + "\n";  // what DLINE writes

// What another program does: appends a line to the file with a descriptor of its own.
void append_elsewhere(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::_Exit(9);
  ::close(fd);
}

void quiet() {
  echoScreen = false;
  echoLog = false;
  promptOnExit = false;
}

// A message to the log and the CSV file the record names.
void message(const std::string& line) {
  messages::set_line(1, line);
  messages::DMESSAGE(0);
}

// ---- A file opened without being replaced keeps what was not written over ---------------

TEST(SharedFiles, AFileOpenedWithoutReplacingIsCutOnlyAfterWhatWasWritten) {
  struct Ending {
    const char* what;
    std::function<void(int32_t&)> end;
  };
  TempDir dir;
  const Ending endings[] = {
      {"CLOSER", [](int32_t& u) { CLOSER(u); }},
      {"CLOSEALL", [](int32_t&) { CLOSEALL(); }},
      {"EXITS", [](int32_t&) { EXITS(); }},
      {"the end of the process", [](int32_t&) { std::exit(0); }},
      {"the next open of the unit",
       [&dir](int32_t& u) {
         std::string other = padded(dir.file("other.txt"), 1000);
         OPENFILE(u, MutableText(other), 0, "O ", "", 0, 0);
       }},
  };
  for (const char* kind : {"S ", "SB", "SE"}) {
    for (const Ending& e : endings) {
      const std::string name = dir.write("kept.txt", old_lines());
      const auto r = run_child([&] {
        quiet();
        int32_t unit = 0;
        OPENFREE(unit, kind, name, 1);
        e.end(unit);
      });
      EXPECT_TRUE(r.exited) << kind << e.what;
      EXPECT_EQ(TempDir::read(name), old_lines()) << kind << " then " << e.what;
    }
  }
  // Read only: the lines read are not written.
  const std::string name = dir.write("read.txt", old_lines());
  run_child([&] {
    quiet();
    int32_t unit = 0;
    OPENFREE(unit, "S ", name, 1);
    std::string line;
    platform::read_line(unit, line);
    CLOSER(unit);
  });
  EXPECT_EQ(TempDir::read(name), old_lines());

  // What was written ends the file, after what was read before it: "S " and "IO" alike.
  for (const char* kind : {"S ", "IO"}) {
    for (const bool readFirst : {false, true}) {
      const std::string file = dir.write("written.txt", old_lines());
      run_child([&] {
        quiet();
        int32_t unit = 0;
        OPENFREE(unit, kind, file, 1);
        std::string line;
        if (readFirst) platform::read_line(unit, line);
        messages::DLINE(unit);
        CLOSER(unit);
      });
      EXPECT_EQ(TempDir::read(file), (readFirst ? "old line 1\n" : "") + kRule)
          << kind << readFirst;
    }
  }
}

// ---- Append units write at the end of the file as it is ----------------------------------

TEST(SharedFiles, AppendUnitsWriteWholeLinesAtTheEndInOrder) {
  TempDir dir;
  const std::string log = dir.write("run.log", "earlier run\n");
  run_child([&] {
    echoScreen = false;
    int32_t one = 0;
    OPENFREE(one, "A ", log, 1);
    logUnit = one;  // the open note of the second unit goes to the log through the first
    int32_t two = 0;
    OPENFREE(two, "A ", log, 1);
    platform::write_text(one, "first via unit1");
    platform::write_text(two, "second via", false);
    platform::write_text(one, "third via unit1");
    platform::write_text(two, " unit2");
    CLOSER(two);
    platform::write_text(one, "fourth via unit1");
    CLOSER(one);
  });
  EXPECT_EQ(TempDir::read(log), "earlier run\n\nTrying to open (A) file " + log +
                                    "...OK.  File Unit:  11\nfirst via unit1\nthird via unit1\n"
                                    "second via unit2\n...Closed File Unit:  11\n"
                                    "fourth via unit1\n...Closed File Unit:  10\n");
}

TEST(SharedFiles, AnotherProgramsLinesInTheLogAreKept) {
  TempDir dir;
  const std::string log = dir.write("run.log", "");
  int32_t unit = 0;
  echoScreen = false;
  OPENFREE(unit, "A ", log, 1);
  messages::DMESSAGECLEAR();
  DMESSAGES.msgLogUnit = unit;
  message("WARNING 0001 - one");
  // A second process appends while the log is open here.
  EXPECT_EQ(run_child([&] { append_elsewhere(log, "line of another program\n"); }).status, 0);
  message("WARNING 0002 - two");
  CLOSER(unit);
  const std::string text = TempDir::read(log);
  const auto one = text.find("WARNING 0001 - one\n");
  const auto other = text.find("\nline of another program\n");
  const auto two = text.find("WARNING 0002 - two\n");
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(other, std::string::npos) << text;
  ASSERT_NE(two, std::string::npos) << text;
  EXPECT_LT(one, other);
  EXPECT_LT(other, two);
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

// ---- An output held by another program ----------------------------------------------------

TEST(SharedFiles, AnOutputHeldByAnotherProgramIsRefusedToItsWriters) {
  TempDir dir;
  const std::string results = dir.file("results.txt");
  echoScreen = false;
  int32_t unit = 0;
  OPENFREE(unit, "O ", results, 1);
  platform::write_text(unit, "run 1 line 1");
  platform::flush_unit(unit);

  const std::string retry = "\n\n Can't open: " + results +
                            "\n\n Another application or user maybe using it,\n"
                            "    or the file's folder does not exist.\n"
                            " If so, close the file or create file path.\n\n"
                            "Press Enter to Continue\n";
  const std::string trying = "\nTrying to open (O) file " + results + "...Can't Open";
  struct Case {
    const char* kind;
    const char* input;
    std::string out;  // the second program's console
  };
  const Case cases[] = {
      // The retry dialogue, as often as the user retries; the end of the input ends the run.
      {"O ", "", trying + retry},
      {"O ", "\n", trying + retry + "Can't Open" + retry},
      {"S ", "", "\nTrying to open (S) file " + results + "...Can't Open" + retry},
      {"F ", "", "\nTrying to open (F) file " + results + "...Can't Open" + retry},
      // An append to an existing file gives up at once.
      {"A ", "", "\nTrying to open (A) file " + results + "...FAILED.  No File Unit allocated.\n"},
  };
  for (const Case& c : cases) {
    const auto second = run_child(
        [&] {
          echoScreen = true;
          echoLog = false;
          promptOnExit = false;
          int32_t other = 0;
          OPENFREE(other, c.kind, results, 1);
          std::printf("unit %d\n", other);
        },
        c.input);
    EXPECT_TRUE(second.exited);
    if (std::string(c.kind) == "A ") {
      EXPECT_EQ(second.status, 0);
      EXPECT_EQ(second.out, c.out + "unit 0\n");
    } else {
      EXPECT_EQ(second.status, 1) << c.kind;
      EXPECT_EQ(second.out.substr(0, c.out.size()), c.out) << c.kind << second.out;
    }
  }
  // A reader opens it and reads what is written there.
  const auto reader = run_child([&] {
    echoScreen = false;
    int32_t in = 0;
    OPENFREE(in, "I ", results, 1);
    std::string line;
    platform::read_line(in, line);
    std::printf("%s\n", line.c_str());
  });
  EXPECT_EQ(reader.out, "run 1 line 1\n");

  platform::write_text(unit, "run 1 line 2");
  CLOSER(unit);
  EXPECT_EQ(TempDir::read(results), "run 1 line 1\nrun 1 line 2\n");
  // Once it is closed here, another program replaces it.
  const auto after = run_child([&] {
    quiet();
    int32_t other = 0;
    OPENFREE(other, "O ", results, 1);
    platform::write_text(other, "run 2");
  });
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(TempDir::read(results), "run 2\n");
}

// ---- A unit is not handed out twice -------------------------------------------------------

TEST(SharedFiles, AUnitIsNotHandedOutWhileItsHolderMayStillWriteToIt) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(int32_t& held)> before;  // leaves held with the unit a host holds
    const char* input;
    const char* units;  // the unit held, then the one results.csv is given
  };
  const Case cases[] = {
      {"a log closed by the already-open answer",
       [&](int32_t& held) {
         OPENFREE(held, "A ", dir.file("run.log"), 1);
         int32_t replaced = 0;
         OPENFREE(replaced, "O ", dir.file("run.log"), 1);
       },
       "y\n", "10 12"},
      {"an unrecognised kind",
       [&](int32_t& held) { OPENFREE(held, "o ", dir.file("lower.txt"), 1); }, "", "10 11"},
      {"CLOSEALL",
       [&](int32_t& held) {
         OPENFREE(held, "O ", dir.file("first.txt"), 1);
         CLOSEALL();
       },
       "", "10 11"},
      {"INITUNITS with the file open",
       [&](int32_t& held) {
         OPENFREE(held, "O ", dir.file("a.txt"), 1);
         INITUNITS(0);
         echoScreen = false;
       },
       "", "10 11"},
      {"OPENFILE on a unit of the table",
       [&](int32_t& held) {
         held = 10;
         std::string name = padded(dir.file("a.txt"), 1000);
         OPENFILE(held, MutableText(name), 0, "O ", "", 0, 0);
       },
       "", "10 11"},
  };
  for (const Case& c : cases) {
    const auto r = run_child(
        [&] {
          echoScreen = false;
          int32_t held = 0;
          c.before(held);
          int32_t next = 0;
          OPENFREE(next, "O ", dir.file("results.csv"), 1);
          std::printf("units %d %d\n", held, next);
          // The holder writes on: its line never lands in results.csv.
          platform::write_text(held, "for the holder");
          CLOSER(next);
        },
        c.input);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.out.find("units " + std::string(c.units) + "\n"), std::string::npos)
        << c.what << r.out;
    EXPECT_EQ(TempDir::read(dir.file("results.csv")), "") << c.what;
  }
  // The file left open on its unit by INITUNITS or by OPENFILE keeps the holder's line.
  EXPECT_EQ(TempDir::read(dir.file("a.txt")), "for the holder\n");
}

// ---- A given-up log or CSV file -----------------------------------------------------------

TEST(SharedFiles, AMessagesFileOpenedAgainIsWrittenAgain) {
  struct Case {
    const char* file;
    int32_t VQ2_DMESSAGES::*unit;
    const char* report;
  };
  const Case cases[] = {
      {"messages.csv", &VQ2_DMESSAGES::msgCsvUnit,
       "Unable to write to the messages CSV file \"<>\": No space left on device.  Later "
       "messages are not written to it.\n"},
      {"run.log", &VQ2_DMESSAGES::msgLogUnit,
       "Unable to write to the log file \"<>\": No space left on device.  Later messages are "
       "shown on the console only.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string name = dir.file(c.file);
    const auto r = run_child([&] {
      quiet();
      messages::DMESSAGECLEAR();
      int32_t unit = 0;
      OPENFREE(unit, "O ", name, 1);
      DMESSAGES.*c.unit = unit;
      if (!test::fill_disk_for(name)) std::_Exit(77);
      message("WARNING 0001 - lost");  // reported, the file given up
      message("WARNING 0002 - dropped");
      messages::DLINE(unit);
      CLOSER(unit);
      OPENFREE(unit, "O ", name, 1);  // the same file on the same unit
      DMESSAGES.*c.unit = unit;
      message("WARNING 0003 - written");
      messages::DLINE(unit);
      CLOSER(unit);
    });
    if (r.exited && r.status == 77) GTEST_SKIP() << "cannot make a file unwritable";
    EXPECT_EQ(r.status, 0);
    std::string report = c.report;
    report.replace(report.find("<>"), 2, name);
    EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
    const std::string text = TempDir::read(name);
    EXPECT_NE(text.find("WARNING 0003 - written"), std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING 0002"), std::string::npos) << text;
    // DLINE writes to the log only when it is not given up: once, after the reopen.
    if (c.unit == &VQ2_DMESSAGES::msgLogUnit) {
      EXPECT_EQ(text.find(kRule), text.rfind(kRule)) << text;
      EXPECT_NE(text.find(kRule), std::string::npos) << text;
    }
  }
}

// A unit given up drops only its own unwritten output: another unit's lines on the same file
// are kept.
TEST(SharedFiles, GivingUpALogKeepsOtherUnitsOutput) {
  TempDir dir;
  const std::string log = dir.file("run.log");
  echoScreen = false;
  int32_t mine = 0;
  int32_t other = 0;
  OPENFREE(mine, "A ", log, 1);
  OPENFREE(other, "A ", log, 1);
  platform::write_text(other, "kept line");
  platform::write_text(mine, "given up line");
  platform::discard_output(mine);
  CLOSER(mine);
  CLOSER(other);
  EXPECT_EQ(TempDir::read(log), "kept line\n");
}

// ---- The host's exit-time code ------------------------------------------------------------

TEST(SharedFiles, ExitTimeCodeOfTheHostIsServed) {
  TempDir dir;
  const std::string log = dir.file("run.log");
  static std::string g_log;
  g_log = log;
  const auto r = run_child([] {
    quiet();
    skipCloseOnExit = true;
    int32_t unit = 0;
    OPENFREE(unit, "A ", g_log, 1);
    messages::DMESSAGECLEAR();
    DMESSAGES.msgLogUnit = unit;
    // A handler of the host, registered after the library was loaded: it runs while the
    // process ends, before the library's own close.
    std::atexit([] {
      messages::set_line(1, "CHECK 0009 - closing from the host's exit handler");
      const int32_t zero = 0;
      ::DMESSAGE(&zero);
      char text[8];
      std::memset(text, 'x', sizeof text);
      const int32_t n = 42;
      ::AINTEGER(text, sizeof text, &n);
      std::printf("[%.8s]\n", text);
    });
    EXITS();
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("[42      ]\n"), std::string::npos) << r.out;
  EXPECT_NE(TempDir::read(log).find("CHECK 0009 - closing from the host's exit handler\n"),
            std::string::npos)
      << TempDir::read(log);
}

// A routine that ends the run, called by exit-time code, writes its text and what the units
// hold, cuts what a close would cut, and ends the process at once: exit does not run again.
TEST(SharedFiles, EndingTheRunAgainFromExitTimeCodeEndsAtOnce) {
  TempDir dir;
  static std::string g_file;
  g_file = dir.write("rows.txt", old_lines());
  const auto r = run_child([] {
    quiet();
    skipCloseOnExit = true;
    int32_t unit = 0;
    OPENFREE(unit, "S ", g_file, 1);
    static int32_t rows;
    rows = unit;
    std::atexit([] {
      platform::write_text(rows, "row from the exit handler");
      const std::string line = padded("n = x", 40);
      text::EXTRACTINTEGER(line, line, "n", 1, 0);  // no number: ends the run
      std::printf("not reached\n");
    });
    EXITS();
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("not reached"), std::string::npos);
  EXPECT_NE(r.out.find("ERROR 0010"), std::string::npos) << r.out;
  // Written and cut: no tail of the older lines is left after it.
  EXPECT_EQ(TempDir::read(g_file), "row from the exit handler\n");
}

// ---- A forked worker leaves the parent's files alone ------------------------------------

// A worker made by fork now (a process pool makes its workers early) that runs body only when
// let go, later: what it writes to the console is its result.
class Worker {
 public:
  explicit Worker(const std::function<void()>& body) {
    int go[2];
    int out[2];
    if (::pipe(go) != 0 || ::pipe(out) != 0) std::abort();
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      ::close(out[0]);
      char c = 0;
      (void)!::read(go[0], &c, 1);
      ::dup2(out[1], 1);
      body();
      std::exit(0);
    }
    ::close(go[0]);
    ::close(out[1]);
    go_ = go[1];
    out_ = out[0];
  }
  // Lets the worker go and waits for its end.
  test::ChildResult run() {
    (void)!::write(go_, "g", 1);
    ::close(go_);
    test::ChildResult r;
    char buf[4096];
    for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) r.out.append(buf, n);
    ::close(out_);
    int ws = 0;
    ::waitpid(pid_, &ws, 0);
    r.exited = WIFEXITED(ws);
    r.status = r.exited ? WEXITSTATUS(ws) : -1;
    return r;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  int out_ = -1;
};

TEST(SharedFiles, AForkedWorkerThatEndsItsRunLeavesTheParentsFilesAlone) {
  TempDir dir;
  const std::string rows = dir.write("rows.txt", old_lines());
  const std::string log = dir.file("run.log");
  echoScreen = false;
  echoLog = false;
  int32_t rowUnit = 0;
  int32_t logUnitHere = 0;
  OPENFREE(rowUnit, "S ", rows, 1);
  OPENFREE(logUnitHere, "A ", log, 1);
  messages::DMESSAGECLEAR();
  DMESSAGES.msgLogUnit = logUnitHere;
  platform::write_text(rowUnit, "row 1");
  platform::flush_unit(rowUnit);
  message("WARNING 0001 - parent before");
  platform::write_text(rowUnit, "row 2");  // in the parent's buffer when the worker is made

  Worker worker([] {
    promptOnExit = false;
    const std::string line = padded("n = x", 40);
    text::EXTRACTINTEGER(line, line, "n", 1, 0);  // no number: the worker's run ends
  });
  platform::write_text(rowUnit, "row 3");
  platform::flush_unit(rowUnit);
  message("WARNING 0002 - parent meanwhile");
  const test::ChildResult r = worker.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR 0010"), std::string::npos) << r.out;

  platform::write_text(rowUnit, "row 4");
  message("WARNING 0003 - parent after");
  CLOSER(rowUnit);
  CLOSER(logUnitHere);
  EXPECT_EQ(TempDir::read(rows), "row 1\nrow 2\nrow 3\nrow 4\n");
  const std::string text = TempDir::read(log);
  EXPECT_EQ(text.find("ERROR 0010"), std::string::npos) << text;
  const auto before = text.find("WARNING 0001 - parent before\n");
  const auto meanwhile = text.find("WARNING 0002 - parent meanwhile\n");
  const auto after = text.find("WARNING 0003 - parent after\n");
  EXPECT_NE(before, std::string::npos);
  EXPECT_NE(after, std::string::npos);
  EXPECT_LT(before, meanwhile);
  EXPECT_LT(meanwhile, after);
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace vq2::files
