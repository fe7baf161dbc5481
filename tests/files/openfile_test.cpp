// The general open routine: notes, name prompt, drive letters, the already-open question,
// the output retry dialogue with folder creation, names found by their letter case, many
// files at once, the standard output, and copy mode.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "boxes.h"
#include "files/units.h"
#include "platform/fields.h"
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

// OPENFILE as OPENFREE calls it: a name text of 1000, description blank, mode 0.
std::string open_file(int32_t& unit, std::string_view name, std::string_view kind,
                      std::string_view description = "  ") {
  std::string text = padded(name, kNameLength);
  OPENFILE(unit, MutableText(text), 0, kind, description, 0, logUnit);
  return std::string(trimmed(text));
}

std::string trying(std::string_view kind, std::string_view name) {
  return "\nTrying to open (" + std::string(kind) + ") file " + std::string(name) + "...";
}

std::string ok(int unit) { return "OK.  File Unit:" + platform::format_i(unit, 4) + "\n"; }

// Writes a file below the folder, making its parent folders.
std::string write(const TempDir& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(fs::path(dir.file(name)).parent_path());
  return dir.write(name, bytes);
}

// A file that exists and cannot be opened for writing: the running test program itself (the
// system refuses to write to a program while it runs).
std::string busy_file() { return fs::read_symlink("/proc/self/exe").string(); }

// What EXITS prints: the closing of the GIS layers (none open here), then its prompt.
const std::string kGisClose = "\nClosing any unclosed GIS layers...\n\n";
const std::string kClosePrompt = "\nPress Enter to Close\n";
const std::string kExitPrompt = kGisClose + kClosePrompt;

TEST(OpenFile, InputNoteIsOneLine) {
  TempDir dir;
  const std::string data = dir.write("data.csv", "1\n");
  const auto r = run_child([&] {
    int32_t unit = 15;
    open_file(unit, data, "I ");
    if (unit != 15 || !platform::unit_is_open(15)) std::exit(3);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, trying("I", data) + ok(15));
}

// Only the first two characters of a kind count, in the note as in the open.
TEST(OpenFile, TheNoteShowsTheTwoCharactersOfTheKindThatCount) {
  TempDir dir;
  const std::string out = dir.file("out.txt");
  const auto r = run_child([&] {
    int32_t unit = 16;
    open_file(unit, out, "O Q");
    if (platform::unit_options(16)->status != platform::FileStatus::Replace) std::exit(3);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, trying("O", out) + ok(16));
}

TEST(OpenFile, MissingInputAsksForTheName) {
  TempDir dir;
  fs::current_path(dir.path());
  const std::string data = dir.write("data.csv", "1\n");
  const std::string check = "\nCHECK 0008 - \"x.csv\" cannot be found or opened.\n";
  const std::string prompt = "\nCheck file exists and press enter or enter another file name: ";
  const std::string again = "\nNo file name entered.  Trying file again...\n";

  // A blank reply tries the same name again; the end of the input ends the run.
  const auto blank = run_child(
      [] {
        int32_t unit = 15;
        open_file(unit, "x.csv", "I ");
      },
      "   \n");
  EXPECT_EQ(blank.status, 1);
  EXPECT_EQ(blank.out, trying("I", "x.csv") + check + prompt + again + trying("I", "x.csv") +
                           check + prompt + std::string(kExitPrompt));

  // Another name is taken without its leading blanks; with a description the prompt names it.
  const auto other = run_child(
      [&] {
        int32_t unit = 15;
        const std::string used = open_file(unit, "x.csv", "I ", "input");
        platform::console::write("[" + used + "]");
      },
      "  " + data + "\n");
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.out, trying("I", "x.csv") + check + "What is the input file name? " +
                           trying("I", data) + ok(15) + "[" + data + "]\n");

  // The CHECK line also goes to the log, whatever the echo switches say.
  const std::string logPath = dir.file("run.log");
  run_child([&] {
    echoScreen = echoLog = false;
    int32_t log = 0;
    OPENFREE(log, "O ", logPath, 1);
    logUnit = log;
    int32_t unit = 15;
    open_file(unit, "x.csv", "I ", "input");
  });
  EXPECT_EQ(test::TempDir::read(logPath), check);
}

TEST(OpenFile, MissingInputInWindowMode) {
  TempDir dir;
  fs::current_path(dir.path());
  const auto r = run_child([] {
    windowMode = true;
    programName() = "Tool";
    simulationName() = "run1";
    script_boxes({BoxAnswer::Retry, BoxAnswer::Cancel, BoxAnswer::Ok});
    int32_t unit = 15;
    open_file(unit, "x.csv", "I ");
  });
  const std::string check = "\nCHECK 0008 - \"x.csv\" cannot be found or opened.\n";
  const std::string box =
      "BOX[Tool run1|RetryCancel|exclamation] Tool FILE and/or path\\rx.csv\\rdoes not exist.";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, trying("I", "x.csv") + check + box + " -> Retry\n" + trying("I", "x.csv") +
                       check + box + " -> Cancel\n" + kGisClose +
                       "BOX[Tool|OK|error] Premature Exit of Tool Simulation run1\\r\\rPress OK "
                       "to Close Simulation Window -> Ok\n");
}

TEST(OpenFile, BlankNameIsAskedForFirst) {
  TempDir dir;
  const std::string out = dir.file("out.txt");
  const auto r = run_child(
      [&] {
        fs::current_path(dir.path());
        int32_t unit = 15;
        std::string name(20, ' ');  // a caller's text shorter than the full path typed first
        OPENFILE(unit, MutableText(name), 0, "O ", "result", 0, 0);
        platform::console::write("[" + name + "]");
      },
      "\n" + out + "\nout.txt\n");
  EXPECT_EQ(r.status, 0);
  // A blank reply to an output prompt asks again instead of opening a blank name; so does a
  // name that the caller's text cannot hold.
  const std::string prompt = "What is the result file name? ";
  EXPECT_EQ(r.out, prompt + "\nNo file name entered.  Trying file again...\n" + prompt +
                       "\nFile name too long (at most 20 characters).  Please enter a shorter "
                       "file name.\n" +
                       prompt + trying("O", "out.txt") + ok(15) + "[out.txt             ]\n");
  EXPECT_TRUE(fs::exists(out));
}

TEST(OpenFile, TypedNamesThatDoNotFitAreAskedForAgain) {
  TempDir dir;
  fs::current_path(dir.path());
  // The reply is read in 80 characters: a longer one is not cut but refused, like one that
  // does not fit the caller's text; the end of the input ends the run.
  const std::string long_reply = std::string(81, 'n') + "\n";
  const auto r = run_child(
      [] {
        int32_t unit = 15;
        open_file(unit, "x.csv", "I ");
      },
      "  " + long_reply);
  const std::string prompt = "\nCheck file exists and press enter or enter another file name: ";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, trying("I", "x.csv") + "\nCHECK 0008 - \"x.csv\" cannot be found or opened.\n" +
                       prompt +
                       "\nFile name too long (at most 80 characters).  Please enter a shorter "
                       "file name.\n" +
                       prompt + kExitPrompt);
}

// A name longer than the 1000 characters the open routine works with, whose cut form names a
// file that could be opened: every way in ends the run before anything is opened.
TEST(OpenFile, NamesLongerThanTheWorkLengthEndTheRun) {
  TempDir dir;
  std::string folder = dir.path().string();
  for (int k = 0; k < 4; ++k) folder += "/" + std::string(240, 'd');
  fs::create_directories(folder);
  const std::string name = folder + "/" + std::string(60, 'f') + ".txt";
  ASSERT_GT(name.size(), kNameLength);
  ASSERT_LT(name.size() - 64, kNameLength);  // the cut lands in the file's own name
  struct Case {
    const char* what;
    std::function<void()> body;
    std::string out;
  };
  const Case cases[] = {
      {"OPENFREE",
       [&] {
         int32_t u = 0;
         OPENFREE(u, "O ", name, 1);
       },
       "File name too long - OPENFREE\n"},
      {"OPENAS",
       [&] {
         int32_t u = 0;
         OPENAS(3, u, "  " + name, "O ", "x", 0);
       },
       "File name too long - OPENAS\n"},
      {"OPENFILE",
       [&] {
         int32_t u = 15;
         std::string text = padded(name, 1500);  // a caller's text that holds it
         OPENFILE(u, MutableText(text), 0, "O ", "x", 0, 0);
       },
       "File name too long - OPENFILE\n"},
      // Copy mode moves an output into the mirror: a caller's text that cannot hold the
      // mirror path would receive it cut.
      {"OPENFILE mirror",
       [&] {
         copyInputs = true;
         copyRoot() = dir.file(std::string(60, 'm'));
         int32_t u = 15;
         std::string text = padded("r.csv", 40);
         OPENFILE(u, MutableText(text), 0, "O ", "x", 0, 0);
       },
       "File name too long - OPENFILE\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto r = run_child([&] {
      echoScreen = false;
      c.body();
    });
    EXPECT_TRUE(r.exited) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_TRUE(fs::is_empty(folder)) << c.what;
    EXPECT_FALSE(fs::exists(dir.file(std::string(60, 'm')))) << c.what;
  }
}

TEST(OpenFile, DriveLetters) {
  TempDir dir;
  const std::string p = dir.path().string();
  dir.write("in.txt", "x\n");
  echoScreen = false;
  inputDrive() = "D";
  outputDrive() = "E";
  struct Case {
    std::string name, kind, used;
  };
  const Case cases[] = {
      {"C:" + p + "/in.txt", "I ", "D:" + p + "/in.txt"},
      {"C:" + p + "/out.txt", "O ", "E:" + p + "/out.txt"},
      {"C:" + p + "/run.LOG", "O ", "C:" + p + "/run.LOG"},  // never a drive letter
      {"C:" + p + "/a.xf4", "O ", "D:" + p + "/a.xf4"},      // input drive for .xf files
      {p + "/plain.txt", "O ", p + "/plain.txt"},            // no drive to change
      {"C:" + p + "//b.txt", "O ", "E:" + p + "/b.txt"},     // the path is cleaned first
  };
  int32_t unit = 20;
  for (const Case& c : cases) {
    EXPECT_EQ(open_file(unit, c.name, c.kind), c.used) << c.name;
    EXPECT_TRUE(platform::unit_is_open(unit));
    platform::close_unit(unit);
  }
  // A blank drive letter changes nothing.
  outputDrive().clear();
  EXPECT_EQ(open_file(unit, "C:" + p + "/out.txt", "O "), "C:" + p + "/out.txt");
}

TEST(OpenFile, UnrecognisedKindOpensNothing) {
  TempDir dir;
  const std::string name = dir.file("a.txt");
  const auto r = run_child([&] {
    int32_t unit = 15;
    open_file(unit, name, "ZZ");
    if (unit != 15 || platform::unit_is_open(15) || fs::exists(name)) std::exit(3);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, trying("ZZ", name) + "  Unrecognised file type ZZ file " + name +
                       std::string(80 - name.size(), ' ') + "\n");
}

TEST(OpenFile, AnOpenOutputIsOfferedForClosing) {
  TempDir dir;
  const std::string a = dir.file("a.txt");
  const std::string b = dir.file("b.txt");
  auto first = [&] {
    echoScreen = false;
    int32_t unit = 20;
    OPENFREE(unit, "O ", a, 1);  // dynamic slot on unit 10
    platform::write_text(unit, "first");
    echoScreen = true;
  };
  const std::string question = "\n" + a + " is already open, close it? ";

  const auto yes = run_child(
      [&] {
        first();
        int32_t unit = 21;
        open_file(unit, a, "O ");
        // The slot of the closed unit stays in use: its holder still has its number.
        int32_t next = 0;
        echoScreen = false;
        OPENFREE(next, "O ", b, 1);
        if (platform::unit_is_open(10) || next != 11) std::exit(3);
      },
      "y\n");
  EXPECT_EQ(yes.status, 0);
  EXPECT_EQ(yes.out, trying("O", a) + question + ok(21));

  const auto no = run_child(
      [&] {
        first();
        int32_t unit = 21;
        platform::console::write("[" + open_file(unit, a, "O ") + "]");
      },
      "n\n" + b + "\n");
  EXPECT_EQ(no.status, 0);
  EXPECT_EQ(no.out, trying("O", a) + question +
                        "\nCheck file exists and press enter or enter another file name: " +
                        trying("O", b) + ok(21) + "[" + b + "]\n");

  const auto eof = run_child([&] {
    first();
    int32_t unit = 21;
    open_file(unit, a, "O ");
  });
  EXPECT_EQ(eof.status, 1);
  EXPECT_EQ(eof.out, trying("O", a) + question + std::string(kExitPrompt));

  // Kinds beginning with A or S, and input kinds, are never asked about.
  const auto shared = run_child([&] {
    first();
    int32_t unit = 21;
    open_file(unit, a, "A ");
    int32_t s = 22;
    open_file(s, a, "S ");
    int32_t i = 23;
    open_file(i, a, "I ");
  });
  EXPECT_EQ(shared.status, 0);
  EXPECT_EQ(shared.out,
            trying("A", a) + ok(21) + trying("S", a) + ok(22) + trying("I", a) + ok(23));

  const std::string box =
      "BOX[Tool run1|YesNo|question] Tool file \\r" + a + "\\ris already open.  Close it?";
  const auto window = run_child([&] {
    first();
    windowMode = true;
    programName() = "Tool";
    simulationName() = "run1";
    promptOnExit = false;
    script_boxes({BoxAnswer::Yes, BoxAnswer::No});
    int32_t unit = 21;
    open_file(unit, a, "O ");
    int32_t again = 22;
    open_file(again, a, "O ");
  });
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.out, trying("O", a) + box + " -> Yes\n" + ok(21) + trying("O", a) + box +
                            " -> No\n" + kGisClose + "\nPROCESS EXITING WITHOUT PROMPT\n\n");
}

TEST(OpenFile, AFileThatCannotBeClosedEndsTheRun) {
  // Buffered binary output to a device that takes no data fails when the unit is closed.
  const auto r = run_child(
      [] {
        echoScreen = false;
        platform::OpenOptions binary;
        binary.form = platform::FileForm::Binary;
        ASSERT_EQ(platform::open_unit(20, "/dev/full", binary), 0);
        platform::write_number<int32_t>(20, 1);
        echoScreen = true;
        int32_t unit = 21;
        open_file(unit, "/dev/full", "O ");
      },
      "y\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, trying("O", "/dev/full") +
                       "\n/dev/full is already open, close it?   Unable to close file.\n");
}

TEST(OpenFile, AppendToAnExistingFileThatCannotBeOpened) {
  const std::string folder = busy_file();
  const auto r = run_child([&] {
    int32_t unit = 15;
    open_file(unit, folder, "A ");
    if (unit != 0) std::exit(3);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, trying("A", folder) + "FAILED.  No File Unit allocated.\n");
}

const std::string kConsoleRetry =
    "Can't Open\n\n Can't open: {}\n\n Another application or user maybe using it,\n"
    "    or the file's folder does not exist.\n If so, close the file or create file path.\n"
    "\nPress Enter to Continue\n";

std::string console_retry(const std::string& name) {
  std::string s = kConsoleRetry;
  s.replace(s.find("{}"), 2, name);
  return s;
}

TEST(OpenFile, OutputRetryOnTheConsole) {
  TempDir dir;
  const std::string out = dir.file("missing/out.txt");
  // "A " on a missing file goes through the retry dialogue as every output kind does.
  for (const char* kind : {"O ", "A "}) {
    const auto r = run_child(
        [&] {
          int32_t unit = 15;
          open_file(unit, out, kind);
        },
        "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, trying(trimmed(kind), out) + console_retry(out) + console_retry(out) +
                         std::string(kExitPrompt));
  }
}

TEST(OpenFile, WindowModeCreatesAMissingFolder) {
  TempDir dir;
  const std::string out = dir.file("a/b/out.txt");
  const auto r = run_child([&] {
    windowMode = true;
    script_boxes({});
    int32_t unit = 15;
    open_file(unit, out, "O ");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, trying("O", out) + "Can't Open\n" + ok(15));
  EXPECT_TRUE(fs::exists(out));
}

TEST(OpenFile, WindowModeAsksBeforeCreatingAFolder) {
  TempDir dir;
  const std::string out = dir.file("a/b/out.txt");
  const std::string folder = dir.file("a/b/");
  const std::string ask = "BOX[Tool run1|YesNoCancel|exclamation] " + folder +
                          "\\r\\rAbove folder does not exist!  Create?\\r\\rEither create the "
                          "folder yourself and press No,\\ror press Yes to have the folder "
                          "created for you.";
  const std::string confirm =
      "BOX[Tool run1|YesNo|question] Create folder below?\\r\\r" + folder + "\\r";
  auto run = [&](std::vector<BoxAnswer> answers) {
    return run_child([&] {
      windowMode = true;
      autoCreateFolders = false;
      programName() = "Tool";
      simulationName() = "run1";
      script_boxes(answers);
      int32_t unit = 15;
      open_file(unit, out, "O ");
    });
  };
  const auto yes = run({BoxAnswer::Yes, BoxAnswer::Yes});
  EXPECT_EQ(yes.status, 0);
  EXPECT_EQ(yes.out,
            trying("O", out) + "Can't Open\n" + ask + " -> Yes\n" + confirm + " -> Yes\n" + ok(15));
  EXPECT_TRUE(fs::exists(out));
  fs::remove_all(dir.file("a"));

  // No in the first box tries again; No in the second asks the first again; Cancel ends the
  // run at once.
  const auto cancel = run({BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel});
  EXPECT_EQ(cancel.status, 1);
  EXPECT_EQ(cancel.out, trying("O", out) + "Can't Open\n" + ask + " -> No\nCan't Open\n" + ask +
                            " -> Yes\n" + confirm + " -> No\n" + ask + " -> Cancel\n");
  EXPECT_FALSE(fs::exists(dir.file("a")));
}

TEST(OpenFile, WindowModeLockedFile) {
  TempDir dir;
  const std::string locked = busy_file();
  const std::string box = "BOX[Tool run1|RetryCancel|exclamation] " + locked +
                          "\\r\\rAbove file is locked by another application.\\r\\rClose the file "
                          "in the other application and press Retry.";
  const auto r = run_child([&] {
    windowMode = true;
    programName() = "Tool";
    simulationName() = "run1";
    script_boxes({BoxAnswer::Retry, BoxAnswer::Cancel});
    int32_t unit = 15;
    open_file(unit, locked, "O ");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, trying("O", locked) + "Can't Open\n" + box + " -> Retry\nCan't Open\n" + box +
                       " -> Cancel\n");

  // A missing file whose folder was created and that still cannot be opened ("DX" needs an
  // existing file) is not retried without the user: the lock box follows.
  const std::string missing = dir.file("new/r.dat");
  const auto dx = run_child([&] {
    windowMode = true;
    script_boxes({BoxAnswer::Cancel});
    int32_t unit = 15;
    open_file(unit, missing, "DX");
  });
  EXPECT_EQ(dx.status, 1);
  EXPECT_EQ(dx.out, trying("DX", missing) +
                        "Can't Open\nCan't Open\nBOX[ |RetryCancel|exclamation] " + missing +
                        "\\r\\rAbove file is locked by another application.\\r\\rClose the file "
                        "in the other application and press Retry. -> Cancel\n");
}

TEST(OpenFile, FolderThatCannotBeCreated) {
  TempDir dir;
  dir.write("file.txt", "");
  const std::string out = dir.file("file.txt/sub/out.txt");
  std::string dos = dir.file("file.txt/sub/");
  std::replace(dos.begin(), dos.end(), '/', '\\');
  const std::string box = "BOX[ |RetryCancel|exclamation] Could not create folder:\\r\\r" + dos +
                          "\\r\\rCheck permissions and/or sufficient disk space.";
  const auto r = run_child([&] {
    windowMode = true;
    script_boxes({BoxAnswer::Retry, BoxAnswer::Cancel});
    int32_t unit = 15;
    open_file(unit, out, "O ");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, trying("O", out) + "Can't Open\n" + box + " -> Retry\n" + box + " -> Cancel\n");
}

TEST(OpenFile, UnansweredBoxFallsBackToTheConsole) {
  const std::string locked = busy_file();
  const auto r = run_child([&] {
    windowMode = true;
    script_boxes({});  // every box gets no answer
    int32_t unit = 15;
    open_file(unit, locked, "O ");
  });
  const std::string box = "BOX[ |RetryCancel|exclamation] " + locked +
                          "\\r\\rAbove file is locked by another application.\\r\\rClose the file "
                          "in the other application and press Retry. -> None\n";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, trying("O", locked) + "Can't Open\n" + box + console_retry(locked).substr(11) +
                       kGisClose +
                       "BOX[|OK|error] Premature Exit of  Simulation \\r\\rPress OK to Close "
                       "Simulation Window -> None\n" +
                       kClosePrompt);
}

// ---- Names found only by their letter case -----------------------------------------------------

// An output name found only by its letter case names a new file, created under the name as
// given beside the file whose name differs from it in letter case alone; an input still finds
// that file.
TEST(OpenFile, OutputNamesFoundOnlyByTheirLetterCaseAreNewFiles) {
  TempDir dir;
  const std::string upper = dir.file("LOG.TXT");
  const std::string lower = dir.file("log.txt");
  const auto fresh = [&] {
    dir.write("LOG.TXT", "kept\n");
    fs::remove(lower);
  };
  const std::string_view outputs[] = {"A ", "S ", "O "};
  for (const std::string_view kind : outputs) {
    fresh();
    const auto r = run_child([&] {
      int32_t unit = 15;
      open_file(unit, lower, kind);
      platform::write_text(unit, "new");
    });
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_EQ(r.out, trying(trimmed(kind), lower) + ok(15)) << kind;
    EXPECT_EQ(TempDir::read(lower), "new\n") << kind;
    EXPECT_EQ(TempDir::read(upper), "kept\n") << kind;
  }

  // With LOG.TXT open on a unit: "A " and "S " are never asked about an open file; "O " is,
  // since a unit holds a file whose name differs from log.txt in letter case alone.
  const auto hold_upper = [&] {
    echoScreen = false;
    int32_t unit = 0;
    OPENFREE(unit, "A ", upper, 1);  // dynamic slot on unit 10
    platform::write_text(unit, "held");
    echoScreen = true;
  };
  for (const std::string_view kind : outputs) {
    fresh();
    const auto r = run_child(
        [&] {
          hold_upper();
          int32_t unit = 21;
          open_file(unit, lower, kind);
          platform::write_text(unit, "new");
          if (platform::unit_is_open(10) == (kind == "O ")) std::exit(3);
        },
        "y\n");
    const std::string question =
        kind == "O " ? "\n" + lower + " is already open, close it? " : std::string();
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_EQ(r.out, trying(trimmed(kind), lower) + question + ok(21)) << kind;
    EXPECT_EQ(TempDir::read(lower), "new\n") << kind;
    EXPECT_EQ(TempDir::read(upper), "kept\nheld\n") << kind;
  }

  // Names that must exist find LOG.TXT, open or not: an input named log.txt reads it, a "DX"
  // writes its records there, after the already-open question when a unit holds it.
  for (const bool held : {false, true}) {
    fresh();
    const auto input = run_child([&] {
      if (held) hold_upper();
      int32_t unit = 23;
      open_file(unit, lower, "I ");
      std::string line;
      platform::read_line(unit, line);
      platform::console::write("[" + line + "]");
    });
    EXPECT_EQ(input.status, 0) << held;
    EXPECT_EQ(input.out, trying("I", lower) + ok(23) + "[kept]\n") << held;

    fresh();
    const auto direct = run_child(
        [&] {
          if (held) hold_upper();
          int32_t unit = 24;
          open_file(unit, lower, "DX");
          platform::write_direct(unit, 2, "dx\n", 3);
        },
        "y\n");
    const std::string question = held ? "\n" + lower + " is already open, close it? " : "";
    EXPECT_EQ(direct.status, 0) << held;
    EXPECT_EQ(direct.out, trying("DX", lower) + question + ok(24)) << held;
    // Record 2 of 4 bytes starts at byte 4, over the end of "kept\n" (and of "held\n").
    EXPECT_EQ(TempDir::read(upper), held ? "keptdx\nld\n" : "keptdx\n") << held;
    EXPECT_FALSE(fs::exists(lower)) << held;
  }
}

// What follows from whether an output exists follows its name as written: an append to
// log.txt that cannot be created beside LOG.TXT goes through the retry dialogue (only a file
// that exists as written gives up at once, with unit 0), and in window mode a failed "O " on
// log.txt asks about its folder, where one on LOG.TXT shows the locked-file box.
TEST(OpenFile, AnOutputFoundOnlyByItsLetterCaseFailsAsANewFile) {
  TempDir dir;
  // Another user reaches the folder ro and LOG.TXT in it, and may write neither.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string upper = write(dir, "ro/LOG.TXT", "kept\n");
  const std::string lower = dir.file("ro/log.txt");
  const std::string folder = dir.file("ro");
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(upper, read_only);
  fs::permissions(folder, read_only | exec);
  // File permissions bind the superuser only once it has become another user.
  const auto unprivileged = [] {
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      std::_Exit(77);
    ::prctl(PR_SET_DUMPABLE, 1);  // the leak check at the end of the child needs it
  };
  const auto open_in_child = [&](const std::string& name, std::string_view kind, bool window) {
    return run_child(
        [&] {
          unprivileged();
          if (window) {
            windowMode = true;
            autoCreateFolders = false;
            programName() = "Tool";
            simulationName() = "run1";
            script_boxes({BoxAnswer::Cancel});
          }
          int32_t unit = 15;
          open_file(unit, name, kind);
          platform::console::write("[unit " + std::to_string(unit) + "]");
        },
        "\n");
  };

  const auto as_written = open_in_child(upper, "A ", false);
  if (as_written.exited && as_written.status == 77) GTEST_SKIP() << "cannot become another user";
  EXPECT_EQ(as_written.status, 0);
  EXPECT_EQ(as_written.out, trying("A", upper) + "FAILED.  No File Unit allocated.\n[unit 0]\n");

  const auto by_case = open_in_child(lower, "A ", false);
  EXPECT_EQ(by_case.status, 1);
  EXPECT_EQ(by_case.out, trying("A", lower) + console_retry(lower) + console_retry(lower) +
                             std::string(kExitPrompt));

  const auto locked_window = open_in_child(upper, "O ", true);
  EXPECT_EQ(locked_window.status, 1);
  EXPECT_EQ(locked_window.out,
            trying("O", upper) + "Can't Open\nBOX[Tool run1|RetryCancel|exclamation] " + upper +
                "\\r\\rAbove file is locked by another application.\\r\\rClose the file in the "
                "other application and press Retry. -> Cancel\n");

  const auto folder_window = open_in_child(lower, "O ", true);
  EXPECT_EQ(folder_window.status, 1);
  EXPECT_EQ(folder_window.out,
            trying("O", lower) + "Can't Open\nBOX[Tool run1|YesNoCancel|exclamation] " + folder +
                "/\\r\\rAbove folder does not exist!  Create?\\r\\rEither create the folder "
                "yourself and press No,\\ror press Yes to have the folder created for you. -> "
                "Cancel\n");

  EXPECT_EQ(TempDir::read(upper), "kept\n");
  EXPECT_FALSE(fs::exists(lower));
  fs::permissions(folder, fs::perms::owner_all);  // so that the folder can be removed
}

// ---- Many files, pipes ------------------------------------------------------------------------

// The descriptors open in this process.
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A run with 999 files open at once within 1024 descriptors: a file of any output kind takes
// one descriptor, and a second unit of the same kind on it takes none.
TEST(OpenFile, NineHundredNinetyNineFilesOpenAtOnce) {
  TempDir dir;
  constexpr int kFiles = 999;
  const std::string_view kinds[] = {"O ", "A ", "S ", "DX"};
  const auto record = [](int k) {
    char r[5];
    std::snprintf(r, sizeof r, "%04d", k);
    return std::string(r, 4);
  };
  std::vector<std::string> names;
  for (int k = 0; k < kFiles; ++k) {
    const std::string name = "f" + std::to_string(k) + ".dat";
    if (k % 4 == 1) dir.write(name, "first\n");
    if (k % 4 == 2) dir.write(name, "an older, longer line\n");
    if (k % 4 == 3) dir.write(name, "abcdefgh");
    names.push_back(dir.file(name));
  }
  const auto r = run_child([&] {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur > 1024) {
      limit.rlim_cur = 1024;
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(78);
    }
    const int start = open_descriptors();
    if (start + kFiles + 4 > static_cast<int>(limit.rlim_cur)) std::_Exit(77);
    echoScreen = false;
    std::vector<int32_t> units;
    for (int k = 0; k < kFiles; ++k) {
      int32_t unit = 0;
      OPENFREE(unit, kinds[k % 4], names[k], 1);
      if (unit == 0 || !platform::unit_is_open(unit)) {
        platform::console::write("open " + std::to_string(k) + " failed");
        return;
      }
      units.push_back(unit);
      if (k % 4 == 3)
        platform::write_direct(unit, 1, record(k).data(), 4);
      else
        platform::write_text(unit, "line " + std::to_string(k));
    }
    std::string counts = std::to_string(open_descriptors() - start);
    // A second unit of the same kind on the first file of each kind; "O " replaces its file.
    for (int k = 0; k < 4; ++k) {
      const int rc = platform::open_unit(2000 + k, names[k], *platform::unit_options(units[k]));
      if (rc != platform::kOk) counts += " second " + std::to_string(k) + ": " + std::to_string(rc);
    }
    counts += " " + std::to_string(open_descriptors() - start);
    platform::write_text(2000, "second unit");
    platform::write_text(2001, "second unit");
    for (int32_t unit : units) CLOSER(unit);
    for (int k = 0; k < 4; ++k) platform::close_unit(2000 + k);
    counts += " " + std::to_string(open_descriptors() - start);
    platform::console::write(counts);
  });
  if (r.exited && r.status == 77) GTEST_SKIP() << "fewer than 1024 descriptors allowed";
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out, "999 999 0\n");
  for (int k = 0; k < kFiles; ++k) {
    const std::string line = "line " + std::to_string(k) + "\n";
    const std::string expected[] = {k == 0 ? "second unit\n" : line,
                                    "first\n" + line + (k == 1 ? "second unit\n" : ""), line,
                                    record(k) + "efgh"};
    EXPECT_EQ(TempDir::read(names[k]), expected[k % 4]) << names[k];
  }
}

// "O " on the standard output when it is a pipe: the open note, then the lines, in order.
TEST(OpenFile, AnOutputOnTheStandardOutputPipe) {
  const auto r = run_child([] {
    int32_t unit = 15;
    open_file(unit, "/dev/stdout", "O ");
    platform::console::flush_pending();  // as every exported routine does before it returns
    platform::write_text(unit, "line 1");
    platform::write_text(unit, "line 2");
    const int rewound = platform::rewind_unit(unit);
    platform::write_text(unit, "line 3");
    const int closed = platform::close_unit(unit);
    platform::console::write(std::to_string(rewound) + " " + std::to_string(closed));
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, trying("O", "/dev/stdout") + ok(15) + "line 1\nline 2\nline 3\n" +
                       std::to_string(platform::kWrongUse) + " 0\n");
}

// ---- Copy mode -------------------------------------------------------------------------------

std::string dos_path(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

TEST(OpenFile, CopyModeMirrorsInputsAndRedirectsOutputs) {
  TempDir dir;
  const std::string p = dir.path().string();
  write(dir, "run/in/a.mif", "mif");
  write(dir, "run/in/a.mid", "mid");
  write(dir, "run/in/A.TXT", "txt");
  write(dir, "run/in/b.mif", "other");
  fs::create_directories(dir.file("run/out"));
  echoScreen = false;
  copyInputs = true;
  copyRoot() = p + "/mirror";  // a missing separator is added
  const std::string mirror = p + "/mirror/C Drive" + p + "/run/in/";

  int32_t unit = 15;
  const std::string used = open_file(unit, "C:" + p + "/run/in/a.mif", "I ");
  EXPECT_EQ(used, dos_path("C:" + p + "/run/in/a.mif"));
  EXPECT_EQ(platform::unit_name(unit), "C:" + p + "/run/in/a.mif");  // opened in place
  EXPECT_EQ(test::TempDir::read(mirror + "a.mif"), "mif");
  EXPECT_EQ(test::TempDir::read(mirror + "a.mid"), "mid");
  EXPECT_EQ(test::TempDir::read(mirror + "A.TXT"), "txt");
  EXPECT_FALSE(fs::exists(mirror + "b.mif"));

  // The output goes into the mirror, its extension in lower case.
  int32_t out = 16;
  const std::string redirected = open_file(out, "C:" + p + "/run/out/r.CSV", "O ");
  EXPECT_EQ(redirected, dos_path(p + "/mirror/C Drive" + p + "/run/out/r.csv"));
  platform::write_text(out, "result");
  platform::close_unit(out);
  EXPECT_EQ(test::TempDir::read(p + "/mirror/C Drive" + p + "/run/out/r.csv"), "result\n");
  EXPECT_FALSE(fs::exists(dir.file("run/out/r.CSV")));

  // copyExactFile copies the opened file only.
  fs::remove_all(p + "/mirror");
  copyExactFile = true;
  open_file(unit, "C:" + p + "/run/in/a.mif", "I ");
  EXPECT_TRUE(fs::exists(mirror + "a.mif"));
  EXPECT_FALSE(fs::exists(mirror + "a.mid"));
}

TEST(OpenFile, CopyModeNeverLeavesItsRoot) {
  TempDir dir;
  const std::string p = dir.path().string();
  write(dir, "run/in/a.mif", "mif");
  fs::create_directories(dir.file("run/x"));
  fs::create_directories(dir.file("m/root"));
  fs::create_directories(dir.file("run/model"));
  fs::current_path(dir.file("run/model"));
  echoScreen = false;
  copyInputs = true;
  copyRoot() = p + "/m/root/";

  // ".." steps of a full name are resolved below the root and never climb above it.
  int32_t unit = 15;
  open_file(unit, "C:/../../.." + p + "/run/x/../in/a.mif", "I ");
  EXPECT_EQ(test::TempDir::read(p + "/m/root" + p + "/run/in/a.mif"), "mif");

  // Nor do those of a relative name that climbs above the root of the file system.
  std::string up;
  for (int k = 0; k < 40; ++k) up += "../";
  int32_t out = 16;
  EXPECT_EQ(open_file(out, up + "results/r.csv", "O "), dos_path(p + "/m/root/results/r.csv"));
  platform::close_unit(out);
  EXPECT_TRUE(fs::exists(p + "/m/root/results/r.csv"));
  // A name that looks absolute after the folder stays in the mirror too.
  EXPECT_EQ(open_file(out, "sub/C:x.csv", "O "), dos_path(p + "/m/root/sub/C:x.csv"));
  platform::close_unit(out);

  std::vector<std::string> outside;
  for (const auto& e : fs::directory_iterator(p + "/m")) outside.push_back(e.path().string());
  EXPECT_EQ(outside, std::vector<std::string>{p + "/m/root"});
  EXPECT_FALSE(fs::exists(p + "/results"));
  EXPECT_FALSE(fs::exists(p + "/run/results"));
}

// A relative name with ".." steps is resolved where the file system goes: one outside the
// working folder is mirrored as its full name is, so that two names of different files never
// share a mirror file, and one that comes back inside it as the relative name it amounts to,
// so that two names of one file share one. Names without ".." are mirrored as they read.
TEST(OpenFile, CopyModeNamesAboveTheWorkingFolder) {
  TempDir dir;
  const std::string p = dir.path().string();
  fs::create_directories(dir.file("w/run"));
  fs::create_directories(dir.file("w/other/deep"));
  fs::create_directory_symlink(dir.file("w/other/deep"), dir.file("w/run/link"));
  fs::create_directory_symlink(dir.file("w/run"), dir.file("w/runlink"));
  fs::current_path(dir.file("w/run"));
  echoScreen = false;
  copyInputs = true;
  copyRoot() = p + "/root";
  struct Case {
    std::string name, mirror;
  };
  const Case cases[] = {
      {"results\\x.csv", p + "/root/results/x.csv"},
      {"..\\results\\x.csv", p + "/root" + p + "/w/results/x.csv"},
      {"sub\\..\\..\\results\\y.csv", p + "/root" + p + "/w/results/y.csv"},
      {"sub\\..\\results\\y.csv", p + "/root/results/y.csv"},
      {"..\\x.csv", p + "/root" + p + "/w/x.csv"},
      {"x.csv", p + "/root/x.csv"},
      // Back inside the working folder: the relative name it amounts to.
      {"..\\run\\z.csv", p + "/root/z.csv"},
      {"..\\run\\new\\..\\results\\z.csv", p + "/root/results/z.csv"},
      {"..\\runlink\\t.csv", p + "/root/t.csv"},
      // ".." after a folder reached through a link goes to the folder above the link's target.
      {"link\\..\\s.csv", p + "/root" + p + "/w/other/s.csv"},
      {"link\\..\\..\\run\\s.csv", p + "/root/s.csv"},
  };
  int32_t unit = 16;
  for (const Case& c : cases) {
    EXPECT_EQ(open_file(unit, c.name, "O "), dos_path(c.mirror)) << c.name;
    platform::write_text(unit, c.name);
    platform::close_unit(unit);
  }
  for (const Case& c : cases) EXPECT_EQ(test::TempDir::read(c.mirror), c.name + "\n") << c.name;

  // Inputs are mirrored the same way.
  write(dir, "w/in/a.mif", "mif");
  write(dir, "w/run/in/a.mif", "near");
  int32_t in = 15;
  open_file(in, "..\\in\\a.mif", "I ");
  open_file(in, "in\\a.mif", "I ");
  EXPECT_EQ(test::TempDir::read(p + "/root" + p + "/w/in/a.mif"), "mif");
  EXPECT_EQ(test::TempDir::read(p + "/root/in/a.mif"), "near");
}

// An "A " log opened by its name and again, on another unit, by a name that climbs out of the
// working folder and back: one mirror file holds both lines.
TEST(OpenFile, CopyModeOneFileNamedTwoWaysHasOneMirror) {
  TempDir dir;
  const std::string p = dir.path().string();
  fs::create_directories(dir.file("w/run"));
  fs::create_directories(dir.file("w/other"));
  const auto r = run_child([&] {
    fs::current_path(dir.file("w/run"));
    echoScreen = false;
    copyInputs = true;
    copyRoot() = p + "/root";
    int32_t first = 20, second = 21, third = 22;
    open_file(first, "log.txt", "A ");
    platform::write_text(first, "line 1");
    platform::flush_unit(first);
    open_file(second, "..\\run\\log.txt", "A ");
    platform::write_text(second, "line 2");
    platform::close_unit(second);
    // A full name that comes back inside the working folder, with either separator.
    open_file(third, p + "/w/other/../run/log.txt", "A ");
    platform::write_text(third, "line 3");
    platform::close_unit(third);
    std::string windows = p + "/w/other/../run/log.txt";
    std::replace(windows.begin(), windows.end(), '/', '\\');
    open_file(third, windows, "A ");
    platform::write_text(third, "line 4");
    platform::close_unit(third);
    platform::close_unit(first);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::map<std::string, std::string> mirror;
  for (const auto& e : fs::recursive_directory_iterator(p + "/root"))
    if (e.is_regular_file()) mirror[e.path().string()] = TempDir::read(e.path().string());
  EXPECT_EQ(mirror, (std::map<std::string, std::string>{
                        {p + "/root/log.txt", "line 1\nline 2\nline 3\nline 4\n"}}));
}

// A name with ".." whose resolved folder is longer than the work length is not mirrored in a
// cut form (which could be another folder's mirror): the run ends before anything is made. So
// it goes for a full folder outside the working folder, and for an output's folder inside it
// reached through a link.
TEST(OpenFile, CopyModeFullFolderLongerThanTheWorkLength) {
  TempDir dir;
  std::string rel;
  for (int k = 0; k < 5; ++k) rel += std::string(240, 'd') + "/";
  write(dir, rel + "a.mif", "mif");
  const std::string deep = dir.file(rel);
  fs::create_directories(deep + "run");
  fs::create_directories(dir.file("w/run/" + rel));
  fs::create_directory_symlink(dir.file("w/run/" + rel), dir.file("w/run/deep"));
  struct Case {
    std::string folder, name, kind;
  };
  const Case cases[] = {{deep + "run", "..\\a.mif", "I "},
                        {dir.file("w/run"), "deep\\new\\..\\r.csv", "O "}};
  for (const Case& c : cases) {
    const auto r = run_child([&] {
      fs::current_path(c.folder);
      echoScreen = false;
      copyInputs = true;
      copyRoot() = dir.file("root");
      int32_t unit = 15;
      open_file(unit, c.name, c.kind);
    });
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "File name too long - OPENFILE\n") << c.name;
    EXPECT_FALSE(fs::exists(dir.file("root"))) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir.file("w/run/deep/r.csv")));
}

TEST(OpenFile, CopyModeXfFiles) {
  TempDir dir;
  const std::string p = dir.path().string();
  write(dir, "in/xf/a.xf", "xf");
  write(dir, "in/a.mif", "mif");
  write(dir, "in/a.mid", "mid");
  echoScreen = false;
  copyInputs = true;
  copyRoot() = p + "/root/";
  int32_t unit = 15;
  EXPECT_EQ(open_file(unit, p + "/in/xf/a.xf", "I "), "a");
  EXPECT_EQ(test::TempDir::read(p + "/root" + p + "/in/xf/a.xf"), "xf");
  EXPECT_EQ(test::TempDir::read(p + "/root" + p + "/in/a.mif"), "mif");
  EXPECT_EQ(test::TempDir::read(p + "/root" + p + "/in/a.mid"), "mid");

  // From the folder of the .xf file, the folder above is mirrored as its full name is.
  fs::remove_all(p + "/root");
  fs::current_path(dir.file("in/xf"));
  EXPECT_EQ(open_file(unit, "a.xf", "I "), "a");
  EXPECT_EQ(test::TempDir::read(p + "/root/a.xf"), "xf");
  EXPECT_EQ(test::TempDir::read(p + "/root" + p + "/in/a.mif"), "mif");
  EXPECT_EQ(test::TempDir::read(p + "/root" + p + "/in/a.mid"), "mid");
  EXPECT_FALSE(fs::exists(p + "/root/a.mif"));
}

// The copy of an input's files passes over every mirror file that an output of this run
// opened, open or closed: the run's output is kept whole, the other files are copied.
TEST(OpenFile, CopyModeKeepsTheRunsOutputs) {
  struct Case {
    const char* what;
    bool exact;       // copyExactFile
    bool closeFirst;  // the log is closed before the input is opened
    const char* input;
    std::map<std::string, std::string> mirror;  // the mirror folder afterwards
  };
  const Case cases[] = {
      {"log open",
       false,
       false,
       "run\\model.txt",
       {{"model.log", "line 1\nline 2\nline 3\n"},
        {"model.txt", "input\n"},
        {"model.dat", "data\n"}}},
      {"log closed",
       false,
       true,
       "run\\model.txt",
       {{"model.log", "line 1\nline 2\n"}, {"model.txt", "input\n"}, {"model.dat", "data\n"}}},
      {"exact file", true, false, "run\\model.log", {{"model.log", "line 1\nline 2\nline 3\n"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string p = dir.path().string();
    write(dir, "run/model.txt", "input\n");
    write(dir, "run/model.dat", "data\n");
    write(dir, "run/model.log", "old\n");  // an earlier run's log
    const auto r = run_child([&] {
      fs::current_path(dir.path());
      echoScreen = false;
      copyInputs = true;
      copyExactFile = c.exact;
      copyRoot() = p + "/mirror";
      int32_t log = 20;
      open_file(log, "run\\model.log", "A ");
      // Written to disk at once, as a log is.
      platform::write_text(log, "line 1");
      platform::write_text(log, "line 2");
      platform::flush_unit(log);
      if (c.closeFirst) platform::close_unit(log);
      int32_t in = 15;
      open_file(in, c.input, "I ");
      if (!c.closeFirst) {
        platform::write_text(log, "line 3");
        platform::close_unit(log);
      }
    });
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    std::map<std::string, std::string> mirror;
    for (const auto& e : fs::directory_iterator(p + "/mirror/run"))
      mirror[e.path().filename().string()] = TempDir::read(e.path().string());
    EXPECT_EQ(mirror, c.mirror) << c.what;
  }
}

// A mirror file that took over the identity of a deleted output, under another name, is
// copied over like any other: the run's outputs are known by name and identity both. The host
// deletes the output's mirror file and the file system gives its identity to the mirror of an
// input; a hard link made before the delete gives that state on any file system.
TEST(OpenFile, CopyModeCopiesOverAFileThatTookAnOutputsIdentity) {
  TempDir dir;
  const std::string p = dir.path().string();
  write(dir, "run/model.txt", "input\n");
  write(dir, "run/model.dat", "data\n");
  const std::string mirror = p + "/mirror/run/";
  const auto r = run_child([&] {
    fs::current_path(dir.path());
    echoScreen = false;
    copyInputs = true;
    copyRoot() = p + "/mirror";
    int32_t out = 20;
    open_file(out, "run\\model.log", "O ");
    platform::write_text(out, "line 1");
    platform::close_unit(out);
    fs::create_hard_link(mirror + "model.log", mirror + "model.txt");
    fs::remove(mirror + "model.log");
    int32_t in = 15;
    open_file(in, "run\\model.txt", "I ");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(mirror))
    files[e.path().filename().string()] = TempDir::read(e.path().string());
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"model.txt", "input\n"},
                                                       {"model.dat", "data\n"}}));
}

TEST(OpenFile, CopyModeFailures) {
  TempDir dir;
  const std::string p = dir.path().string();
  const std::string in = write(dir, "in/a.mif", "mif");
  dir.write("blocked", "a file where the mirror root should be");

  const auto folder = run_child([&] {
    echoScreen = false;
    copyInputs = true;
    copyRoot() = p + "/blocked/";
    int32_t unit = 15;
    open_file(unit, in, "I ");
  });
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out,
            "ERROR 0005 - Could not make the folder below while making a copy of the input "
            "files.\n             Check permissions and/or sufficient disk space.\n\"" +
                dos_path(p + "/blocked" + p + "/in/") + "\"\n" + std::string(kExitPrompt));

  // A folder in the mirror where a copy should go.
  fs::create_directories(p + "/root" + p + "/in/a.mif");
  const auto copy = run_child([&] {
    echoScreen = false;
    copyInputs = true;
    copyRoot() = p + "/root/";
    int32_t unit = 15;
    open_file(unit, in, "I ");
  });
  EXPECT_EQ(copy.status, 1);
  EXPECT_EQ(copy.out,
            "ERROR 0006 - Could not copy the file below while making a copy of the input "
            "files.\n             Check permissions and/or sufficient disk space.\n\"" +
                dos_path(in) + "\" \"" + dos_path(p + "/root" + p + "/in/") + "\"\n" +
                std::string(kExitPrompt));
}

}  // namespace
}  // namespace vq2::files
