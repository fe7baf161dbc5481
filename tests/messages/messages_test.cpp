/*
 * Tests for the message record DMESSAGES, which tests fill through set_line and set_detail before
 * calling DMESSAGE or DMESSAGEXY. DMESSAGE classifies the first line by its leading word and
 * digits, raises the matching counters, and writes the text to the console, the log unit and the
 * CSV unit, depending on its mode argument. DMESSAGEXY also takes a position: a message too near
 * the origin gets a place in a column below that origin, and its y argument is rewritten.
 * readMessagesCsv feeds a written CSV file back through the same counting. Cases that check
 * standard output or the exit status run in a child process.
 */
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gis/write_support.h"
#include "messages/config.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "velquin2.h"

namespace vq2::messages {
namespace {

using test::run_child;
using test::TempDir;

// Link prefix that classified messages end with. The tests append the digits exactly as written in
// the line, such as "0202", so leading zeros survive in the link.
const std::string kLink = "https://wiki.velquin2.org/index.php?title=ORVANE_Message_";

// Returns the whole fixed-width member, trailing blanks included. The record's text members are
// blank-padded, so all N bytes count.
template <std::size_t N>
std::string text(const char (&m)[N]) {
  return std::string(m, N);
}
// For an all-blank member, find_last_not_of gives npos and npos + 1 wraps to 0, so the result is
// empty. The -99 test relies on this.
template <std::size_t N>
std::string trimmed_text(const char (&m)[N]) {
  std::string s(m, N);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Replace status starts every output file empty. The ASSERT only leaves this helper on failure,
// not the calling test.
void open_output(int32_t unit, const std::string& path) {
  platform::OpenOptions o;
  o.status = platform::FileStatus::Replace;
  ASSERT_EQ(platform::open_unit(unit, path, o), 0);
}

// Each test sees a record with zero counters and units, which means no log or CSV output unless a
// test sets a unit. The fixture blanks the texts and opens the two drawing layers.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memset comes first because DMESSAGECLEAR leaves counters, units and the origin alone.
    // The clear then blanks the texts and sets the position to -99999 (see
    // ClearAndResetLeaveTheRestAlone).
    std::memset(&DMESSAGES, 0, sizeof DMESSAGES);
    DMESSAGECLEAR();
    // Drawn messages go to two MapInfo layers open for output.
    gis::test_support::fresh_module();
    // Layer IDs 1 and 2 must match the units opened here, because located messages are drawn
    // through them.
    gis::test_support::mif_output(1, layers.file("messages"));
    gis::test_support::mif_output(2, layers.file("checks"));
    r.msgLayerID = 1;
    r.msgCheckLayerID = 2;
  }
  TempDir layers;
  VQ2_DMESSAGES& r = DMESSAGES;
};

// Classification is case-sensitive: ERROR 1, WARNING 2, CHECK 3, UNSTABLE 4, any other first word
// 0. Digits that do not parse give number 0 and no link. Only the first three severities raise a
// counter.
TEST_F(Messages, ClassifiesCountsAndLinks) {
  struct Case {
    const char* line;
    int32_t severity, number;
    int error, warning, check;  // counter increments
    const char* link;           // the digits the link ends in; none when empty
  };
  const Case cases[] = {
      {"ERROR 0202 - End", 1, 202, 1, 0, 0, "0202"},
      {"WARNING 0060 - x", 2, 60, 0, 1, 0, "0060"},
      {"CHECK 1234 - y", 3, 1234, 0, 0, 1, "1234"},
      {"UNSTABLE 0005 - z", 4, 5, 0, 0, 0, "0005"},
      {"ERROR 12345 - big", 1, 12345, 1, 0, 0, "12345"},
      {"ERROR abcd - letters", 1, 0, 1, 0, 0, ""},
      {"NOTE 0001 - other", 0, 0, 0, 0, 0, ""},
      {"error 0001 - lower case", 0, 0, 0, 0, 0, ""},
  };
  TempDir dir;
  const std::string log = dir.file("run.log");
  open_output(30, log);
  r.msgLogUnit = 30;
  std::string expected_log;
  for (const Case& c : cases) {
    // A snapshot taken before each message lets each case check only its own increments.
    const int32_t e = r.msgErrorCount, w = r.msgWarningCount, k = r.msgCheckCount;
    set_line(1, c.line);
    // Mode -1 writes only to the log: the line, then a "Wiki Link:" line when there are digits.
    // The XY counters stay at zero because no position is involved.
    DMESSAGE(-1);
    EXPECT_EQ(r.msgSeverity, c.severity) << c.line;
    EXPECT_EQ(r.msgNumber, c.number) << c.line;
    EXPECT_EQ(r.msgErrorCount - e, c.error) << c.line;
    EXPECT_EQ(r.msgWarningCount - w, c.warning) << c.line;
    EXPECT_EQ(r.msgCheckCount - k, c.check) << c.line;
    expected_log += std::string(c.line) + "\n";
    if (*c.link) expected_log += "Wiki Link: " + kLink + c.link + "\n";
  }
  EXPECT_EQ(r.msgErrorCountXY + r.msgWarningCountXY + r.msgCheckCountXY, 0);
  EXPECT_EQ(TempDir::read(log), expected_log);
  platform::close_unit(30);
}

// Each CSV line holds: the number as typed, the severity, x and y in 16-wide three-decimal fields,
// the message, three detail fields and the link. Quotes inside a field are doubled. A line with
// severity 0 ("NOTE") gives no CSV line.
TEST_F(Messages, CsvLineLayout) {
  TempDir dir;
  const std::string path = dir.file("messages.csv");
  open_output(12, path);
  r.msgCsvUnit = 12;
  set_line(1, "WARNING 0060 - Command line is missing \"==\".");
  DMESSAGE(-2);
  set_line(1, "ERROR 0014 - a");
  set_line(3, "   third ");
  set_detail(1, "Line: x \"q\"");
  set_detail(3, "d3");
  // The CSV takes msgX and msgY as they stand. The first message still has the cleared -99999.
  r.msgX = 1.5;
  r.msgY = -2.25;
  DMESSAGE(-2);
  set_line(1, "NOTE - no severity, no line");
  DMESSAGE(-2);
  set_line(1, "UNSTABLE 0007 - s");
  DMESSAGE(-2);
  // The lines are in the file as soon as each message is issued.
  const std::string expected =
      " 0060, 2,      -99999.000,      -99999.000,\"WARNING 0060 - Command line is missing "
      "\"\"==\"\".\",\"\",\"\",\"\",\"" +
      kLink +
      "0060\"\n"
      " 0014, 1,           1.500,          -2.250,\"ERROR 0014 - a    third\",\"Line: x "
      "\"\"q\"\"\",\"\",\"d3\",\"" +
      kLink +
      "0014\"\n"
      " 0007, 4,      -99999.000,      -99999.000,\"UNSTABLE 0007 - s\",\"\",\"\",\"\",\"" +
      kLink + "0007\"\n";
  EXPECT_EQ(TempDir::read(path), expected);
  platform::close_unit(12);
}

// 13 characters of prefix plus 987 'x' fill the 1000-character message field. The detail's quote
// would need 2 characters at positions 1000 and 1001, so it is dropped and the field keeps 999
// 'd'.
TEST_F(Messages, CsvTextsAreCutAtOneThousandCharacters) {
  TempDir dir;
  const std::string path = dir.file("m.csv");
  open_output(3, path);
  r.msgCsvUnit = 3;
  const std::string tail(2000, 'x');
  set_line(1, "CHECK 0001 - " + tail);
  // A doubled quote that would be split by the cut is left out whole.
  set_detail(1, std::string(999, 'd') + "\"more");
  // The CSV unit is zeroed in the child so that only the console is written. Console text is not
  // cut.
  const std::string console = run_child([&] {
                                DMESSAGES.msgCsvUnit = 0;
                                DMESSAGE(0);
                              }).out;
  EXPECT_EQ(console, "CHECK 0001 - " + tail + "\n" + std::string(999, 'd') + "\"more\n");
  DMESSAGE(-2);
  platform::close_unit(3);
  const std::string line = TempDir::read(path);
  const std::string message = "CHECK 0001 - " + tail.substr(0, 1000 - 13);
  const std::string start = " 0001, 3,      -99999.000,      -99999.000,\"" + message + "\",\"";
  ASSERT_EQ(line.substr(0, start.size()), start);
  EXPECT_EQ(line.substr(start.size()),
            std::string(999, 'd') + "\",\"\",\"\",\"" + kLink + "0001\"\n");
}

// Mode 2 puts two blank lines ahead of the message, and mode 1 puts one. With msgOneLine set,
// lines are trimmed and joined by two blanks: "first" + 2 + 15 leading blanks = 17. The next -1
// call is multi-line again, so msgOneLine does not carry past the call that used it. Mode -2
// writes neither console nor log.
TEST_F(Messages, ConsoleAndLogLayouts) {
  TempDir dir;
  const std::string log = dir.file("run.log");
  auto compose = [] {
    set_line(1, "WARNING 0300 - first   ");
    set_line(2, "               second");
    set_line(3, "");
    set_detail(2, "detail two");
    set_detail(3, "detail three");
  };
  const test::ChildResult normal = run_child([&] {
    open_output(5, log);
    DMESSAGES.msgLogUnit = 5;
    compose();
    DMESSAGE(2);
    compose();
    DMESSAGES.msgOneLine = 1;
    DMESSAGE(1);
    compose();
    DMESSAGE(-1);
    compose();
    DMESSAGE(-2);
    // An empty first line with mode 0 still writes one empty line to both console and log.
    set_line(1, "");
    DMESSAGE(0);
    // A non-blank prefix is written ahead of the text with its trailing blanks trimmed to one.
    std::memcpy(DMESSAGES.msgPrefix, "XY:     ", 8);
    set_line(1, "CHECK 0001 - prefixed");
    DMESSAGE(0);
  });
  ASSERT_TRUE(normal.exited);
  EXPECT_EQ(normal.out,
            "\n\nWARNING 0300 - first\n               second\n; detail two; detail three\n"
            "\nWARNING 0300 - first                 second  ; detail two; detail three\n"
            "\n"
            "XY: CHECK 0001 - prefixed\n");
  const std::string link = kLink + "0300";
  // A prefixed message counts as classified: number and link stay as the last
  // classification left them (none here).
  EXPECT_EQ(TempDir::read(log),
            "\n\nWARNING 0300 - first\n               second\n; detail two; detail three\n"
            "Wiki Link: " +
                link +
                "\n"
                "\nWARNING 0300 - first                 second  ; detail two; detail three  " +
                link +
                "\n"
                "WARNING 0300 - first\n               second\n; detail two; detail three\n"
                "Wiki Link: " +
                link +
                "\n"
                "\n"
                "XY: CHECK 0001 - prefixed\n");
}

// DMESSAGECLEAR blanks the texts, resets the position and msgOneLine, and keeps number, severity
// and counters. DMESSAGERESETCOUNTERS zeroes the message counters but keeps msgNoXYCount, msgDY
// and the reserved fields.
TEST_F(Messages, ClearAndResetLeaveTheRestAlone) {
  r.reserved1 = 11;
  r.reserved2 = 22;
  r.msgUnused = 33;
  r.msgLogUnit = 0;
  r.msgDY = 4.0;
  set_line(1, "ERROR 0010 - x");
  DMESSAGE(-2);
  set_line(1, "CHECK 0010 - x");
  set_detail(1, "d");
  r.msgOneLine = -1;
  r.msgNoXYCount = 9;
  DMESSAGECLEAR();
  for (const auto& l : r.msgLine) EXPECT_EQ(text(l), std::string(10000, ' '));
  EXPECT_EQ(text(r.msgDetail1), std::string(10000, ' '));
  EXPECT_EQ(text(r.msgPrefix), std::string(8, ' '));
  EXPECT_EQ(text(r.msgWikiLink), std::string(64, ' '));
  EXPECT_EQ(r.msgX, -99999.0);
  EXPECT_EQ(r.msgY, -99999.0);
  EXPECT_EQ(r.msgOneLine, 0);
  EXPECT_EQ(r.msgNumber, 10);
  EXPECT_EQ(r.msgSeverity, 1);
  EXPECT_EQ(r.msgErrorCount, 1);
  DMESSAGERESETCOUNTERS();
  EXPECT_EQ(r.msgErrorCount, 0);
  EXPECT_EQ(r.msgNoXYCount, 9);
  EXPECT_EQ(r.msgDY, 4.0);
  EXPECT_EQ(r.reserved1, 11);
  EXPECT_EQ(r.reserved2, 22);
  EXPECT_EQ(r.msgUnused, 33);
}

// In a fresh process every member is NUL. DMESSAGE treats NUL-filled text members as blank, so
// only the host's line is printed, and reserved1 is left as set.
TEST(MessagesFirstUse, BlanksTextMembersThatAreStillNul) {
  const test::ChildResult c = run_child([] {
    // Fresh process: the record is all zero. The host writes a main line only.
    const char line[] = "WARNING 0060 - host text";
    std::memcpy(DMESSAGES.msgLine[0], line, sizeof line - 1);
    std::memset(DMESSAGES.msgLine[0] + sizeof line - 1, ' ', 10000 - (sizeof line - 1));
    DMESSAGES.reserved1 = 5;
    DMESSAGE(0);
    std::printf("%d %d %d %d\n", DMESSAGES.msgSeverity, DMESSAGES.msgNumber,
                DMESSAGES.msgWarningCount, DMESSAGES.reserved1);
  });
  EXPECT_EQ(c.out, "WARNING 0060 - host text\n2 60 1 5\n");
}

// With origin (10, 20), a position less than 1 away is unlocated. (11, 20) is exactly 1 away and
// is located, while (9.5, 19.5) is about 0.71 away and is not. Unlocated messages get the "NoXY: "
// prefix, add to msgNoXYCount and have y moved to y0 - count * dY. Both kinds add to the XY
// counter.
TEST_F(Messages, LocatedTest) {
  r.msgX0 = 10.0;
  r.msgY0 = 20.0;
  struct Case {
    double x, y;
    bool located;
  };
  const Case cases[] = {{11.0, 20.0, true},
                        {10.0, 20.999, false},
                        {10.0, 19.0, true},
                        {10.0, 20.0, false},
                        {9.5, 19.5, false}};
  for (const Case& c : cases) {
    const int32_t before = r.msgNoXYCount;
    const int32_t xy = r.msgErrorCountXY;
    set_line(1, "ERROR 0001 - e");
    double y = c.y;
    const std::string out = test::capture_output([&] { DMESSAGEXY(0, c.x, y); });
    EXPECT_EQ(out, std::string(c.located ? "XY: " : "NoXY: ") + "ERROR 0001 - e\n") << c.x;
    EXPECT_EQ(r.msgNoXYCount - before, c.located ? 0 : 1) << c.x;
    EXPECT_EQ(r.msgErrorCountXY - xy, 1);
    EXPECT_EQ(y, c.located ? c.y : 20.0 - r.msgNoXYCount * r.msgDY) << c.x;
  }
}

// With origin (0, 0) and dY 0, the first unlocated y becomes 0 - 1 * 0 = 0.
TEST_F(Messages, NonLocatedColumn) {
  // Load values: origin (0, 0) and no spacing.
  set_line(1, "ERROR 0001 - a");
  double y = 0.5;
  DMESSAGEXY(-2, 0.5, y);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(r.msgNoXYCount, 1);
  EXPECT_EQ(r.msgX, -99999.0);  // not drawn: the position stays unset

  // After the count is reset, dY 10 below 100 gives 100 - 1*10, 100 - 2*10 and 100 - 3*10. msgY0
  // itself is never moved.
  r.msgNoXYCount = 0;
  r.msgY0 = 100.0;
  r.msgDY = 10.0;
  for (const double expected : {90.0, 80.0, 70.0}) {
    set_line(1, "WARNING 0002 - w");
    const double x0 = r.msgX0;
    double y0 = r.msgY0;
    DMESSAGEXY(-2, x0, y0);
    EXPECT_EQ(y0, expected);
  }
  EXPECT_EQ(r.msgY0, 100.0);
  EXPECT_EQ(r.msgWarningCountXY, 3);
  EXPECT_EQ(r.msgWarningCount, 3);

  // UNSTABLE and unclassified messages without a position are neither placed nor prefixed,
  // and classified again by DMESSAGE without being counted.
  for (const char* line : {"UNSTABLE 0004 - u", "Progress note"}) {
    set_line(1, line);
    double yy = 100.0;
    const std::string out = test::capture_output([&] { DMESSAGEXY(0, 0.0, yy); });
    EXPECT_EQ(out, std::string(line) + "\n");
    EXPECT_EQ(yy, 100.0);
  }
  EXPECT_EQ(r.msgNoXYCount, 3);
  EXPECT_EQ(r.msgSeverity, 0);
}

// Mode -99 classifies and counts but writes nowhere. It also blanks the lines afterwards, while
// the number survives.
TEST_F(Messages, NoPrintingWithMinus99) {
  TempDir dir;
  const std::string csv = dir.file("m.csv");
  const std::string log = dir.file("m.log");
  open_output(7, csv);
  open_output(8, log);
  r.msgCsvUnit = 7;
  r.msgLogUnit = 8;
  set_line(1, "CHECK 0100 - c");
  set_detail(1, "d");
  double y = 50.0;
  EXPECT_EQ(test::capture_output([&] { DMESSAGEXY(-99, 50.0, y); }), "");
  EXPECT_EQ(r.msgCheckCount, 1);
  EXPECT_EQ(r.msgCheckCountXY, 1);
  EXPECT_EQ(r.msgNumber, 100);
  EXPECT_EQ(trimmed_text(r.msgLine[0]), "");
  platform::close_unit(7);
  platform::close_unit(8);
  EXPECT_EQ(TempDir::read(csv), "");
  EXPECT_EQ(TempDir::read(log), "");
}

// "Any text" at (5, 7) is 5 or more from the origin (0, 0), so it is located. It has severity 0,
// so no CSV line is written; only the UNSTABLE line appears, with its position.
TEST_F(Messages, LocatedMessagesGoOutWithTheirClassification) {
  TempDir dir;
  const std::string csv = dir.file("m.csv");
  open_output(9, csv);
  r.msgCsvUnit = 9;
  set_line(1, "Any text");
  double y = 7.0;
  DMESSAGEXY(-2, 5.0, y);
  set_line(1, "UNSTABLE 0020 - u");
  DMESSAGEXY(-2, 5.0, y);
  EXPECT_EQ(r.msgSeverity, 4);
  // Drawn at its position, which the CSV line then carries.
  EXPECT_EQ(TempDir::read(csv),
            " 0020, 4,           5.000,           7.000,\"UNSTABLE 0020 - u\","
            "\"\",\"\",\"\",\"" +
                kLink + "0020\"\n");
  platform::close_unit(9);
}

// DLINE writes a blank line, 80 underscores and a newline to the given unit and also to the
// console, so unit 4 and unit 0 together give two blocks on the console.
TEST_F(Messages, SeparatorLine) {
  TempDir dir;
  const std::string path = dir.file("d.log");
  const test::ChildResult c = run_child([&] {
    open_output(4, path);
    DLINE(4);
    DLINE(0);
  });
  const std::string block = "\n" + std::string(80, '_') + "\n";
  EXPECT_EQ(c.out, block + block);
  EXPECT_EQ(TempDir::read(path), block);
}

// A log or messages CSV file that cannot be written (a full disk): the run goes on, the first
// failed write to each names the file on the console once, and nothing more is written to
// it; the other file keeps receiving the messages.
TEST_F(Messages, UnwritableLogAndCsvFileAreReportedOnce) {
  TempDir dir;
  const std::string log = dir.file("run.log");
  const std::string csv = dir.file("run_messages.csv");
  const std::string logReport = "Unable to write to the log file \"" + log +
                                "\": No space left on device.  Later messages are shown on the "
                                "console only.\n";
  const std::string csvReport = "Unable to write to the messages CSV file \"" + csv +
                                "\": No space left on device.  Later messages are not written "
                                "to it.\n";
  for (const bool csvFails : {true, false}) {
    const test::ChildResult c = run_child([&] {
      open_output(5, log);
      open_output(6, csv);
      DMESSAGES.msgLogUnit = 5;
      DMESSAGES.msgCsvUnit = 6;
      // Exit code 77 tells the parent that the disk could not be filled, and the test is then
      // skipped.
      if (!test::fill_disk_for(log) || (csvFails && !test::fill_disk_for(csv))) std::_Exit(77);
      for (int i = 1; i <= 3; ++i) {
        set_line(1, "WARNING 0300 - number " + std::to_string(i));
        DMESSAGE(0);
        DLINE(5);
      }
      std::printf("warnings %d\n", DMESSAGES.msgWarningCount);
    });
    if (c.exited && c.status == 77) GTEST_SKIP() << "cannot make a file unwritable";
    ASSERT_TRUE(c.exited);
    // The run goes on to its end; the output given up makes its status 1.
    EXPECT_EQ(c.status, 1);
    const std::string rule = "\n" + std::string(80, '_') + "\n";
    // The CSV is written before the console text and the log after it, so each report lands on the
    // matching side of "number 1". Each report appears once.
    EXPECT_EQ(c.out, (csvFails ? csvReport : "") + "WARNING 0300 - number 1\n" + logReport + rule +
                         "WARNING 0300 - number 2\n" + rule + "WARNING 0300 - number 3\n" + rule +
                         "warnings 3\n");
    if (!csvFails) {
      const std::string lines = TempDir::read(csv);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;
    }
  }
}

// On reading back, nothing is printed. Both messages, including the one written at (3, 4), add to
// msgNoXYCount, so it reaches 2.
TEST_F(Messages, ReadsMessagesCsvBack) {
  TempDir dir;
  const std::string csv = dir.file("messages.csv");
  open_output(20, csv);
  r.msgCsvUnit = 20;
  set_line(1, "ERROR 0010 - bad \"value\"");
  set_detail(1, "Line = x, y");
  double x = 3.0, y = 4.0;
  DMESSAGEXY(-2, x, y);
  set_line(1, "CHECK 0011 - c");
  DMESSAGE(-2);
  platform::close_unit(20);
  r.msgCsvUnit = 0;
  DMESSAGERESETCOUNTERS();
  r.msgNoXYCount = 0;

  platform::OpenOptions in;
  in.status = platform::FileStatus::Old;
  ASSERT_EQ(platform::open_unit(21, csv, in), 0);
  // Nothing is printed; the messages are counted again and placed in the column.
  const std::string out = test::capture_output([] { readMessagesCsv(21); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(r.msgErrorCountXY, 1);
  EXPECT_EQ(r.msgCheckCountXY, 1);
  EXPECT_EQ(r.msgNoXYCount, 2);
  EXPECT_EQ(r.msgCheckCount, 1);
  platform::close_unit(21);
}

TEST_F(Messages, BrokenMessagesCsvEndsWithWarning) {
  TempDir dir;
  const std::string csv =
      dir.write("messages.csv",
                " 0010, 1,  1.0,  2.0,\"ERROR 0010 - e\",\"\"\nNumber,Severity\n"
                " 0011, 1,  1.0,  2.0,\"ERROR 0011 - f\",\"\"\n");
  platform::OpenOptions in;
  in.status = platform::FileStatus::Old;
  // The warning quotes supportAddress(), so the test sets it to a known value before the child
  // runs.
  supportAddress() = "help@example.org";
  const test::ChildResult c = run_child([&] {
    ASSERT_EQ(platform::open_unit(21, csv, in), 0);
    readMessagesCsv(21);
    std::printf("%d %d\n", DMESSAGES.msgErrorCount, DMESSAGES.msgWarningCount);
  });
  // Reading stops at the header-like line: only the first error is counted. The problem is
  // reported as an unlocated WARNING 0300, which raises the warning count to 1.
  EXPECT_EQ(c.out,
            "\nNoXY: WARNING 0300 - Problem with reading messages.csv file - please contact "
            "help@example.org.\n               Some or all non-spatial messages may not appear "
            "in _messages GIS layer.\n1 1\n");
}

// Exported versions take pointers. With y0 100 and dY 5, the unlocated y becomes 100 - 1*5 = 95.
TEST_F(Messages, ExportedEntryPoints) {
  r.msgY0 = 100.0;
  r.msgDY = 5.0;
  set_line(1, "ERROR 0003 - e");
  const int32_t n = -2;
  const double x = 0.0;
  double y = 100.0;
  ::DMESSAGEXY(&n, &x, &y);
  EXPECT_EQ(y, 95.0);
  ::DMESSAGEXY(&n, &x, nullptr);  // a missing y reads as 0.0: 100 away, located
  EXPECT_EQ(r.msgNoXYCount, 1);
  ::DMESSAGERESETCOUNTERS();
  EXPECT_EQ(r.msgErrorCount, 0);
  set_line(1, "WARNING 0001 - w");
  ::DMESSAGE(&n);
  EXPECT_EQ(r.msgWarningCount, 1);
  set_line(1, "x");
  ::DMESSAGECLEAR();
  EXPECT_EQ(text(r.msgLine[0]), std::string(10000, ' '));
}

}  // namespace
}  // namespace vq2::messages
