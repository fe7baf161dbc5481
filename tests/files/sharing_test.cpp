// Files shared between units, programs and runs, used as a host uses them over a long run:
// several units on one file, a second program on the same files, a log kept across runs, the
// host's exit-time code, forked workers. Whatever happens, a user's file keeps what was
// written to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/exits.h"
#include "files/units.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/process_end.h"
#include "platform/unit_service.h"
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

// Limits the size of the files this process writes, as a disk that fills up does: a write
// beyond it lands up to the limit, the next fails with "File too large".
void limit_file_size(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// How often the text occurs in s.
std::size_t occurrences(const std::string& s, const std::string& text) {
  std::size_t n = 0;
  for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

std::string rules(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kRule;
  return s;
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

// The close of a unit that wrote keeps what the units open alongside it wrote, appended output
// included, and what other programs added meanwhile; a writer closed before it was opened does
// not count.
TEST(SharedFiles, TheCutKeepsWhatWasWrittenWhileTheUnitWasOpen) {
  TempDir dir;
  const std::string old(1000, 'o');
  const std::string appended = std::string(99, 'a') + "\n";
  const std::string ten = "123456789\n";
  const std::string nine_hundred = [] {
    std::string s;
    for (int i = 0; i < 9; ++i) s += std::string(99, 'w') + "\n";
    return s;
  }();
  struct Case {
    const char* what;
    std::function<void(const std::string& name)> run;
    std::string expected;
  };
  const auto append_100 = [&](const std::string& name) {
    int32_t a = 0;
    OPENFREE(a, "A ", name, 1);
    platform::write_text(a, appended.substr(0, 99));
    CLOSER(a);
  };
  const Case cases[] = {
      {"an append unit of this program opens, appends and closes; then the S unit writes",
       [&](const std::string& name) {
         int32_t s = 0;
         OPENFREE(s, "S ", name, 1);
         append_100(name);
         messages::DLINE(s);
         CLOSER(s);
       },
       kRule + old.substr(kRule.size()) + appended},
      {"the S unit writes first, then the append unit",
       [&](const std::string& name) {
         int32_t s = 0;
         OPENFREE(s, "S ", name, 1);
         messages::DLINE(s);
         append_100(name);
         CLOSER(s);
       },
       kRule + old.substr(kRule.size()) + appended},
      {"two S units: the one open alongside keeps the other's end",
       [&](const std::string& name) {
         int32_t one = 0;
         int32_t two = 0;
         OPENFREE(one, "S ", name, 1);
         platform::write_text(one, nine_hundred.substr(0, 899));
         OPENFREE(two, "S ", name, 1);
         platform::write_text(two, ten.substr(0, 9));
         CLOSER(one);
         CLOSER(two);
       },
       ten + nine_hundred.substr(ten.size())},
  };
  for (const Case& c : cases) {
    const std::string name = dir.write("rows.txt", old);
    const auto r = run_child([&] {
      quiet();
      c.run(name);
    });
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(TempDir::read(name), c.expected) << c.what;
  }
}

// Two other programs append to a file while an "S " unit rewrites its first rows: the close
// of that unit cuts nothing away.
TEST(SharedFiles, TheCutKeepsWhatOtherProgramsAppended) {
  TempDir dir;
  std::string old;
  for (int i = 1; i <= 50; ++i) old += "old line " + std::to_string(i) + " of fifty\n";
  const std::string name = dir.write("shared.txt", old);
  quiet();
  int32_t unit = 0;
  OPENFREE(unit, "S ", name, 1);
  std::string rows;
  for (int i = 1; i <= 3; ++i) {
    platform::write_text(unit, "row " + std::to_string(i));
    rows += "row " + std::to_string(i) + "\n";
  }
  platform::flush_unit(unit);
  std::string added;
  for (const char* program : {"first", "second"}) {
    for (int i = 1; i <= 200; ++i)
      added += std::string(program) + " program line " + std::to_string(i) + "\n";
    const auto r = run_child([&] {
      quiet();
      int32_t a = 0;
      OPENFREE(a, "A ", name, 1);
      for (int i = 1; i <= 200; ++i)
        platform::write_text(a, std::string(program) + " program line " + std::to_string(i));
      CLOSER(a);
    });
    EXPECT_EQ(r.status, 0) << program;
  }
  CLOSER(unit);
  EXPECT_EQ(TempDir::read(name), rows + old.substr(rows.size()) + added);
}

// ---- A write that lands in part ------------------------------------------------------------

// What landed stays and the rest is written once, before any later output; the write that
// landed in part is reported at once, once, naming the file.
TEST(SharedFiles, AWriteThatLandsInPartIsWrittenOnceAndReported) {
  TempDir dir;
  const std::string old = std::string(999, 'x') + "\n";
  const std::string log = dir.write("run.log", old);
  const auto r = run_child([&] {
    quiet();
    int32_t unit = 0;
    OPENFREE(unit, "A ", log, 1);
    limit_file_size(old.size());  // full: the lines wait in the unit's file
    for (int i = 0; i < 800; ++i) ::DLINE(&unit);
    limit_file_size(old.size() + 30000);  // room for part of them
    ::DLINE(&unit);
    limit_file_size(RLIM_INFINITY);
    CLOSER(unit);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(TempDir::read(log), old + rules(801));
  const std::string report = "Unable to write file \"" + log + "\" on unit 10: File too large\n";
  EXPECT_EQ(occurrences(r.out, report), 1u) << r.out;
  EXPECT_EQ(occurrences(r.out, "Unable to"), 1u) << r.out;

  // Through the unit service: one line longer than the buffer after a 50,000-byte file.
  const std::string start(50000, 's');
  const std::string big = dir.write("big.txt", start);
  const std::string line(70000, 'L');
  const auto u = run_child([&] {
    platform::OpenOptions o;
    o.access = platform::FileAccess::Append;
    platform::open_unit_or_end(20, big, o);
    limit_file_size(start.size());
    std::printf("%d|", platform::write_text(20, line) == EFBIG);
    limit_file_size(start.size() + 20000);
    std::printf("%d|", platform::flush_unit(20) == EFBIG);
    limit_file_size(RLIM_INFINITY);
    std::printf("%d\n", platform::close_unit(20) == platform::kOk);
  });
  EXPECT_EQ(u.out, "1|Unable to write file \"" + big + "\" on unit 20: File too large\n1|1\n");
  EXPECT_EQ(TempDir::read(big), start + line + "\n");
}

// A program whose disk fills in the middle of a line: another program's line, appended while
// the rest waits, joins the part that landed (appending programs take no lock), and the rest
// follows on its own line. The write that landed in part is reported once.
TEST(SharedFiles, AnotherProgramsLineJoinsALineThatLandedInPart) {
  TempDir dir;
  const std::string name = dir.write("shared.log", "");
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // The second program appends its line once the first one's disk is full. Each end of a pipe
  // stays open only where it is used, so that neither program waits for one that has ended.
  std::fflush(nullptr);
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    if (::read(ready[0], &c, 1) == 1) append_elsewhere(name, "P2 line\n");
    (void)!::write(go[1], "g", 1);
    ::_exit(0);
  }
  ::close(ready[0]);
  ::close(go[1]);
  const auto r = run_child([&] {
    quiet();
    int32_t unit = 0;
    OPENFREE(unit, "A ", name, 1);
    limit_file_size(10 * kRule.size() + 40);  // full in the middle of the 11th line
    for (int i = 0; i < 60; ++i) ::DLINE(&unit);
    (void)!::write(ready[1], "r", 1);
    char c = 0;
    (void)!::read(go[0], &c, 1);
    limit_file_size(RLIM_INFINITY);  // space comes back
    CLOSER(unit);
  });
  ::close(ready[1]);
  ::close(go[0]);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(TempDir::read(name),
            rules(10) + kRule.substr(0, 40) + "P2 line\n" + kRule.substr(40) + rules(49));
  EXPECT_EQ(
      occurrences(r.out, "Unable to write file \"" + name + "\" on unit 10: File too large\n"), 1u)
      << r.out;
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
    // The run goes on to its end; the output given up makes its status 1.
    EXPECT_EQ(r.status, 1);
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
  // The output lost on purpose is recorded: at the end it would make the status 1.
  EXPECT_TRUE(platform::output_lost());
  platform::detail::forget_lost_output();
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

// ---- Children and the parent's locks ---------------------------------------------------------

// A child made without the library's fork handlers keeps copies of the parent's descriptors
// for a while: the parent's close gives the lock back all the same, so that the parent can
// open the file again.
TEST(SharedFiles, AChildsCopyOfADescriptorKeepsNoLock) {
  TempDir dir;
  const std::string out = dir.file("out.txt");
  const auto r = run_child([&] {
    quiet();
    int32_t unit = 0;
    OPENFREE(unit, "O ", out, 1);
    platform::write_text(unit, "first");
    int release[2];
    if (::pipe(release) != 0) std::abort();
    const long child = ::syscall(SYS_fork);  // runs no fork handler
    if (child == 0) {
      ::close(1);  // the test reads the parent's output to its end
      ::alarm(30);
      char c = 0;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    CLOSER(unit);
    OPENFREE(unit, "O ", out, 1);
    std::printf("opened on %d\n", unit);
    platform::write_text(unit, "second");
    CLOSER(unit);
    (void)!::write(release[1], "r", 1);
    ::waitpid(static_cast<pid_t>(child), nullptr, 0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "opened on 10\n") << r.out;
  EXPECT_EQ(TempDir::read(out), "second\n");
}

// Output lost for good makes the status of the process that lost it 1, and no other's: a child
// made by fork afterwards starts with no loss recorded and ends with its own status.
TEST(SharedFiles, AForkedChildStartsWithNoLossRecorded) {
  const auto r = run_child([] {
    quiet();
    int32_t unit = 0;
    OPENFREE(unit, "O ", "/dev/full", 1);
    platform::write_text(unit, "lost");
    CLOSER(unit);  // cannot write it: lost
    const pid_t child = ::fork();
    if (child == 0) std::exit(0);  // through exit: the library's end runs in the child too
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("child %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "child 0\n");
}

// A host may fork from another thread while the library works on one, and the fork never waits
// for the library: every child finds the descriptors of its own thread open and at most one of
// the library's unit files, the one opened or closed at the instant of the fork, which closes
// when the child runs another program.
TEST(SharedFiles, AForkFromAnotherThreadLeavesTheChildAtMostOneUnitFile) {
  TempDir dir;
  const std::string prefix = dir.path().string() + "/";
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  int forks = 0;
  std::thread forker([&] {
    while (!done.load() || forks < 200) {
      int own[2];
      if (::pipe(own) != 0) std::abort();
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Only calls that are safe in the child of a threaded process.
        int bad = ::fcntl(own[0], F_GETFD) < 0 || ::fcntl(own[1], F_GETFD) < 0 ? 1 : 0;
        char link[64];
        char target[4096];
        int unitFiles = 0;
        for (int fd = 0; fd < 1024 && bad == 0; ++fd) {
          const int flags = ::fcntl(fd, F_GETFD);
          if (flags < 0) continue;
          std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
          const ssize_t n = ::readlink(link, target, sizeof target);
          if (n > 0 && static_cast<std::size_t>(n) >= prefix.size() &&
              std::memcmp(target, prefix.data(), prefix.size()) == 0) {
            if (++unitFiles > 1) bad = 2;
            if ((flags & FD_CLOEXEC) == 0) bad = 3;
          }
        }
        ::_exit(bad);
      }
      ::close(own[0]);
      ::close(own[1]);
      int status = 0;
      if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0)
        ++failures;
      ++forks;
    }
  });
  quiet();
  for (int i = 0; i < 3000; ++i) {
    int32_t out = 0;
    int32_t log = 0;
    OPENFREE(out, "O ", dir.file("out" + std::to_string(i % 7) + ".txt"), 1);
    OPENFREE(log, "A ", dir.file("run.log"), 1);
    ::DLINE(&out);
    ::DLINE(&log);
    CLOSER(out);
    CLOSER(log);
  }
  done = true;
  forker.join();
  EXPECT_GE(forks, 200);
  EXPECT_EQ(failures.load(), 0) << "of " << forks << " children";
  EXPECT_EQ(TempDir::read(dir.file("run.log")), rules(3000));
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
