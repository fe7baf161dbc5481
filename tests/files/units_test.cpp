// The file-unit tables, the settings and the simple opens: the bytes each open kind leaves in
// its file, the open and close notes, the stop texts.
#include "files/units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "boxes.h"
#include "platform/console.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "velquin2.h"

namespace vq2::files {
namespace {

using test::run_child;
using test::TempDir;

// Returns the file's whole content as TempDir::read gives it, so expected strings below must match
// byte for byte, line ends included.
std::string read_file(const std::string& path) { return TempDir::read(path); }

// Checks the state the tables and settings have before any INITUNITS call. It is declared first
// because later tests in this same process assign these globals, such as echoScreen and
// outputBlockSize, directly.
TEST(FileUnits, HoldTheirFirstValuesWithoutInitialisation) {
  for (int i = 0; i < kFixedSlots; ++i) {
    EXPECT_EQ(fixedFileSlots.unit[i], 2 + i);
    EXPECT_FALSE(fixedFileSlots.open[i]);
    EXPECT_EQ(fixedFileSlots.nameLength[i], 0);
    // All kNameLength bytes are compared, not a trimmed name, so an unused name must be filled
    // with blanks rather than zero bytes.
    EXPECT_EQ(std::string(fixedFileSlots.name[i].data(), kNameLength),
              std::string(kNameLength, ' '));
  }
  for (int i = 0; i < kDynamicSlots; ++i) {
    EXPECT_EQ(dynamicFileSlots.unit[i], 10 + i);
    EXPECT_FALSE(dynamicFileSlots.open[i]);
    EXPECT_EQ(dynamicFileSlots.fileKind[i], 0);
  }
  EXPECT_FALSE(windowMode);
  EXPECT_EQ(programName(), "");
  EXPECT_EQ(simulationName(), "");
  EXPECT_EQ(logUnit, 0);
  EXPECT_TRUE(echoScreen);
  EXPECT_TRUE(echoLog);
  EXPECT_FALSE(verboseEcho);
  EXPECT_EQ(inputDrive(), "");
  EXPECT_EQ(outputDrive(), "");
  EXPECT_TRUE(autoCreateFolders);
  EXPECT_EQ(directRecl, 4);
  EXPECT_TRUE(promptOnExit);
  EXPECT_FALSE(skipCloseOnExit);
  EXPECT_FALSE(copyInputs);
  EXPECT_EQ(copyRoot(), "");
  EXPECT_FALSE(copyExactFile);
  EXPECT_EQ(outputBlockSize, 0);
  for (bool f : debugFlag) EXPECT_FALSE(f);
}

// The cases fit a rule where fixed units run from n-7 to n and dynamic units start at n+1, with n
// of 9 or less, negatives included, keeping the defaults 2 and 10. For example, n=20 gives fixed
// units 13..20 and dynamic units 21..1020.
TEST(FileUnits, InitunitsNumbersTheSlotsAndResetsTheSettings) {
  struct Case {
    int32_t n, firstFixed, firstDynamic;
  };
  for (const Case c : {Case{3, 2, 10}, Case{9, 2, 10}, Case{20, 13, 21}, Case{-5, 2, 10}}) {
    // Every setting is first moved off its default, so each reset below is visible.
    windowMode = true;
    programName() = "Tool";
    logUnit = 7;
    echoScreen = echoLog = false;
    verboseEcho = true;
    inputDrive() = "D";
    autoCreateFolders = false;
    directRecl = 80;
    promptOnExit = false;
    skipCloseOnExit = true;
    copyInputs = true;
    outputBlockSize = 512;
    fixedFileSlots.nameLength[2] = 5;
    std::memcpy(fixedFileSlots.name[2].data(), "a.txt", 5);
    INITUNITS(c.n);
    EXPECT_EQ(fixedFileSlots.unit[0], c.firstFixed) << c.n;
    EXPECT_EQ(fixedFileSlots.unit[7], c.firstFixed + 7) << c.n;
    EXPECT_EQ(dynamicFileSlots.unit[0], c.firstDynamic) << c.n;
    EXPECT_EQ(dynamicFileSlots.unit[999], c.firstDynamic + 999) << c.n;
    EXPECT_EQ(fixedFileSlots.nameLength[2], 0);
    EXPECT_EQ(std::string(fixedFileSlots.name[2].data(), 5), "a.txt");  // names are kept
    EXPECT_FALSE(windowMode);
    EXPECT_EQ(programName(), "");
    EXPECT_EQ(logUnit, 0);
    EXPECT_TRUE(echoScreen && echoLog && !verboseEcho);
    EXPECT_EQ(inputDrive(), "");
    EXPECT_TRUE(autoCreateFolders);
    EXPECT_EQ(directRecl, 4);
    EXPECT_TRUE(promptOnExit);
    EXPECT_FALSE(skipCloseOnExit);
    // The copy settings and the block size are not the initialiser's.
    EXPECT_TRUE(copyInputs);
    EXPECT_EQ(outputBlockSize, 512);
  }
}

// The largest accepted n is 2147482647: dynamic unit 999 is then n+1+999 = 2147483647, the largest
// int32_t.
TEST(FileUnits, InitunitsRefusesNumbersThatLeaveNoRoomForTheUnits) {
  // The highest number still numbers every unit within 1..2^31-1.
  INITUNITS(2147482647);
  EXPECT_EQ(fixedFileSlots.unit[0], 2147482640);
  EXPECT_EQ(dynamicFileSlots.unit[999], 2147483647);
  // INITUNITS(0) puts the numbering back to 2 and 10 for the tests that follow in this process.
  INITUNITS(0);

  // Above it the run ends; the tables and settings are as they were when it ends.
  for (const int32_t n : {2147482648, 2147483147, 2147483647}) {
    // The refusal ends the process with status 1, so it runs in a child.
    const auto r = run_child([n] {
      INITUNITS(20);
      windowMode = true;
      directRecl = 80;
      // The hook prints the state at the moment the process ends. The output 13 21 1020 with
      // windowMode 1 and directRecl 80 shows that the refused call changed neither the numbering
      // from INITUNITS(20) nor the settings. The unary + turns the captureless lambda into a plain
      // function pointer.
      platform::set_end_process_hook(+[](int) {
        std::printf("%d %d %d %d %d\n", fixedFileSlots.unit[0], dynamicFileSlots.unit[0],
                    dynamicFileSlots.unit[999], windowMode ? 1 : 0, directRecl);
      });
      INITUNITS(n);
    });
    EXPECT_TRUE(r.exited) << n;
    EXPECT_EQ(r.status, 1) << n;
    EXPECT_EQ(r.out, "Unit number too large - INITUNITS\n13 21 1020 1 80\n") << n;
  }
}

TEST(FileUnits, SettingsAreReachedByName) {
  // A logical is passed as -1 for true and 0 for false. Each setter returns -1 when the name is a
  // setting of its type and 0 otherwise.
  auto set_logical = [](const char* name, bool v) {
    const int32_t value = v ? -1 : 0;
    // The name's length travels separately from the pointer, so the callee reads exactly that many
    // characters.
    return VQ2SETLOGICAL(name, &value, std::strlen(name));
  };
  auto set_integer = [](const char* name, int32_t v) {
    return VQ2SETINTEGER(name, &v, std::strlen(name));
  };
  auto set_text = [](const char* name, const char* v) {
    return VQ2SETTEXT(name, v, std::strlen(name), std::strlen(v));
  };
  EXPECT_EQ(set_logical("WINDOWMODE", true), -1);
  EXPECT_TRUE(windowMode);
  EXPECT_EQ(set_logical("echoScreen", false), -1);
  EXPECT_FALSE(echoScreen);
  EXPECT_EQ(set_logical("echoLog", false), -1);
  EXPECT_EQ(set_logical("verboseEcho", true), -1);
  EXPECT_EQ(set_logical("autoCreateFolders", false), -1);
  EXPECT_EQ(set_logical("promptOnExit", false), -1);
  EXPECT_EQ(set_logical("skipCloseOnExit", true), -1);
  EXPECT_EQ(set_logical("copyInputs", true), -1);
  EXPECT_EQ(set_logical("copyExactFile", true), -1);
  EXPECT_EQ(set_logical("debugFlagQ", true), -1);
  EXPECT_TRUE(!echoLog && verboseEcho && !autoCreateFolders && !promptOnExit && skipCloseOnExit &&
              copyInputs && copyExactFile && debugFlag[16]);
  EXPECT_EQ(set_integer("logUnit", 12), -1);
  EXPECT_EQ(set_integer("directRecl", 80), -1);
  EXPECT_EQ(set_integer("outputBlockSize", 4096), -1);
  EXPECT_EQ(logUnit, 12);
  EXPECT_EQ(directRecl, 80);
  EXPECT_EQ(outputBlockSize, 4096);
  // Trailing blanks in a text setting are dropped, so "Tool  " is stored as "Tool".
  EXPECT_EQ(set_text("programName", "Tool  "), -1);
  EXPECT_EQ(set_text("simulationName", "run1"), -1);
  EXPECT_EQ(set_text("inputDrive", "DE"), -1);
  EXPECT_EQ(set_text("outputDrive", "E"), -1);
  EXPECT_EQ(set_text("copyRoot", "D:\\mirror\\"), -1);
  EXPECT_EQ(programName(), "Tool");
  EXPECT_EQ(simulationName(), "run1");
  // inputDrive keeps one character, so "DE" is stored as "D".
  EXPECT_EQ(inputDrive(), "D");  // a text of one character
  EXPECT_EQ(outputDrive(), "E");
  EXPECT_EQ(copyRoot(), "D:\\mirror\\");
  int32_t v = 0;
  EXPECT_EQ(VQ2GETINTEGER("logunit", &v, 7), -1);
  EXPECT_EQ(v, 12);
  // An existing name given with the wrong type is not matched: windowMode is logical, so the
  // integer setter returns 0.
  EXPECT_EQ(set_integer("windowMode", 1), 0);  // not an integer setting
}

// ---- Open kinds by the bytes they leave ---------------------------------------------------

struct KindCase {
  // The two-character open kind passed to OPENFREE.
  const char* kind;
  const char* before;  // file content before the open; nullptr: no file
  void (*write)(int32_t unit);
  // The file's exact bytes after open, write and close.
  std::string after;
};

void write_text_ab(int32_t u) { platform::write_text(u, "ab"); }
void write_int_one(int32_t u) { platform::write_number<int32_t>(u, 1); }
// 258 is 0x0102, so little-endian output is 02 01 and big-endian output is 01 02.
void write_short_258(int32_t u) { platform::write_number<int16_t>(u, 258); }
void write_record_ab(int32_t u) { platform::write_record(u, "ab"); }
// In the DX case, record 2 of 4 bytes replaces bytes 4..7: AAAABBBBCCCC becomes AAAAWXYZCCCC, and
// the other records are kept.
void write_direct_second(int32_t u) {
  const char bytes[4] = {'W', 'X', 'Y', 'Z'};
  platform::write_direct(u, 2, bytes, 4);
}

TEST(FileUnits, EachOutputKindWritesItsBytes) {
  // An unformatted record is a 4-byte little-endian length, the data, then the same length again:
  // 4 + 2 + 4 = 10 bytes for "ab".
  const std::string unf_ab = std::string("\x02\0\0\0ab\x02\0\0\0", 10);
  // "O " and the S kinds leave nothing of the older file. "A " and "AB" append, and create the
  // file when it is absent. "BO" writes 1 little-endian while "BN" and "SE" write it big-endian.
  const KindCase cases[] = {
      {"O ", "an older and longer file\n", write_text_ab, "ab\n"},
      {"F ", nullptr, write_text_ab, "ab\n"},
      {"UO", "older", write_record_ab, unf_ab},
      {"BO", "older bytes", write_int_one, std::string("\x01\0\0\0", 4)},
      {"BN", nullptr, write_int_one, std::string("\0\0\0\x01", 4)},
      {"A ", "x\n", write_text_ab, "x\nab\n"},
      {"A ", nullptr, write_text_ab, "ab\n"},
      {"AB", "xy", write_short_258, std::string("xy\x02\x01", 4)},
      {"S ", "0123456789\n", write_text_ab, "ab\n"},  // no tail of the older file
      {"SB", "0123456789", write_short_258, "\x02\x01"},
      {"SE", "0123456789", write_short_258, "\x01\x02"},
      {"SE", nullptr, write_int_one, std::string("\0\0\0\x01", 4)},
      {"DX", "AAAABBBBCCCC", write_direct_second, "AAAAWXYZCCCC"},
      {"IO", nullptr, write_text_ab, "ab\n"},
  };
  // Keeps the open and close notes off the console; they are not under test here.
  echoScreen = false;
  TempDir dir;
  int n = 0;
  for (const KindCase& c : cases) {
    // Each case gets its own file so one case's leftovers cannot match another's expectation.
    const std::string path = dir.file("out" + std::to_string(++n) + ".dat");
    if (c.before) dir.write("out" + std::to_string(n) + ".dat", c.before);
    int32_t unit = 0;
    OPENFREE(unit, c.kind, path, 1);
    ASSERT_TRUE(platform::unit_is_open(unit)) << c.kind;
    c.write(unit);
    CLOSER(unit);
    // CLOSER zeroes the caller's unit variable.
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(read_file(path), c.after) << c.kind << (c.before ? " over a file" : "");
  }
}

TEST(FileUnits, EachInputKindReadsItsBytes) {
  echoScreen = false;
  TempDir dir;
  // read_line drops the "\r\n" as well as a plain "\n".
  const std::string text = dir.write("a.txt", "line one\r\nline two\n");
  const std::string bin = dir.write("a.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  const std::string unf = dir.write("a.unf", std::string("\x03\0\0\0abc\x03\0\0\0", 11));

  int32_t unit = 0;
  std::string line;
  OPENFREE(unit, "I ", text, 1);
  ASSERT_EQ(platform::read_line(unit, line), 0);
  EXPECT_EQ(line, "line one");
  // A nonzero status shows that an "I " unit refuses writes.
  EXPECT_NE(platform::write_text(unit, "x"), 0);  // read only
  CLOSER(unit);

  OPENFREE(unit, "UI", unf, 1);
  ASSERT_EQ(platform::read_record(unit, line), 0);
  EXPECT_EQ(line, "abc");
  CLOSER(unit);

  int32_t v = 0;
  OPENFREE(unit, "BI", bin, 1);
  ASSERT_EQ(platform::read_number(unit, v), 0);
  // The same 8 bytes read as 0x04030201 under "BI" (little-endian) and as 0x01020304 under "BE"
  // (big-endian).
  EXPECT_EQ(v, 0x04030201);
  CLOSER(unit);
  OPENFREE(unit, "BE", bin, 1);
  ASSERT_EQ(platform::read_number(unit, v), 0);
  EXPECT_EQ(v, 0x01020304);
  CLOSER(unit);

  // Direct access with the record length given to OPENFREE: record 2 of 4 bytes.
  char record[4] = {};
  // The length passed to OPENFREE becomes directRecl, so record 2 covers bytes 4..7, that is 05 06
  // 07 08.
  OPENFREE(unit, "DI", bin, 4);
  EXPECT_EQ(directRecl, 4);
  ASSERT_EQ(platform::read_direct(unit, 2, record, 4), 0);
  EXPECT_EQ(std::string(record, 4), "\x05\x06\x07\x08");
  CLOSER(unit);
  // With a record length of 2, record 3 starts at byte 4. The big-endian int16_t read there is
  // 0x0506.
  OPENFREE(unit, "DE", bin, 2);
  EXPECT_EQ(directRecl, 2);
  int16_t s = 0;
  ASSERT_EQ(platform::seek_record(unit, 3), 0);
  ASSERT_EQ(platform::read_number(unit, s), 0);
  EXPECT_EQ(s, 0x0506);
  CLOSER(unit);
}

TEST(FileUnits, OutputBlockSizeBuffersTextOutputs) {
  echoScreen = false;
  outputBlockSize = 4096;
  TempDir dir;
  int32_t unit = 0;
  OPENFREE(unit, "O ", dir.file("b.txt"), 1);
  ASSERT_TRUE(platform::unit_is_open(unit));
  // outputBlockSize is copied into the unit's options at open. The buffered text still lands in
  // full at close.
  EXPECT_EQ(platform::unit_options(unit)->blockSize, 4096);
  platform::write_text(unit, "ab");
  CLOSER(unit);
  EXPECT_EQ(read_file(dir.file("b.txt")), "ab\n");
}

// ---- Notes and echo switches ---------------------------------------------------------------

// Opens the log on a dynamic slot as the log unit, with the echo switches off so that its own
// open note goes nowhere.
int32_t open_quiet_log(const std::string& path) {
  // Both echo switches are off, so the log's own open note goes nowhere. logUnit is only set after
  // the open returns, so that note cannot land in the log either.
  echoScreen = false;
  echoLog = false;
  int32_t log = 0;
  OPENFREE(log, "O ", path, 1);
  logUnit = log;
  return log;
}

// In these cases the note reaches the console when screen or verbose is set, and the log when log
// or verbose is set. The last case shows that verboseEcho sends the note to both even with both
// switches off.
TEST(FileUnits, OpenAndCloseNotesFollowTheEchoSwitches) {
  struct Case {
    bool screen, log, verbose;
    bool onConsole, inLog;
  };
  const Case cases[] = {
      {true, true, false, true, true},   {false, true, false, false, true},
      {true, false, false, true, false}, {false, false, false, false, false},
      {false, false, true, true, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string data = dir.write("data.csv", "1,2\n");
    const std::string logPath = dir.file("run.log");
    // A child per case keeps each case's console output and globals apart. The log takes dynamic
    // unit 10, so the data file gets 11.
    const auto r = run_child([&] {
      int32_t log = open_quiet_log(logPath);
      echoScreen = c.screen;
      echoLog = c.log;
      verboseEcho = c.verbose;
      int32_t unit = 0;
      OPENFREE(unit, "I ", data, 1);
      CLOSER(unit);
      CLOSER(log);
    });
    ASSERT_TRUE(r.exited);
    const std::string trying = "Trying to open (I) file " + data + "...OK.  File Unit:  11\n";
    const std::string closed = "...Closed File Unit:  11\n";
    const std::string closedLog = "...Closed File Unit:  10\n";
    // Even the log's own close note reaches the log ("Closed File Unit: 10"), so it is written
    // before the log unit closes.
    EXPECT_EQ(r.out, c.onConsole ? "\n" + trying + closed + closedLog : "")
        << c.screen << c.log << c.verbose;
    EXPECT_EQ(read_file(logPath), c.inLog ? "\n" + trying + closed + closedLog : "")
        << c.screen << c.log << c.verbose;
  }
}

// The log holds every open and close note as soon as it is written, though the log unit
// keeps other output in its buffer.
TEST(FileUnits, NotesReachTheLogAtOnce) {
  TempDir dir;
  const std::string data = dir.write("data.csv", "1,2\n");
  const std::string logPath = dir.file("run.log");
  const auto r = run_child([&] {
    open_quiet_log(logPath);
    echoLog = true;
    int32_t unit = 0;
    OPENFREE(unit, "I ", data, 1);
    // The log is read while the data unit is still open; finding the open note there shows it was
    // written out at once.
    const std::string opened = read_file(logPath);
    CLOSER(unit);
    platform::console::write(opened + "|" + read_file(logPath), false);
  });
  ASSERT_TRUE(r.exited);
  const std::string trying = "\nTrying to open (I) file " + data + "...OK.  File Unit:  11\n";
  EXPECT_EQ(r.out, trying + "|" + trying + "...Closed File Unit:  11\n");
}

// CLOSEALL closes every slot's file; a fixed slot opens again, while a dynamic slot stays in
// use until CLOSER, which then gives its note and frees it.
TEST(FileUnits, CloseallWritesItsLineAndClosesEverything) {
  TempDir dir;
  const std::string logPath = dir.file("run.log");
  const std::string outPath = dir.file("out.txt");
  const auto r = run_child([&] {
    echoScreen = echoLog = false;
    int32_t log = 0;
    // The log sits on fixed slot 1, which stores its name for a later reopen.
    OPENAS(1, log, logPath, "O ", "log", 0);
    logUnit = log;
    int32_t out = 0;
    OPENFREE(out, "O ", outPath, 1);
    platform::write_text(out, "kept");
    // CLOSEALL's line reaches the console and the log even though both echo switches are off.
    CLOSEALL();
    // Distinct exit codes 3, 4 and 5 tell which check failed. CLOSEALL also sets logUnit back to
    // 0.
    if (logUnit != 0 || platform::unit_is_open(log) || platform::unit_is_open(out)) std::exit(3);
    int32_t again = 0;
    // The reopen uses the name slot 1 stored, gets the same unit, and opens it in "A " mode. The
    // log therefore keeps CLOSEALL's line and nothing more.
    OPENER(1, again, "A ", "log", 0);
    int32_t next = 0;
    OPENFREE(next, "O ", dir.file("next.txt"), 1);
    // Slot 10 is still held after CLOSEALL, so the next dynamic open takes 11.
    if (again != log || next != out + 1) std::exit(4);
    echoScreen = true;
    // A copy is closed because CLOSER zeroes its argument and out is still compared below.
    int32_t held = out;
    CLOSER(held);
    // After the held slot is freed, unit 10 is handed out again.
    OPENFREE(next, "O ", dir.file("last.txt"), 1);
    if (held != 0 || next != out) std::exit(5);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nClosing all file units...\n...Closed File Unit:  10\n\nTrying to open (O) file " +
                       dir.file("last.txt") + "...OK.  File Unit:  10\n");
  EXPECT_EQ(read_file(logPath), "\nClosing all file units...\n");
  EXPECT_EQ(read_file(outPath), "kept\n");
}

TEST(FileUnits, CloserLeavesUnknownAndClosedUnitsAlone) {
  TempDir dir;
  const auto r = run_child([&] {
    // 5000 belongs to no slot: CLOSER gives no note and leaves the variable as it was.
    int32_t stranger = 5000;
    CLOSER(stranger);
    if (stranger != 5000) std::exit(3);
    int32_t unit = 0;
    echoScreen = false;
    OPENFREE(unit, "O ", dir.file("a.txt"), 1);
    echoScreen = true;
    int32_t copy = unit;
    CLOSER(unit);
    // The existing comment explains the second close; the expected console output holds just one
    // close note.
    CLOSER(copy);  // marked closed: no note, argument unchanged
    if (unit != 0 || copy != 10) std::exit(4);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "...Closed File Unit:  10\n");
}

// A close that cannot write what the unit held: CLOSER closes the unit and returns the
// failure; the host's CLOSER, CLOSEALL and the exit routine report it on the console.
TEST(FileUnits, ClosesReportOutputThatCannotBeWritten) {
  TempDir dir;
  const auto r = run_child([&] {
    echoScreen = false;
    promptOnExit = false;
    int32_t units[4] = {};
    for (int i = 0; i < 4; ++i) {
      const std::string name = dir.file("f" + std::to_string(i) + ".bin");
      OPENFREE(units[i], "BO", name, 1);
      platform::write_bytes(units[i], "data", 4);
      // fill_disk_for leaves no room for the unit's pending bytes. Exit code 77 marks a child that
      // could not arrange this.
      if (!test::fill_disk_for(name)) std::_Exit(77);
    }
    // The namespaced CLOSER returns the errno value and prints nothing; the caller's unit is still
    // zeroed.
    const int status = CLOSER(units[0]);
    std::printf("CLOSER %s %d\n", status == ENOSPC ? "ENOSPC" : "other", units[0]);
    ::CLOSER(&units[1]);
    std::printf("unit %d\n", units[1]);
    CLOSEALL();
    // Units 10 and 11 were freed by the two closes, so this open gets 10, which EXITS then
    // reports. Any lost output ends the run with status 1.
    int32_t again = 0;
    OPENFREE(again, "BO", dir.file("f4.bin"), 1);
    platform::write_bytes(again, "data", 4);
    if (!test::fill_disk_for(dir.file("f4.bin"))) std::_Exit(77);
    EXITS();
  });
  if (r.exited && r.status == 77) GTEST_SKIP() << "cannot make a file unwritable";
  const auto report = [&](int i, int unit) {
    return "Unable to write file \"" + dir.file("f" + std::to_string(i) + ".bin") + "\" on unit " +
           std::to_string(unit) + ": No space left on device\n";
  };
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "CLOSER ENOSPC 0\n" + report(1, 11) + "unit 0\n\nClosing all file units...\n" +
                       report(2, 12) + report(3, 13) + "\nClosing any unclosed GIS layers...\n\n" +
                       report(4, 10) + "\nPROCESS EXITING WITHOUT PROMPT\n\n");
}

// An unrecognised kind opens nothing: the fixed slot stays free; the dynamic slot's unit was
// handed to the host, so the slot stays in use until CLOSER.
TEST(FileUnits, UnrecognisedKindsOpenNothing) {
  TempDir dir;
  const auto r = run_child([&] {
    int32_t unit = 0;
    // The second OPENAS on slot 3 is not refused as "already opened", because the failed open left
    // the slot free.
    OPENAS(3, unit, dir.file("a.txt"), "ZZ", "data", 0);
    OPENAS(3, unit, dir.file("a.txt"), "ZZ", "data", 0);
    int32_t dyn = 0;
    OPENFREE(dyn, "ZZ", dir.file("b.txt"), 1);
    int32_t dyn2 = 0;
    OPENFREE(dyn2, "ZZ", dir.file("b.txt"), 1);
    // The first "ZZ" open on a dynamic slot keeps unit 10 in use, so the second gets 11.
    if (dyn != 10 || dyn2 != 11) std::exit(3);
  });
  EXPECT_EQ(r.status, 0);
  const std::string a = dir.file("a.txt");
  const std::string b = dir.file("b.txt");
  auto line = [](const std::string& kind, const std::string& name) {
    // The report repeats kind and name, then pads the name with blanks to 80 characters.
    return "\nTrying to open (" + kind + ") file " + name + "...  Unrecognised file type " + kind +
           " file " + name + std::string(80 - name.size(), ' ') + "\n";
  };
  EXPECT_EQ(r.out, line("ZZ", a) + line("ZZ", a) + line("ZZ", b) + line("ZZ", b));
}

TEST(FileUnits, UnittypeFollowsTheExtension) {
  echoScreen = false;
  TempDir dir;
  int32_t mid = 0;
  // The extension decides the type regardless of its case, as the upper-case .MID shows.
  OPENFREE(mid, "O ", dir.file("a.MID"), 1);
  int32_t mif = 0;
  OPENFREE(mif, "O ", dir.file("a.mif"), 1);
  int32_t tda = 0;
  OPENFREE(tda, "O ", dir.file("a.12da"), 1);
  EXPECT_EQ(UNITTYPE(mid), 102);
  EXPECT_EQ(UNITTYPE(mif), 101);
  EXPECT_EQ(UNITTYPE(tda), 111);
  CLOSER(mid);
  // The reused slot takes the kind of its new file.
  int32_t txt = 0;
  // CLOSER freed slot 10, so the new file reuses it and takes its own type, 0 for .txt.
  OPENFREE(txt, "O ", dir.file("a.txt"), 1);
  EXPECT_EQ(txt, 10);
  EXPECT_EQ(UNITTYPE(txt), 0);
  int32_t fixed = 0;
  // A fixed slot reports 0 even for a .mif file, and so does a unit that belongs to no slot.
  OPENAS(1, fixed, dir.file("b.mif"), "O ", "x", 0);
  EXPECT_EQ(UNITTYPE(fixed), 0);
  EXPECT_EQ(UNITTYPE(5000), 0);
}

// ---- Names -----------------------------------------------------------------------------------

std::string slot_name(int fileNumber) {
  // File numbers count from 1; the stored name is trimmed before comparison.
  const auto& n = fixedFileSlots.name[fileNumber - 1];
  return std::string(trimmed(std::string_view(n.data(), n.size())));
}

TEST(FileUnits, OpenprefixDerivesFromSlotOne) {
  echoScreen = false;
  TempDir dir;
  // The working folder moves into dir so that the relative names land there.
  std::filesystem::current_path(dir.path());
  struct Case {
    const char* base;
    const char* derived;
  };
  for (const Case c : {Case{"i_model.txt", "zzmodel.txt"}, Case{"model.txt", "zzmodel.txt"}}) {
    // CLEARNAME(3) is needed because a slot that already has a name keeps it, as the end of this
    // test shows.
    CLEARNAME(3);
    int32_t unit = 0;
    OPENAS(1, unit, c.base, "O ", "input", 0);
    CLOSER(unit);
    // Both "i_model.txt" and "model.txt" in slot 1 yield "zzmodel.txt", 11 characters.
    OPENPREFIX(3, unit, "O ", "output", 0, "zz");
    EXPECT_EQ(slot_name(3), c.derived);
    EXPECT_EQ(fixedFileSlots.nameLength[2], 11);
    EXPECT_TRUE(std::filesystem::exists(dir.file(c.derived)));
    CLOSER(unit);
  }
  // A slot with a name keeps it.
  int32_t unit = 0;
  OPENPREFIX(3, unit, "O ", "output", 0, "yy");
  EXPECT_EQ(slot_name(3), "zzmodel.txt");
  CLOSER(unit);
}

TEST(FileUnits, DerivedNamesAreNeverCut) {
  echoScreen = false;
  TempDir dir;
  std::filesystem::current_path(dir.path());
  // Base names of well over 80 characters.
  const std::string base = "i_" + std::string(200, 'n') + ".txt";
  int32_t unit = 0;
  OPENAS(1, unit, base, "O ", "input", 0);
  CLOSER(unit);
  OPENPREFIX(2, unit, "O ", "output", 0, "ab");
  const std::string prefixed = "ab" + std::string(200, 'n') + ".txt";
  EXPECT_EQ(slot_name(2), prefixed);
  EXPECT_EQ(fixedFileSlots.nameLength[1], static_cast<int32_t>(prefixed.size()));
  EXPECT_TRUE(std::filesystem::exists(dir.file(prefixed)));
  CLOSER(unit);

  const std::string relative = "x_" + std::string(100, 'r');
  OPENAS(1, unit, relative, "O ", "input", 0);
  CLOSER(unit);
  // The prefix "b " loses its blank and "x_" is dropped from the base, giving "b" + 100 r's +
  // ".log".
  OPENBASE(unit, "O ", "b ", ".log");
  EXPECT_TRUE(std::filesystem::exists(dir.file("b" + std::string(100, 'r') + ".log")));
  CLOSER(unit);
}

TEST(FileUnits, OpenbaseComposesPrefixBaseAndExtension) {
  echoScreen = false;
  TempDir dir;
  std::filesystem::current_path(dir.path());
  int32_t unit = 0;
  OPENAS(1, unit, "x_run1", "O ", "input", 0);
  CLOSER(unit);
  // directRecl is changed first to show that OPENBASE puts it back to 4.
  directRecl = 80;
  OPENBASE(unit, "O ", "b ", ".log");
  EXPECT_TRUE(std::filesystem::exists(dir.file("brun1.log")));
  EXPECT_EQ(platform::unit_name(unit), "brun1.log");
  EXPECT_EQ(directRecl, 4);
  CLOSER(unit);
  OPENAS(1, unit, "model", "O ", "input", 0);
  CLOSER(unit);
  // The blank inside ". tx" is dropped, so "model" with prefix "zz" becomes "zzmodel.tx".
  OPENBASE(unit, "O ", "zz", ". tx");
  EXPECT_TRUE(std::filesystem::exists(dir.file("zzmodel.tx")));
}

TEST(FileUnits, OpenioOpensSlotOneForInputAndSlotTwoForOutput) {
  echoScreen = false;
  TempDir dir;
  std::filesystem::current_path(dir.path());
  dir.write("run.txt", "first line\n");
  dir.write("run.out", "an older and longer output\n");
  int32_t unit = 0;
  OPENAS(1, unit, "run.txt", "I ", "input", 0);
  CLOSER(unit);
  // Slot 2's name was stored under an "I " open, yet OPENIO opens it for output.
  OPENAS(2, unit, "run.out", "I ", "output", 0);
  CLOSER(unit);
  OPENIO();
  ASSERT_TRUE(fixedFileSlots.open[0] && fixedFileSlots.open[1]);
  const int32_t input = fixedFileSlots.unit[0], output = fixedFileSlots.unit[1];
  std::string line;
  EXPECT_EQ(platform::read_line(input, line), platform::kOk);
  EXPECT_EQ(line, "first line");
  EXPECT_NE(platform::write_text(input, "x"), platform::kOk);  // read only
  EXPECT_EQ(platform::write_text(output, "new"), platform::kOk);
  int32_t in = input, out = output;
  CLOSER(in);
  CLOSER(out);
  // The output replaces the longer old content instead of writing over its start.
  EXPECT_EQ(read_file(dir.file("run.out")), "new\n");
}

TEST(FileUnits, NamesAreStoredClearedAndRead) {
  EXPECT_FALSE(NAMED(4));
  int32_t unit = 0;
  // The blanks around the name are dropped, so 90 characters are stored.
  const std::string longName = "  " + std::string(90, 'q') + "  ";
  TempDir dir;
  std::filesystem::current_path(dir.path());
  echoScreen = false;
  OPENAS(4, unit, longName, "O ", "data", 0);
  EXPECT_TRUE(NAMED(4));
  EXPECT_EQ(fixedFileSlots.nameLength[3], 90);
  // GETNAM returns exactly 80 characters, even though the stored name has 90.
  EXPECT_EQ(GETNAM(4), std::string(80, 'q'));
  char name[100];
  const int32_t four = 4;
  ::GETNAM(&four, name, sizeof name);
  // The host form fills the whole buffer: 80 name characters, then blanks to its end.
  EXPECT_EQ(std::string(name, sizeof name), std::string(80, 'q') + std::string(20, ' '));
  CLEARNAME(4);
  // CLEARNAME ignores file numbers 0 and 9, whereas NAMED and GETNAM stop the run on them.
  CLEARNAME(0);  // ignored
  CLEARNAME(9);
  EXPECT_FALSE(NAMED(4));
  EXPECT_EQ(GETNAM(4), std::string(80, ' '));
}

// ---- Stop texts ------------------------------------------------------------------------------

TEST(FileUnits, StopTexts) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void()> body;
    std::string out;
  };
  const std::string a = dir.write("a.txt", "x\n");
  const Case cases[] = {
      {"OPENER 0",
       [] {
         int32_t u = 0;
         OPENER(0, u, "I ", "x", 0);
       },
       "Incorrect file number - OPENER\n"},
      {"OPENER 9",
       [] {
         int32_t u = 0;
         OPENER(9, u, "I ", "x", 0);
       },
       "Incorrect file number - OPENER\n"},
      {"OPENAS 9",
       [&] {
         int32_t u = 0;
         // OPENAS and OPENPREFIX report a bad file number under OPENER's name.
         OPENAS(9, u, a, "I ", "x", 0);
       },
       "Incorrect file number - OPENER\n"},
      {"OPENPREFIX 0",
       [] {
         int32_t u = 0;
         OPENPREFIX(0, u, "O ", "x", 0, "zz");
       },
       "Incorrect file number - OPENER\n"},
      {"open twice",
       [&] {
         echoScreen = false;
         int32_t u = 0;
         OPENAS(2, u, a, "I ", "x", 0);
         OPENER(2, u, "I ", "x", 0);
       },
       "File already opened - OPENER\n"},
      {"NAMED 0", [] { NAMED(0); }, "Invalid file number - NAMED\n"},
      {"NAMED 9", [] { NAMED(9); }, "Invalid file number - NAMED\n"},
      {"GETNAM 0", [] { GETNAM(0); }, "Invalid file number - GETNAM\n"},
      {"GETNAM 9", [] { GETNAM(9); }, "Invalid file number - GETNAM\n"},
      {"long prefixed name",
       [] {
         fixedFileSlots.name[0].fill('n');
         // A stored length of 999 makes the prefixed name too long.
         fixedFileSlots.nameLength[0] = 999;
         int32_t u = 0;
         OPENPREFIX(2, u, "O ", "x", 0, "zz");
       },
       "File name too long - OPENPREFIX\n"},
      // A nameless slot with mode 0 ends through EXITS.
      {"nameless",
       [] {
         int32_t u = 0;
         // Slot 5 has no name, so with mode 0 the run ends through EXITS. promptOnExit is still
         // true here, so EXITS prompts.
         OPENER(5, u, "I ", "x", 0);
       },
       "\nClosing any unclosed GIS layers...\n\n\nPress Enter to Close\n"},
  };
  for (const Case& c : cases) {
    // Each body runs in a child that is given "\n" as input to answer an exit prompt. Every case
    // ends with status 1.
    const auto r = run_child(c.body, "\n");
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

TEST(FileUnits, NoFreeFileNumbers) {
  TempDir dir;
  const std::string shared = dir.file("shared.txt");
  const auto r = run_child([&] {
    echoScreen = false;
    for (int i = 0; i < kDynamicSlots; ++i) {
      int32_t u = 0;
      // Each pass takes the next dynamic unit, 10 + i, on the same file.
      OPENFREE(u, "S ", shared, 1);  // "S " files are never asked about being open
      if (u != 10 + i) std::exit(3);
    }
    echoScreen = true;
    int32_t u = 0;
    // The refusal comes before any file is made, so another.txt is never created.
    OPENFREE(u, "S ", dir.file("another.txt"), 1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "No free file numbers.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("another.txt")));
}

TEST(FileUnits, EmptyNameEndsTheRun) {
  const auto console = run_child(
      [] {
        int32_t u = 0;
        // A name of blanks alone counts as empty.
        OPENFREE(u, "O ", "    ", 1);
      },
      "\n");
  EXPECT_EQ(console.status, 1);
  EXPECT_EQ(console.out,
            "\nEmpty filename specified.  Bailing out.  Please contact support@velquin2.org.\n"
            "Press Enter to Close\n");

  const auto window = run_child([] {
    windowMode = true;
    programName() = "Tool";
    // In window mode the message goes to a box titled with programName, and the scripted Ok
    // answers it.
    test::script_boxes({platform::BoxAnswer::Ok});
    int32_t u = 0;
    OPENFREE(u, "O ", "", 1);
  });
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.out,
            "BOX[Tool|OK|error] Empty filename specified.  Bailing out.  Please contact "
            "support@velquin2.org. -> Ok\n");
}

}  // namespace
}  // namespace vq2::files
