#include "platform/unit_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process_end.h"
#include "platform/system.h"
#include "support/child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace vq2::platform {
namespace {

using test::TempDir;

OpenOptions formatted(FileStatus status = FileStatus::Unknown) {
  OpenOptions o;
  o.status = status;
  return o;
}

OpenOptions binary(FileStatus status = FileStatus::Replace, ByteOrder order = ByteOrder::Little) {
  OpenOptions o;
  o.status = status;
  o.form = FileForm::Binary;
  o.byteOrder = order;
  return o;
}

// The options o, writing at the end of the file.
OpenOptions appending(OpenOptions o) {
  o.access = FileAccess::Append;
  return o;
}

OpenOptions direct(int32_t recordLength, FileStatus status = FileStatus::Replace) {
  OpenOptions o = binary(status);
  o.access = FileAccess::Direct;
  o.recordLength = recordLength;
  return o;
}

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

std::vector<std::string> read_all_lines(int32_t unit) {
  std::vector<std::string> lines;
  std::string line;
  int rc = kOk;
  while ((rc = read_line(unit, line)) == kOk) lines.push_back(line);
  EXPECT_EQ(rc, kEnd);
  EXPECT_EQ(read_line(unit, line), kEnd);  // the end stays the end
  return lines;
}

// ---- Names ----------------------------------------------------------------------------

TEST(PosixPath, MapsWindowsNames) {
  const struct {
    std::string_view name, path;
  } cases[] = {
      {"C:\\run\\in\\a.txt", "/run/in/a.txt"},
      {"c:rel\\x.csv", "rel/x.csv"},
      {"  D:\\x.mif   ", "/x.mif"},
      {"\\\\server\\share\\f.shp", "//server/share/f.shp"},
      {"dir/sub\\f.txt", "dir/sub/f.txt"},
      {"1:\\x", "1:/x"},
      {"a b.txt  ", "a b.txt"},
      {"     ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(posix_path(c.name), c.path) << c.name;
}

// ---- Opening: status, action, reopening ---------------------------------------------------

TEST(Units, StatusDecidesWhatHappensToTheFile) {
  const struct {
    FileStatus status;
    bool exists;
    int rc;
    std::string after;  // the file after writing "ab" as one line and closing
  } cases[] = {
      {FileStatus::Old, false, ENOENT, ""},      {FileStatus::Old, true, kOk, "ab\n content\n"},
      {FileStatus::Replace, false, kOk, "ab\n"}, {FileStatus::Replace, true, kOk, "ab\n"},
      {FileStatus::Unknown, false, kOk, "ab\n"}, {FileStatus::Unknown, true, kOk, "ab\n content\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string name = dir.file("f.txt");
    if (c.exists) dir.write("f.txt", "old content\n");
    std::string message;
    ASSERT_EQ(open_unit(20, name, formatted(c.status), &message), c.rc);
    if (c.rc != kOk) {
      EXPECT_EQ(message,
                "Unable to open file \"" + name + "\" on unit 20: No such file or directory");
      EXPECT_FALSE(unit_is_open(20));
      EXPECT_FALSE(std::filesystem::exists(name));
      continue;
    }
    EXPECT_EQ(write_text(20, "ab"), kOk);
    EXPECT_EQ(close_unit(20), kOk);
    EXPECT_EQ(TempDir::read(name), c.after);
  }
}

TEST(Units, OpeningAnOpenUnitClosesItFirst) {
  TempDir dir;
  ASSERT_EQ(open_unit(7, dir.file("a.txt"), formatted()), kOk);
  ASSERT_EQ(write_text(7, "left open", false), kOk);
  ASSERT_EQ(open_unit(7, dir.file("b.txt"), formatted()), kOk);
  EXPECT_EQ(TempDir::read(dir.file("a.txt")), "left open\n");
  EXPECT_EQ(unit_name(7), dir.file("b.txt"));
  close_all_units();
  EXPECT_FALSE(unit_is_open(7));
}

TEST(Units, AnyUnitNumberAndTheNameAsGiven) {
  TempDir dir;
  const std::string name = "  " + dir.file("x.txt") + "   ";
  for (const int32_t unit : {0, -5, 2147483647, -2147483647 - 1}) {
    ASSERT_EQ(open_unit(unit, name, formatted()), kOk) << unit;
    EXPECT_TRUE(unit_is_open(unit));
    EXPECT_EQ(unit_name(unit), dir.file("x.txt"));
    ASSERT_TRUE(unit_options(unit).has_value());
    EXPECT_EQ(unit_options(unit)->form, FileForm::Formatted);
  }
  close_all_units();
  for (const int32_t unit : {0, -5, 2147483647}) EXPECT_FALSE(unit_is_open(unit));
  EXPECT_EQ(unit_name(0), "");
  EXPECT_FALSE(unit_options(0).has_value());
}

TEST(Units, ActionRestrictsTheUnit) {
  TempDir dir;
  const std::string name = dir.write("f.txt", "line\n");
  OpenOptions readOnly = formatted(FileStatus::Old);
  readOnly.action = FileAction::Read;
  ASSERT_EQ(open_unit(1, name, readOnly), kOk);
  EXPECT_EQ(write_text(1, "x"), kWrongUse);
  std::string line;
  EXPECT_EQ(read_line(1, line), kOk);
  EXPECT_EQ(line, "line");

  OpenOptions writeOnly = formatted(FileStatus::Old);
  writeOnly.action = FileAction::Write;
  writeOnly.access = FileAccess::Append;
  ASSERT_EQ(open_unit(2, name, writeOnly), kOk);
  EXPECT_EQ(read_line(2, line), kWrongUse);  // a failure, not an end
  EXPECT_EQ(backspace_unit(2), kWrongUse);
  EXPECT_EQ(write_text(2, "more"), kOk);
  close_all_units();
  EXPECT_EQ(TempDir::read(name), "line\nmore\n");
}

TEST(Units, DefaultActionReadsAFileThatMayNotBeWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  TempDir dir;
  const std::string name = dir.write("ro.txt", "kept\n");
  ::chmod(name.c_str(), 0444);
  ASSERT_EQ(open_unit(3, name, formatted(FileStatus::Old)), kOk);
  std::string line;
  EXPECT_EQ(read_line(3, line), kOk);
  EXPECT_EQ(write_text(3, "x"), kWrongUse);
  OpenOptions rw = formatted(FileStatus::Old);
  rw.action = FileAction::ReadWrite;
  EXPECT_EQ(open_unit(4, name, rw), EACCES);
  EXPECT_EQ(open_unit(5, name, formatted(FileStatus::Replace)), EACCES);
  close_all_units();
}

// ---- Formatted lines ------------------------------------------------------------------

TEST(Units, LinesOfATextFile) {
  const struct {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nlast without newline", {"a", "last without newline"}},
      {"a\r\nb\r", {"a", "b"}},
      {"", {}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"x\ry\n", {"x\ry"}},
      {"  lead  \n\tt\n", {"  lead  ", "\tt"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(open_unit(8, dir.write("f.txt", c.content), formatted(FileStatus::Old)), kOk);
    EXPECT_EQ(read_all_lines(8), c.lines) << c.content;
    close_unit(8);
  }
}

TEST(Units, LineIntoAFixedLengthText) {
  const struct {
    std::string content;
    std::size_t length;
    std::string text;
  } cases[] = {
      {"abcdef\n", 4, "abcd"}, {"ab\n", 4, "ab  "}, {"ab\r\n", 3, "ab "}, {"abc\r\n", 3, "abc"},
      {"\n", 2, "  "},         {"xyz", 5, "xyz  "}, {"abc\n", 0, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(open_unit(9, dir.write("f.txt", c.content), formatted(FileStatus::Old)), kOk);
    std::string out(c.length, '#');
    EXPECT_EQ(read_line(9, std::span<char>(out)), kOk);
    EXPECT_EQ(out, c.text) << c.content;
    std::string untouched(c.length, '#');
    EXPECT_EQ(read_line(9, std::span<char>(untouched)), kEnd);
    EXPECT_EQ(untouched, std::string(c.length, '#'));  // unchanged at the end
    close_unit(9);
  }
}

TEST(Units, LinesLongerThanTheBuffer) {
  // A line far beyond the read buffer, and a CR that is the last byte of one buffer while
  // its newline is the first of the next.
  const std::string huge(200000, 'h');
  const std::string edge(65535, 'e');
  const std::string content = huge + "\r\n" + edge + "\r\n" + "tail";
  TempDir dir;
  ASSERT_EQ(open_unit(10, dir.write("big.txt", content), formatted(FileStatus::Old)), kOk);
  EXPECT_EQ(read_all_lines(10), (std::vector<std::string>{huge, edge, "tail"}));
  ASSERT_EQ(rewind_unit(10), kOk);
  std::string fixed(10, '#');
  EXPECT_EQ(read_line(10, std::span<char>(fixed)), kOk);
  EXPECT_EQ(fixed, std::string(10, 'h'));
  std::string line;
  EXPECT_EQ(read_line(10, line), kOk);
  EXPECT_EQ(line, edge);
  // Back over the long lines, across buffers.
  EXPECT_EQ(backspace_unit(10), kOk);
  EXPECT_EQ(backspace_unit(10), kOk);
  EXPECT_EQ(unit_position(10), 0);
  EXPECT_EQ(read_line(10, line), kOk);
  EXPECT_EQ(line, huge);
  close_unit(10);
}

TEST(Units, BackspaceRewindAndEnd) {
  TempDir dir;
  ASSERT_EQ(open_unit(11, dir.write("f.txt", "one\ntwo\r\n\nfour"), formatted(FileStatus::Old)),
            kOk);
  std::string line;
  EXPECT_EQ(backspace_unit(11), kOk);  // at the start: nothing happens
  EXPECT_EQ(unit_position(11), 0);
  EXPECT_FALSE(at_end(11));
  const struct {
    int op;  // 0 read, 1 backspace, 2 rewind
    std::string line;
    bool end;  // at_end afterwards
  } steps[] = {
      {0, "one", false}, {0, "two", false}, {1, "", false}, {0, "two", false},
      {0, "", false},    {0, "four", true}, {1, "", false}, {0, "four", true},
      {1, "", false},    {1, "", false},    {0, "", false}, {2, "", false},
      {0, "one", false}, {1, "", false},    {1, "", false}, {0, "one", false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    if (s.op == 0) {
      ASSERT_EQ(read_line(11, line), kOk) << i;
      EXPECT_EQ(line, s.line) << i;
    } else {
      ASSERT_EQ(s.op == 1 ? backspace_unit(11) : rewind_unit(11), kOk) << i;
    }
    EXPECT_EQ(at_end(11), s.end) << i;
  }
  close_unit(11);

  ASSERT_EQ(open_unit(12, dir.write("empty.txt", ""), formatted(FileStatus::Old)), kOk);
  EXPECT_TRUE(at_end(12));
  EXPECT_EQ(read_line(12, line), kEnd);
  close_unit(12);
}

TEST(Units, WriteWithAndWithoutLineAdvance) {
  TempDir dir;
  const std::string name = dir.file("out.txt");
  ASSERT_EQ(open_unit(13, name, formatted(FileStatus::Replace)), kOk);
  EXPECT_EQ(write_text(13, "Trying ", false), kOk);
  EXPECT_EQ(TempDir::read(name), "Trying ");  // unbuffered: in the file at once
  EXPECT_EQ(write_text(13, "OK."), kOk);
  EXPECT_EQ(write_text(13, ""), kOk);
  EXPECT_EQ(write_text(13, "open", false), kOk);
  EXPECT_EQ(write_text(13, " still", false), kOk);
  EXPECT_EQ(TempDir::read(name), "Trying OK.\n\nopen still");
  EXPECT_EQ(close_unit(13), kOk);  // ends the open line
  EXPECT_EQ(TempDir::read(name), "Trying OK.\n\nopen still\n");

  // Rewinding after a line left open ends it first.
  ASSERT_EQ(open_unit(13, name, formatted(FileStatus::Old)), kOk);
  read_all_lines(13);
  EXPECT_EQ(write_text(13, "x", false), kOk);
  EXPECT_EQ(rewind_unit(13), kOk);
  EXPECT_EQ(read_all_lines(13), (std::vector<std::string>{"Trying OK.", "", "open still", "x"}));
  close_unit(13);
}

TEST(Units, BlockSizeBuffersOutputUntilFlush) {
  TempDir dir;
  const std::string name = dir.file("blocks.txt");
  OpenOptions o = formatted(FileStatus::Replace);
  o.blockSize = 4096;
  ASSERT_EQ(open_unit(14, name, o), kOk);
  std::string expected;
  for (int i = 0; i < 1000; ++i) {  // more than one block
    const std::string l = "line " + std::to_string(i);
    ASSERT_EQ(write_text(14, l), kOk);
    expected += l + "\n";
  }
  const std::string partial = TempDir::read(name);
  EXPECT_LT(partial.size(), expected.size());
  EXPECT_EQ(partial, expected.substr(0, partial.size()));
  EXPECT_EQ(flush_unit(14), kOk);
  EXPECT_EQ(TempDir::read(name), expected);
  EXPECT_EQ(unit_size(14), static_cast<int64_t>(expected.size()));
  close_unit(14);
}

// Without a block size, formatted output waits in the file's buffer too: the file holds it
// after a flush, once the buffer is full, and after the close.
TEST(Units, FormattedOutputIsBufferedUntilFlushOrClose) {
  TempDir dir;
  const std::string name = dir.file("lines.txt");
  ASSERT_EQ(open_unit(16, name, formatted(FileStatus::Replace)), kOk);
  ASSERT_EQ(write_text(16, "first"), kOk);
  ASSERT_EQ(write_text(16, "second"), kOk);
  EXPECT_EQ(TempDir::read(name), "");
  EXPECT_EQ(flush_unit(16), kOk);
  EXPECT_EQ(TempDir::read(name), "first\nsecond\n");

  std::string expected = "first\nsecond\n";
  const std::string line(99, 'x');
  for (int i = 0; i < 2000; ++i) {  // 200,000 bytes: more than the buffer holds
    ASSERT_EQ(write_text(16, line), kOk);
    expected += line + "\n";
  }
  const std::string partial = TempDir::read(name);
  EXPECT_GT(partial.size(), 14u);
  EXPECT_LT(partial.size(), expected.size());
  EXPECT_EQ(partial, expected.substr(0, partial.size()));
  EXPECT_EQ(close_unit(16), kOk);
  EXPECT_EQ(TempDir::read(name), expected);
}

// A write failure that a later flush finds belongs to the unit: the flush reports it, and
// since the output is still pending, so does the close.
TEST(Units, AWriteFailureFoundByAFlushIsReported) {
  ASSERT_EQ(open_unit(17, "/dev/full", formatted(FileStatus::Replace)), kOk);
  EXPECT_EQ(write_text(17, "pending"), kOk);
  EXPECT_EQ(flush_unit(17), ENOSPC);
  EXPECT_EQ(flush_all_units(), ENOSPC);
  EXPECT_EQ(flush_file("/dev/full"), ENOSPC);
  EXPECT_EQ(close_unit(17), ENOSPC);
  EXPECT_FALSE(unit_is_open(17));

  // A write that finds the buffer full reports the failure itself.
  ASSERT_EQ(open_unit(17, "/dev/full", formatted(FileStatus::Replace)), kOk);
  const std::string line(999, 'x');
  int rc = kOk;
  for (int i = 0; i < 100 && rc == kOk; ++i) rc = write_text(17, line);
  EXPECT_EQ(rc, ENOSPC);
  EXPECT_EQ(close_unit(17), ENOSPC);
  // The output lost on purpose is recorded: at the end it would make the status 1.
  EXPECT_TRUE(output_lost());
  detail::forget_lost_output();
}

// flush_file writes what was buffered for a file open here under any of its names; a file
// that is not open is left alone.
TEST(Units, FlushFileByName) {
  TempDir dir;
  const std::string name = dir.file("named.txt");
  ASSERT_EQ(open_unit(18, name, formatted(FileStatus::Replace)), kOk);
  ASSERT_EQ(write_text(18, "pending"), kOk);
  EXPECT_EQ(flush_file(dir.file("./named.txt")), kOk);
  EXPECT_EQ(TempDir::read(name), "pending\n");
  EXPECT_EQ(flush_file(dir.file("other.txt")), kOk);
  close_unit(18);
}

TEST(Units, AppendWritesAtTheEnd) {
  TempDir dir;
  const std::string text = dir.write("log.txt", "first\n");
  OpenOptions o = appending(formatted(FileStatus::Unknown));
  ASSERT_EQ(open_unit(15, text, o), kOk);
  EXPECT_TRUE(at_end(15));
  EXPECT_EQ(write_text(15, "second"), kOk);
  close_unit(15);
  EXPECT_EQ(TempDir::read(text), "first\nsecond\n");

  const std::string bin = dir.write("data.bin", bytes({1, 2}));
  const OpenOptions b = appending(binary(FileStatus::Unknown));
  ASSERT_EQ(open_unit(15, bin, b), kOk);
  EXPECT_EQ(unit_position(15), 2);
  EXPECT_EQ(write_number<int16_t>(15, 0x0304, ByteOrder::Big), kOk);
  close_unit(15);
  EXPECT_EQ(TempDir::read(bin), bytes({1, 2, 3, 4}));

  o.status = FileStatus::Unknown;  // append to a file that does not exist yet creates it
  ASSERT_EQ(open_unit(15, dir.file("new.txt"), o), kOk);
  EXPECT_EQ(write_text(15, "n"), kOk);
  close_unit(15);
  EXPECT_EQ(TempDir::read(dir.file("new.txt")), "n\n");
}

// ---- Binary values ---------------------------------------------------------------------

struct ValueCase {
  std::function<int(int32_t, ByteOrder)> write;
  std::function<bool(int32_t, ByteOrder)> readBack;  // reads the value and compares it
  std::string little, big;
};

template <class T>
ValueCase value_case(T v, std::string little, std::string big) {
  return {[v](int32_t u, ByteOrder o) { return write_number<T>(u, v, o); },
          [v](int32_t u, ByteOrder o) {
            T r{};
            return read_number(u, r, o) == kOk && std::memcmp(&r, &v, sizeof v) == 0;
          },
          std::move(little), std::move(big)};
}

TEST(Units, BinaryValuesInBothByteOrders) {
  const ValueCase cases[] = {
      value_case<int8_t>(-2, bytes({0xfe}), bytes({0xfe})),
      value_case<uint8_t>(200, bytes({0xc8}), bytes({0xc8})),
      value_case<int16_t>(0x0102, bytes({2, 1}), bytes({1, 2})),
      value_case<int16_t>(-2, bytes({0xfe, 0xff}), bytes({0xff, 0xfe})),
      value_case<int32_t>(9994, bytes({0x0a, 0x27, 0, 0}), bytes({0, 0, 0x27, 0x0a})),
      value_case<int32_t>(-1000, bytes({0x18, 0xfc, 0xff, 0xff}), bytes({0xff, 0xff, 0xfc, 0x18})),
      value_case<int64_t>(0x0102030405060708, bytes({8, 7, 6, 5, 4, 3, 2, 1}),
                          bytes({1, 2, 3, 4, 5, 6, 7, 8})),
      value_case<float>(1.0f, bytes({0, 0, 0x80, 0x3f}), bytes({0x3f, 0x80, 0, 0})),
      value_case<double>(-2.5, bytes({0, 0, 0, 0, 0, 0, 4, 0xc0}),
                         bytes({0xc0, 4, 0, 0, 0, 0, 0, 0})),
  };
  for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
    TempDir dir;
    const std::string name = dir.file("v.bin");
    std::string expected;
    ASSERT_EQ(open_unit(16, name, binary()), kOk);
    for (const auto& c : cases) {
      ASSERT_EQ(c.write(16, order), kOk);
      expected += order == ByteOrder::Little ? c.little : c.big;
    }
    EXPECT_EQ(close_unit(16), kOk);
    EXPECT_EQ(TempDir::read(name), expected);

    ASSERT_EQ(open_unit(16, name, binary(FileStatus::Old)), kOk);
    for (std::size_t i = 0; i < std::size(cases); ++i)
      EXPECT_TRUE(cases[i].readBack(16, order)) << i;
    EXPECT_TRUE(at_end(16));
    int32_t more = 7;
    EXPECT_EQ(read_number(16, more, order), kEnd);
    EXPECT_EQ(more, 7);
    close_unit(16);
  }
}

TEST(Units, UnitByteOrderIsTheDefault) {
  TempDir dir;
  const std::string name = dir.file("be.bin");
  ASSERT_EQ(open_unit(17, name, binary(FileStatus::Replace, ByteOrder::Big)), kOk);
  EXPECT_EQ(unit_byte_order(17), ByteOrder::Big);
  EXPECT_EQ(write_number<int32_t>(17, 50), kOk);
  EXPECT_EQ(write_number<double>(17, 1.0), kOk);
  EXPECT_EQ(seek_unit(17, 0), kOk);
  int32_t i = 0;
  EXPECT_EQ(read_number(17, i), kOk);
  EXPECT_EQ(i, 50);
  EXPECT_EQ(unit_position(17), 4);
  close_unit(17);
  EXPECT_EQ(TempDir::read(name), bytes({0, 0, 0, 50, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0}));
}

TEST(Units, RawBytesPositionAndSize) {
  TempDir dir;
  const std::string name = dir.file("raw.bin");
  ASSERT_EQ(open_unit(18, name, binary()), kOk);
  EXPECT_EQ(write_bytes(18, "abcdef", 6), kOk);
  EXPECT_EQ(unit_size(18), 6);
  EXPECT_EQ(seek_unit(18, 10), kOk);  // beyond the end: the gap reads as zeros
  EXPECT_EQ(write_bytes(18, "z", 1), kOk);
  EXPECT_EQ(unit_size(18), 11);
  EXPECT_EQ(seek_unit(18, 2), kOk);
  char b[4] = {};
  EXPECT_EQ(read_bytes(18, b, 4), kOk);
  EXPECT_EQ(std::string(b, 4), "cdef");
  EXPECT_EQ(unit_position(18), 6);
  char rest[8] = {};
  EXPECT_EQ(read_bytes(18, rest, 8), kEnd);  // only five bytes left
  EXPECT_EQ(unit_position(18), 11);
  EXPECT_TRUE(at_end(18));
  close_unit(18);
  EXPECT_EQ(TempDir::read(name), std::string("abcdef\0\0\0\0z", 11));
}

TEST(Units, LargeBinaryWritesAndReadsPassTheBuffer) {
  TempDir dir;
  const std::string name = dir.file("large.bin");
  std::string data(300000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(open_unit(19, name, binary()), kOk);
  EXPECT_EQ(write_bytes(19, "<", 1), kOk);
  EXPECT_EQ(write_bytes(19, data.data(), data.size()), kOk);
  EXPECT_EQ(write_bytes(19, ">", 1), kOk);
  EXPECT_EQ(rewind_unit(19), kOk);
  std::string back(data.size() + 2, '\0');
  EXPECT_EQ(read_bytes(19, back.data(), back.size()), kOk);
  EXPECT_EQ(back, "<" + data + ">");
  close_unit(19);
  EXPECT_EQ(TempDir::read(name), "<" + data + ">");
}

// Two units on one file, one per byte order, writing each field through its own unit and
// zeros of the same length through the other, zeros first: the bytes are those of a single
// writer. An older, longer file is cut to the written size at close.
TEST(Units, TwoUnitsOnOneFileWriteInProgramOrder) {
  TempDir dir;
  const std::string name = dir.write("pair.shx", std::string(5000, 'X'));
  OpenOptions le = binary(FileStatus::Unknown, ByteOrder::Little);
  le.lock = FileLock::Shared;
  le.truncateAtClose = true;
  OpenOptions be = le;
  be.byteOrder = ByteOrder::Big;
  ASSERT_EQ(open_unit(30, name, le), kOk);
  ASSERT_EQ(open_unit(31, name, be), kOk);
  const auto field = [](int32_t zeros, int32_t value, int32_t v) {
    ASSERT_EQ(write_number<int32_t>(zeros, 0), kOk);
    ASSERT_EQ(write_number<int32_t>(value, v), kOk);
  };
  field(30, 31, 9994);             // big-endian file code
  field(31, 30, 1000);             // little-endian version
  EXPECT_EQ(close_unit(30), kOk);  // the little-endian unit is done after its part
  ASSERT_EQ(write_number<int32_t>(31, 50), kOk);
  ASSERT_EQ(write_number<int32_t>(31, 10), kOk);
  EXPECT_EQ(close_unit(31), kOk);
  EXPECT_EQ(TempDir::read(name),
            bytes({0, 0, 0x27, 0x0a, 0xe8, 3, 0, 0, 0, 0, 0, 50, 0, 0, 0, 10}));
}

TEST(Units, ReplacingAFileOpenOnAnotherUnit) {
  TempDir dir;
  const std::string name = dir.file("r.bin");
  OpenOptions buffered = binary();
  ASSERT_EQ(open_unit(32, name, buffered), kOk);
  ASSERT_EQ(write_bytes(32, "0123456789", 10), kOk);
  ASSERT_EQ(open_unit(33, name, binary(FileStatus::Replace)), kOk);
  EXPECT_EQ(unit_size(33), 0);
  EXPECT_EQ(write_bytes(33, "ab", 2), kOk);
  close_all_units();
  EXPECT_EQ(TempDir::read(name), "ab");
}

// ---- Direct access -----------------------------------------------------------------------

TEST(Units, DirectRecords) {
  TempDir dir;
  const std::string name = dir.file("d.bin");
  ASSERT_EQ(open_unit(40, name, direct(4)), kOk);
  EXPECT_EQ(write_direct(40, 3, "CCCC", 4), kOk);
  EXPECT_EQ(write_direct(40, 1, "AAAA", 4), kOk);
  EXPECT_EQ(unit_size(40), 12);
  char r[4] = {};
  EXPECT_EQ(read_direct(40, 2, r, 4), kOk);  // never written: zeros
  EXPECT_EQ(std::string(r, 4), std::string(4, '\0'));
  EXPECT_EQ(read_direct(40, 3, r, 4), kOk);
  EXPECT_EQ(std::string(r, 4), "CCCC");
  EXPECT_EQ(read_direct(40, 4, r, 4), kEnd);
  EXPECT_EQ(read_direct(40, 1000000, r, 4), kEnd);
  // A read or write longer than a record runs on into the next records.
  EXPECT_EQ(write_direct(40, 2, "bbbbCCCCdddd", 12), kOk);
  char span[8] = {};
  EXPECT_EQ(read_direct(40, 1, span, 8), kOk);
  EXPECT_EQ(std::string(span, 8), "AAAAbbbb");
  EXPECT_EQ(read_direct(40, 4, span, 8), kEnd);  // only one record left
  // Values at a record, in the unit's order or another.
  EXPECT_EQ(seek_record(40, 2), kOk);
  EXPECT_EQ(write_number<int32_t>(40, 64, ByteOrder::Big), kOk);
  EXPECT_EQ(seek_record(40, 2), kOk);
  int32_t v = 0;
  EXPECT_EQ(read_number(40, v, ByteOrder::Big), kOk);
  EXPECT_EQ(v, 64);
  close_unit(40);
  EXPECT_EQ(TempDir::read(name), "AAAA" + bytes({0, 0, 0, 64}) + "CCCCdddd");

  // Reopened with a record length of 8 and status old: nothing else of the file changes.
  ASSERT_EQ(open_unit(41, name, direct(8, FileStatus::Old)), kOk);
  EXPECT_EQ(write_direct(41, 2, "xy", 2), kOk);
  close_unit(41);
  EXPECT_EQ(TempDir::read(name), "AAAA" + bytes({0, 0, 0, 64}) + "xyCCdddd");
}

// ---- Unformatted records -----------------------------------------------------------------

TEST(Units, UnformattedRecordsAreFramedByTheirLength) {
  TempDir dir;
  const std::string name = dir.file("u.dat");
  OpenOptions o;
  o.status = FileStatus::Replace;
  o.form = FileForm::Unformatted;
  ASSERT_EQ(open_unit(50, name, o), kOk);
  const std::string big(70000, 'b');
  EXPECT_EQ(write_record(50, "abc"), kOk);
  EXPECT_EQ(write_record(50, ""), kOk);
  EXPECT_EQ(write_number<int32_t>(50, 258), kOk);  // one value, one record
  EXPECT_EQ(write_record(50, big), kOk);
  close_unit(50);
  const std::string file = TempDir::read(name);
  EXPECT_EQ(file.substr(0, 31), bytes({3, 0, 0, 0}) + "abc" + bytes({3, 0, 0, 0}) +
                                    bytes({0, 0, 0, 0, 0, 0, 0, 0}) +
                                    bytes({4, 0, 0, 0, 2, 1, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(file.size(), 31u + 8 + big.size());
  EXPECT_EQ(file.substr(31, 4), bytes({0x70, 0x11, 1, 0}));

  o.status = FileStatus::Old;
  ASSERT_EQ(open_unit(50, name, o), kOk);
  std::string rec;
  EXPECT_EQ(read_record(50, rec), kOk);
  EXPECT_EQ(rec, "abc");
  EXPECT_EQ(read_record(50, rec), kOk);
  EXPECT_EQ(rec, "");
  int32_t v = 0;
  EXPECT_EQ(read_number(50, v), kOk);
  EXPECT_EQ(v, 258);
  EXPECT_EQ(read_record(50, rec), kOk);
  EXPECT_EQ(rec, big);
  EXPECT_TRUE(at_end(50));
  EXPECT_EQ(read_record(50, rec), kEnd);
  EXPECT_EQ(backspace_unit(50), kOk);
  EXPECT_EQ(backspace_unit(50), kOk);
  EXPECT_EQ(read_number(50, v), kOk);
  EXPECT_EQ(v, 258);
  EXPECT_EQ(rewind_unit(50), kOk);
  EXPECT_EQ(backspace_unit(50), kOk);  // at the start: nothing happens
  EXPECT_EQ(read_record(50, rec), kOk);
  EXPECT_EQ(rec, "abc");
  close_unit(50);
}

TEST(Units, BrokenRecordFramingIsAFailure) {
  OpenOptions o;
  o.status = FileStatus::Old;
  o.form = FileForm::Unformatted;
  const struct {
    std::string content;
    int rc;
  } cases[] = {
      {bytes({3, 0, 0, 0}) + "abc" + bytes({4, 0, 0, 0}), kBadRecord},  // lengths differ
      {bytes({0xff, 0xff, 0xff, 0x7f}) + "abc", kBadRecord},            // longer than the file
      {bytes({0xff, 0xff, 0xff, 0xff}), kBadRecord},                    // beyond 32 bits signed
      {bytes({3, 0}), kBadRecord},                                      // a cut length
      {"", kEnd},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(open_unit(51, dir.write("u.dat", c.content), o), kOk);
    std::string rec = "kept";
    EXPECT_EQ(read_record(51, rec), c.rc);
    int32_t v = 0;
    EXPECT_EQ(read_number(51, v), c.rc);
    close_unit(51);
  }
}

// ---- Truncation at close -------------------------------------------------------------------

TEST(Units, TruncateAtCloseCutsTheOldTail) {
  const struct {
    bool truncate;
    std::function<void(int32_t)> write;
    std::string after;
  } cases[] = {
      {false, [](int32_t u) { write_bytes(u, "new", 3); }, "new-old-old-old"},
      {true, [](int32_t u) { write_bytes(u, "new", 3); }, "new"},
      {true, [](int32_t) {}, "old-old-old-old"},  // a unit that wrote nothing cuts nothing
      {true,
       [](int32_t u) {
         char b[4];
         read_bytes(u, b, 4);
       },
       "old-old-old-old"},
      {true,
       [](int32_t u) {
         write_bytes(u, "longer", 6);
         rewind_unit(u);
         write_bytes(u, "L", 1);
       },
       "Longer"},
      {true,
       [](int32_t u) {
         seek_unit(u, 4);
         write_bytes(u, "x", 1);
       },
       "old-x"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string name = dir.write("s.bin", "old-old-old-old");
    OpenOptions o = binary(FileStatus::Unknown);
    o.truncateAtClose = c.truncate;
    ASSERT_EQ(open_unit(60, name, o), kOk);
    c.write(60);
    EXPECT_EQ(close_unit(60), kOk);
    EXPECT_EQ(TempDir::read(name), c.after);
  }
  // A formatted file keeps the line ended at close.
  TempDir dir;
  const std::string name = dir.write("s.txt", "a much longer old line\n");
  OpenOptions o = formatted(FileStatus::Unknown);
  o.truncateAtClose = true;
  ASSERT_EQ(open_unit(61, name, o), kOk);
  write_text(61, "short", false);
  close_unit(61);
  EXPECT_EQ(TempDir::read(name), "short\n");
}

// ---- Locks, append units, forked children ---------------------------------------------------

OpenOptions locked(FileLock lock, FileStatus status = FileStatus::Unknown) {
  OpenOptions o = formatted(status);
  o.lock = lock;
  return o;
}

// Another program holding a file: a child process that opens it with the lock and keeps it
// open until released.
class OtherProgram {
 public:
  OtherProgram(const std::string& name, FileLock lock) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      char c = open_unit(90, name, locked(lock)) == kOk ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      std::_Exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    opened_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~OtherProgram() {
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

TEST(Units, LocksExcludeOtherProgramsOnly) {
  TempDir dir;
  const std::string name = dir.write("held.txt", "kept\n");
  constexpr auto kNone = FileLock::None;
  constexpr auto kShared = FileLock::Shared;
  constexpr auto kAlone = FileLock::Exclusive;
  const struct {
    FileLock held, asked;
    int rc;
  } cases[] = {
      {kShared, kShared, kOk},    {kShared, kAlone, kLocked}, {kShared, kNone, kOk},
      {kAlone, kShared, kLocked}, {kAlone, kAlone, kLocked},  {kAlone, kNone, kOk},
      {kNone, kAlone, kOk},
  };
  for (const auto& c : cases) {
    const OtherProgram other(name, c.held);
    ASSERT_TRUE(other.opened());
    // A refused replacing open changes nothing in the file.
    EXPECT_EQ(open_unit(91, name, locked(c.asked, FileStatus::Replace)), c.rc)
        << static_cast<int>(c.held) << static_cast<int>(c.asked);
    close_unit(91);
    if (c.rc == kLocked) {
      EXPECT_EQ(TempDir::read(name), "kept\n");
    }
    dir.write("held.txt", "kept\n");
  }
  // Units of one process never exclude each other: the lock is raised to what they need.
  ASSERT_EQ(open_unit(92, name, locked(kShared)), kOk);
  ASSERT_EQ(open_unit(93, name, locked(kAlone)), kOk);
  EXPECT_FALSE(OtherProgram(name, kShared).opened());
  close_unit(93);  // lowered to what the remaining unit needs
  EXPECT_TRUE(OtherProgram(name, kShared).opened());
  EXPECT_FALSE(OtherProgram(name, kAlone).opened());
  close_unit(92);
  EXPECT_TRUE(OtherProgram(name, kAlone).opened());
}

// The cut at close waits for no one: while another program holds the file, nothing is cut.
TEST(Units, NoCutWhileAnotherProgramHoldsTheFile) {
  TempDir dir;
  const std::string name = dir.write("s.bin", "old-old-old-old");
  OpenOptions o = binary(FileStatus::Unknown);
  o.truncateAtClose = true;
  o.lock = FileLock::Shared;
  for (const bool held : {true, false}) {
    dir.write("s.bin", "old-old-old-old");
    ASSERT_EQ(open_unit(94, name, o), kOk);
    ASSERT_EQ(write_bytes(94, "new", 3), kOk);
    {
      const OtherProgram other(name, held ? FileLock::Shared : FileLock::None);
      EXPECT_EQ(close_unit(94), kOk);
    }
    EXPECT_EQ(TempDir::read(name), held ? "new-old-old-old" : "new");
  }
}

TEST(Units, AppendUnitsLandPiecesWholeAndInOrder) {
  TempDir dir;
  const std::string name = dir.write("log.bin", "A");
  const OpenOptions o = appending(binary(FileStatus::Unknown));
  ASSERT_EQ(open_unit(95, name, o), kOk);
  ASSERT_EQ(open_unit(96, name, o), kOk);
  ASSERT_EQ(write_bytes(95, "B", 1), kOk);
  ASSERT_EQ(write_bytes(96, "C", 1), kOk);
  ASSERT_EQ(flush_unit(95), kOk);
  const std::string other = "<another program>";
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  ::close(fd);
  const std::string large(200000, 'L');  // larger than the buffer: written at once, whole
  ASSERT_EQ(write_bytes(96, large.data(), large.size()), kOk);
  ASSERT_EQ(write_bytes(95, "D", 1), kOk);
  close_unit(95);
  close_unit(96);
  EXPECT_EQ(TempDir::read(name), "ABC" + other + large + "D");

  // A text line left open waits in its unit until it is ended, so it lands whole.
  const std::string log = dir.write("log.txt", "");
  const OpenOptions t = appending(formatted(FileStatus::Unknown));
  ASSERT_EQ(open_unit(97, log, t), kOk);
  ASSERT_EQ(open_unit(98, log, t), kOk);
  ASSERT_EQ(write_text(97, "Trying...", false), kOk);
  ASSERT_EQ(write_text(98, "whole line"), kOk);
  ASSERT_EQ(flush_unit(97), kOk);
  EXPECT_EQ(TempDir::read(log), "whole line\n");
  ASSERT_EQ(write_text(97, "OK."), kOk);
  close_unit(97);
  close_unit(98);
  EXPECT_EQ(TempDir::read(log), "whole line\nTrying...OK.\n");
}

// The cut keeps what was written since the file last had a unit that wrote: a reader that
// stays open in between carries no earlier writer's end into the next.
TEST(Units, TheCutFollowsTheWritersOfTheFileNow) {
  TempDir dir;
  const std::string name = dir.write("results.csv", std::string(100, 'x') + "\n");
  OpenOptions s = formatted(FileStatus::Unknown);
  s.truncateAtClose = true;
  ASSERT_EQ(open_unit(104, name, formatted(FileStatus::Old)), kOk);  // a reader, all along
  ASSERT_EQ(open_unit(105, name, s), kOk);
  ASSERT_EQ(write_text(105, "first run, a longer line"), kOk);
  close_unit(105);
  ASSERT_EQ(open_unit(105, name, s), kOk);
  ASSERT_EQ(write_text(105, "short"), kOk);
  close_unit(105);
  EXPECT_EQ(TempDir::read(name), "short\n");
  close_unit(104);
}

// An append unit that wrote stands at the end of the file, after what others appended too.
TEST(Units, AnAppendUnitStandsAtTheEndOfTheFile) {
  TempDir dir;
  const std::string name = dir.write("run.log", "start\n");
  const OpenOptions o = appending(formatted(FileStatus::Unknown));
  ASSERT_EQ(open_unit(106, name, o), kOk);
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(::write(fd, "OTHER LINE\n", 11), 11);
  ::close(fd);
  ASSERT_EQ(write_text(106, "mine"), kOk);
  EXPECT_EQ(unit_position(106), 22);
  std::string line;
  EXPECT_EQ(read_line(106, line), kEnd);
  ASSERT_EQ(backspace_unit(106), kOk);
  EXPECT_EQ(read_line(106, line), kOk);
  EXPECT_EQ(line, "mine");
  close_unit(106);
}

// Opening a unit closes the file it had; output of that file that cannot be written is
// reported, as no caller takes the status of that close.
TEST(Units, AnOpenReportsWhatTheUnitsFormerFileCouldNotWrite) {
  TempDir dir;
  const std::string lost = dir.file("lost.txt");
  const test::ChildResult r = test::run_child([&] {
    open_unit_or_end(107, lost, formatted(FileStatus::Replace));
    write_text(107, "this line is lost");
    if (!test::fill_disk_for(lost)) std::_Exit(77);
    open_unit_or_end(107, dir.file("next.txt"), formatted(FileStatus::Replace));
  });
  if (r.exited && r.status == 77) GTEST_SKIP() << "cannot make a file unwritable";
  EXPECT_EQ(r.out, "Unable to write file \"" + lost + "\" on unit 107: No space left on device\n");
}

// A line that an append unit cannot write yet waits in the unit, ended: it lands, whole and
// on its own, once writing works again.
TEST(Units, AnAppendLineThatCannotBeWrittenWaitsWhole) {
  TempDir dir;
  const std::string name = dir.write("run.log", "start\n");
  const test::ChildResult r = test::run_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const OpenOptions o = appending(formatted(FileStatus::Unknown));
    open_unit_or_end(108, name, o);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit full{6, limit.rlim_max};  // the file may not grow: as on a full disk
    ::setrlimit(RLIMIT_FSIZE, &full);
    write_text(108, "line 1");
    std::printf("%d|", flush_unit(108) == EFBIG);
    // A line longer than the buffer is written at once: its failure comes back at once.
    std::printf("%d|", write_text(108, std::string(70000, 'L')) == EFBIG);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    write_text(108, "line 3");
    std::printf("%d", close_unit(108) == kOk);
  });
  EXPECT_EQ(r.out, "1|1|1");
  EXPECT_EQ(TempDir::read(name), "start\nline 1\n" + std::string(70000, 'L') + "\nline 3\n");
}

// Output that cannot be written yet is never dropped to take a larger buffer: a second unit
// that asks for one gets it only once the window is written.
TEST(Units, ALargerBufferWaitsForTheWindowToBeWritten) {
  TempDir dir;
  const std::string name = dir.write("out.txt", "");
  const test::ChildResult r = test::run_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    open_unit_or_end(109, name, formatted(FileStatus::Unknown));
    write_text(109, "a line kept");
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit full{4, limit.rlim_max};  // as on a full disk
    ::setrlimit(RLIMIT_FSIZE, &full);
    OpenOptions big = formatted(FileStatus::Unknown);
    big.blockSize = 1 << 20;
    std::printf("%d|", open_unit(110, name, big) == kOk);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::printf("%d", close_unit(109) == kOk && close_unit(110) == kOk);
  });
  // The flush before the larger buffer lands 4 bytes of the line: reported at once, and the
  // rest is written once at the close.
  EXPECT_EQ(r.out, "Unable to write file \"" + name + "\" on unit 109: File too large\n1|1");
  EXPECT_EQ(TempDir::read(name), "a line kept\n");
}

// A replaced file starts empty: what another unit of the process could not yet append to the
// old file is not written into the new one.
TEST(Units, AReplacedFileGetsNoneOfTheOldFilesAppendedOutput) {
  TempDir dir;
  const std::string name = dir.write("run.txt", "old\n");
  const test::ChildResult r = test::run_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    open_unit_or_end(111, name, appending(formatted(FileStatus::Unknown)));
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit full{4, limit.rlim_max};  // the old file may not grow
    ::setrlimit(RLIMIT_FSIZE, &full);
    write_text(111, "appended to the old file");
    std::printf("%d|", flush_unit(111) == EFBIG);
    std::printf("%d|", open_unit(112, name, formatted(FileStatus::Replace)) == kOk);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    write_text(112, "new");
    std::printf("%d", close_unit(112) == kOk && close_unit(111) == kOk);
  });
  EXPECT_EQ(r.out, "1|1|1");
  EXPECT_EQ(TempDir::read(name), "new\n");
}

// A unit's output that is given up goes alone: what another unit wrote to the same file stays.
TEST(Units, DiscardDropsOnlyTheUnitsOwnOutput) {
  TempDir dir;
  const std::string name = dir.file("d.txt");
  OpenOptions o = formatted(FileStatus::Unknown);
  ASSERT_EQ(open_unit(99, name, o), kOk);
  ASSERT_EQ(open_unit(100, name, o), kOk);
  ASSERT_EQ(write_text(99, "mine"), kOk);
  EXPECT_EQ(discard_output(99), kOk);  // the window holds only unit 99's output: dropped
  ASSERT_EQ(write_text(100, "othr"), kOk);
  ASSERT_EQ(write_text(99, "more"), kOk);  // unit 99's position is past its dropped line
  EXPECT_EQ(discard_output(99), kOk);      // both units' output: kept
  close_unit(99);
  close_unit(100);
  EXPECT_EQ(TempDir::read(name), std::string("othr\n") + "more\n");
  // The output lost on purpose is recorded: at the end it would make the status 1.
  EXPECT_TRUE(output_lost());
  detail::forget_lost_output();
}

// Each open of a unit has a serial number of its own: a reopen of the same file is another
// open.
TEST(Units, SerialNumbersTellOpensApart) {
  TempDir dir;
  const std::string name = dir.file("s.txt");
  EXPECT_EQ(unit_serial(101), 0u);
  ASSERT_EQ(open_unit(101, name, formatted()), kOk);
  const uint64_t first = unit_serial(101);
  ASSERT_EQ(open_unit(101, name, formatted()), kOk);
  EXPECT_GT(first, 0u);
  EXPECT_NE(unit_serial(101), first);
  close_unit(101);
  EXPECT_EQ(unit_serial(101), 0u);
}

// In a child made by fork the parent's units are the parent's: not open there, never written
// or cut by the child, whatever the child does with their numbers.
TEST(Units, AForkedChildLeavesTheParentsUnitsAlone) {
  TempDir dir;
  const std::string name = dir.write("rows.txt", "an older, longer file\n");
  OpenOptions o = formatted(FileStatus::Unknown);
  o.truncateAtClose = true;
  o.lock = FileLock::Shared;
  ASSERT_EQ(open_unit(102, name, o), kOk);
  ASSERT_EQ(write_text(102, "row 1"), kOk);  // in the parent's buffer
  const test::ChildResult r = test::run_child([&] {
    std::printf("%d %d|", unit_is_open(102), write_text(102, "child") == kNotOpen);
    // The child holds none of the parent's locks: its own exclusive open is refused, since the
    // parent holds the file.
    std::printf("%d|", open_unit(103, name, locked(FileLock::Exclusive)) == kLocked);
    std::printf("%d", open_unit(102, dir.file("other.txt"), formatted()) == kOk);
    close_all_units();
    end_process(0);
  });
  EXPECT_EQ(r.out, "0 1|1|1");
  ASSERT_EQ(write_text(102, "row 2"), kOk);
  close_unit(102);
  EXPECT_EQ(TempDir::read(name), "row 1\nrow 2\n");
  // And once the parent has closed it, no lock of the child's keeps it.
  EXPECT_TRUE(OtherProgram(name, FileLock::Exclusive).opened());
}

// ---- The open kinds seen from outside: descriptors, locks, streams --------------------------

// The options of an open kind, as the open routine's table of kinds builds them.
OpenOptions kind(std::string_view code) {
  OpenOptions o;
  o.action = FileAction::ReadWrite;  // an output must be writable
  if (code == "I ") {
    o.status = FileStatus::Old;
    o.action = FileAction::Read;
  } else if (code == "O ") {
    o.status = FileStatus::Replace;
    o.lock = FileLock::Exclusive;
  } else if (code == "BO") {
    o = binary(FileStatus::Replace);
    o.action = FileAction::ReadWrite;
    o.lock = FileLock::Exclusive;
  } else if (code == "A ") {
    o.access = FileAccess::Append;
    o.lock = FileLock::Shared;
  } else if (code == "S ") {
    o.lock = FileLock::Shared;
    o.truncateAtClose = true;
  } else if (code == "IO") {
    o.action = FileAction::Default;
    o.truncateAtClose = true;
  } else if (code == "DX") {
    o = direct(4, FileStatus::Old);
    o.action = FileAction::ReadWrite;
    o.lock = FileLock::Exclusive;
  } else {
    throw std::invalid_argument("no such kind: " + std::string(code));
  }
  return o;
}

// The descriptors open in this process.
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// The lock that another program finds on the file: a forked child that opens the file with
// plain system calls, no unit of its own, and asks for an exclusive and then a shared lock.
// "none" when it may hold the file alone, "shared" when it may share it, "exclusive" when
// neither.
std::string lock_seen(const std::string& path) {
  const auto try_lock = [&path](short type) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) ::_exit(2);
      struct flock fl {};
      fl.l_type = type;
      fl.l_whence = SEEK_SET;
      if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) ::_exit(0);
      ::_exit(errno == EAGAIN || errno == EACCES ? 1 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;  // 0 allowed, 1 refused
  };
  const int alone = try_lock(F_WRLCK);
  const int shared = try_lock(F_RDLCK);
  if (alone == 0 && shared == 0) return "none";
  if (alone == 1 && shared == 0) return "shared";
  if (alone == 1 && shared == 1) return "exclusive";
  return "the other program failed: " + std::to_string(alone) + " " + std::to_string(shared);
}

// A second unit on a file adds a description only for an access the file lacks; the lock
// lives on the file's first description that writes, in the strongest mode its units need,
// and falls to what the remaining units need as they close. An input takes none.
TEST(Units, TheLockFollowsTheUnitsThatNeedIt) {
  TempDir dir;
  const std::string name = dir.file("held.txt");
  struct Step {
    std::string_view what;  // a kind: the next unit opens; "x<n>": unit n closes
    std::string lock;       // the lock another program finds then
    int descriptors;        // the descriptors the file holds then
  };
  const struct {
    const char* what;
    std::vector<Step> steps;  // units are numbered from 1 in the order they open
    std::string after;        // the file at the end ("O " writes "new" after its open)
  } cases[] = {
      {"two shared outputs",
       {{"S ", "shared", 1}, {"S ", "shared", 1}, {"x1", "shared", 1}, {"x2", "none", 0}},
       "old line\n"},
      {"two appending outputs",
       {{"A ", "shared", 1}, {"A ", "shared", 1}, {"x1", "shared", 1}, {"x2", "none", 0}},
       "old line\n"},
      {"a shared output, then one alone, closed first",
       {{"S ", "shared", 1}, {"O ", "exclusive", 1}, {"x2", "shared", 1}, {"x1", "none", 0}},
       "new\n"},
      {"a shared output closed before one alone",
       {{"S ", "shared", 1}, {"O ", "exclusive", 1}, {"x1", "exclusive", 1}, {"x2", "none", 0}},
       "new\n"},
      {"an appending output, then a shared one",
       {{"A ", "shared", 1}, {"S ", "shared", 2}, {"x1", "shared", 2}, {"x2", "none", 0}},
       "old line\n"},
      {"an appending output, then one alone",
       {{"A ", "shared", 1}, {"O ", "exclusive", 2}, {"x2", "shared", 2}, {"x1", "none", 0}},
       "new\n"},
      {"an input, then an appending output",
       {{"I ", "none", 1}, {"A ", "shared", 2}, {"x2", "none", 2}, {"x1", "none", 0}},
       "old line\n"},
      {"an input closed before an appending output",
       {{"I ", "none", 1}, {"A ", "shared", 2}, {"x1", "shared", 2}, {"x2", "none", 0}},
       "old line\n"},
      {"an input, then a shared output",
       {{"I ", "none", 1}, {"S ", "shared", 1}, {"x2", "none", 1}, {"x1", "none", 0}},
       "old line\n"},
      {"an input closed before a shared output",
       {{"I ", "none", 1}, {"S ", "shared", 1}, {"x1", "shared", 1}, {"x2", "none", 0}},
       "old line\n"},
      {"an input, then an output alone",
       {{"I ", "none", 1}, {"O ", "exclusive", 1}, {"x2", "none", 1}, {"x1", "none", 0}},
       "new\n"},
      {"IO, then a shared output",
       {{"IO", "none", 1}, {"S ", "shared", 1}, {"x2", "none", 1}, {"x1", "none", 0}},
       "old line\n"},
  };
  for (const auto& c : cases) {
    dir.write("held.txt", "old line\n");
    const int before = open_descriptors();
    int32_t opened = 0;
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      const Step& s = c.steps[k];
      SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(k + 1));
      if (s.what.starts_with('x')) {
        ASSERT_EQ(close_unit(s.what[1] - '0'), kOk);
      } else {
        ++opened;
        ASSERT_EQ(open_unit(opened, name, kind(s.what)), kOk);
        if (s.what == "O ") {
          ASSERT_EQ(write_text(opened, "new"), kOk);
        }
      }
      EXPECT_EQ(lock_seen(name), s.lock);
      EXPECT_EQ(open_descriptors() - before, s.descriptors);
    }
    EXPECT_EQ(TempDir::read(name), c.after) << c.what;
  }
}

// A unit that only writes holds the file's lock as any other output does: a shared lock as
// well as an exclusive one, kept while a reader joins, and given back at its close alone,
// leaving the lock of another file as it is.
TEST(Units, AUnitThatOnlyWritesKeepsItsLockWhileAReaderJoins) {
  TempDir dir;
  const std::string name = dir.file("held.txt");
  const std::string other = dir.file("other.txt");
  for (const FileLock lock : {FileLock::Exclusive, FileLock::Shared}) {
    for (const FileAccess access : {FileAccess::Sequential, FileAccess::Append}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(lock)) + " " +
                   std::to_string(static_cast<int>(access)));
      dir.write("held.txt", "old line\n");
      OpenOptions o = formatted();
      o.action = FileAction::Write;
      o.access = access;
      o.lock = lock;
      const std::string held = lock == FileLock::Exclusive ? "exclusive" : "shared";
      ASSERT_EQ(open_unit(131, name, o), kOk);
      EXPECT_EQ(lock_seen(name), held);
      ASSERT_EQ(open_unit(132, name, kind("I ")), kOk);
      EXPECT_EQ(lock_seen(name), held);
      std::string line;
      EXPECT_EQ(read_line(131, line), kWrongUse);  // the unit still only writes
      ASSERT_EQ(write_text(131, "written"), kOk);
      ASSERT_EQ(open_unit(133, other, kind("O ")), kOk);
      EXPECT_EQ(close_unit(131), kOk);
      EXPECT_EQ(close_unit(132), kOk);
      EXPECT_EQ(lock_seen(name), "none");
      EXPECT_EQ(lock_seen(other), "exclusive");
      EXPECT_EQ(close_unit(133), kOk);
      EXPECT_EQ(TempDir::read(name),
                access == FileAccess::Append ? "old line\nwritten\n" : "written\n\n");
    }
  }
}

// The lock is given back before the file's descriptions close: a copy of them that a child
// made without the fork handlers still holds keeps no lock once the units have closed.
TEST(Units, TheLockIsGivenBackBeforeTheDescriptionsClose) {
  TempDir dir;
  const std::string name = dir.write("held.txt", "old line\n");
  for (const std::string_view code : {"O ", "A ", "S "}) {
    SCOPED_TRACE(std::string(code));
    ASSERT_EQ(open_unit(130, name, kind(code)), kOk);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    // A raw fork: none of the library's handlers run, the child keeps copies of everything.
    const long pid = ::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (pid == 0) {
      ::close(release[1]);
      char c = 0;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    ::close(release[0]);
    EXPECT_EQ(lock_seen(name), code == "O " ? "exclusive" : "shared");
    EXPECT_EQ(close_unit(130), kOk);
    EXPECT_EQ(lock_seen(name), "none");
    ::close(release[1]);
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
  }
}

// A named pipe read to its end on a thread of its own, once a unit has opened it. Gives up
// after a quiet spell, so that a writer that never closes cannot hang the test.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~PipeReader() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  bool ready() const { return fd_ >= 0; }
  // Reads from now on: before a writer holds the pipe, a read would find its end.
  void start() {
    thread_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) return;  // quiet for 20 s: given up
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n == 0) return;  // every writer has closed it
        if (n < 0) {
          if (errno == EINTR || errno == EAGAIN) continue;
          return;
        }
        got_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  // What was read, once every writer has closed the pipe.
  std::string finish() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  int fd_;
  std::thread thread_;
  std::string got_;
};

// Compares bytes exactly; a failure tells the sizes and the first difference, not the whole
// of a long text.
testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
  if (got == expected) return testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
  return testing::AssertionFailure()
         << "got " << got.size() << " bytes, expected " << expected.size()
         << "; they differ from byte " << at << ": \"" << got.substr(at, 40) << "\" against \""
         << expected.substr(at, 40) << "\"";
}

std::string numbered_line(std::string_view kind, int k) {
  return std::string(kind) + " line " + std::to_string(k);
}

// Writes numbered lines 1 to n, line k on unit second ("A ") when k % every is 0, else on unit
// first ("O "); returns the lines in that order, to compare with what arrives.
std::string write_interleaved(int32_t first, int32_t second, int n, int every) {
  std::string expected;
  for (int k = 1; k <= n; ++k) {
    const int32_t unit = k % every == 0 ? second : first;
    const std::string line = numbered_line(unit == second ? "A " : "O ", k);
    expected += line + "\n";
    if (const int rc = write_text(unit, line); rc != kOk) {
      ADD_FAILURE() << "line " << k << ": " << status_text(rc);
      break;
    }
  }
  return expected;
}

// Output to a pipe is written in order, every unit's as appended output: it arrives complete,
// more than a buffer of it; nothing is locked, emptied or cut, and positioning is a wrong use
// that changes nothing.
TEST(Units, OutputToANamedPipeArrivesInOrder) {
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  constexpr int kLines = 5000;  // well past the 64 KiB buffer
  for (const std::string_view code : {"O ", "A ", "S ", "IO", "BO"}) {
    SCOPED_TRACE(std::string(code));
    PipeReader reader(fifo);
    ASSERT_TRUE(reader.ready());
    const OpenOptions o = kind(code);
    ASSERT_EQ(open_unit(120, fifo, o), kOk);
    reader.start();
    EXPECT_EQ(lock_seen(fifo), "none");
    std::string expected;
    for (int k = 1; k <= kLines; ++k) {
      const std::string line = numbered_line(code, k);
      expected += line + "\n";
      const std::string bytes = line + "\n";
      const int rc = o.form == FileForm::Binary ? write_bytes(120, bytes.data(), bytes.size())
                                                : write_text(120, line);
      if (rc != kOk) {
        ADD_FAILURE() << "line " << k << ": " << status_text(rc);
        break;
      }
      if (k == kLines / 2) {
        EXPECT_EQ(rewind_unit(120), kWrongUse);
        EXPECT_EQ(backspace_unit(120), kWrongUse);
        EXPECT_EQ(seek_unit(120, 0), kWrongUse);
      }
    }
    EXPECT_EQ(close_unit(120), kOk);
    EXPECT_TRUE(same_bytes(reader.finish(), expected));
  }

  // Two units on one pipe: their output arrives in the order it was written, through one
  // description.
  PipeReader reader(fifo);
  ASSERT_TRUE(reader.ready());
  const int before = open_descriptors();
  ASSERT_EQ(open_unit(121, fifo, kind("O ")), kOk);
  ASSERT_EQ(open_unit(122, fifo, kind("A ")), kOk);
  EXPECT_EQ(open_descriptors() - before, 1);
  reader.start();
  const std::string expected = write_interleaved(121, 122, kLines, 3);
  EXPECT_EQ(close_unit(121), kOk);
  EXPECT_EQ(close_unit(122), kOk);
  EXPECT_TRUE(same_bytes(reader.finish(), expected));

  // A record number on a pipe is a wrong use too; the open itself does not fail.
  ASSERT_EQ(open_unit(123, fifo, kind("DX")), kOk);
  EXPECT_EQ(write_direct(123, 1, "abcd", 4), kWrongUse);
  EXPECT_EQ(seek_record(123, 1), kWrongUse);
  EXPECT_EQ(close_unit(123), kOk);
}

// A terminal is written in order too: units on it write their lines as they come, and cannot
// be positioned.
TEST(Units, OutputToATerminalArrivesInOrder) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    GTEST_SKIP() << "no terminals here";
  const std::string terminal = ::ptsname(master);
  // The test's own hold on the terminal, in raw mode: the lines arrive as written.
  const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  termios mode{};
  ASSERT_EQ(::tcgetattr(held, &mode), 0);
  ::cfmakeraw(&mode);
  ASSERT_EQ(::tcsetattr(held, TCSANOW, &mode), 0);
  ASSERT_EQ(open_unit(126, terminal, kind("O ")), kOk);
  ASSERT_EQ(open_unit(127, terminal, kind("A ")), kOk);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return;  // quiet for 20 s: given up
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return;  // every hold on the terminal has closed (EIO)
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  const std::string expected = write_interleaved(126, 127, 2000, 2);
  EXPECT_EQ(rewind_unit(126), kWrongUse);
  EXPECT_EQ(backspace_unit(126), kWrongUse);
  EXPECT_EQ(close_unit(126), kOk);
  EXPECT_EQ(close_unit(127), kOk);
  ::close(held);
  reader.join();
  ::close(master);
  EXPECT_TRUE(same_bytes(got, expected));
}

// "O " on the standard output: the unit writes through the process's own descriptor, in order
// with what else is written there, whatever the file behind it: a pipe is written whole, a
// regular file (a shell's "> file") is neither emptied, locked nor positioned.
TEST(Units, OutputToTheStandardOutput) {
  constexpr int kLines = 5000;
  std::string expected;
  for (int k = 1; k <= kLines; ++k) expected += numbered_line("O ", k) + "\n";
  const test::ChildResult piped = test::run_child([&] {
    const int opened = open_unit(124, "/dev/stdout", kind("O "));
    int positioned[3] = {-1, -1, -1};
    for (int k = 1; k <= kLines; ++k) {
      if (write_text(124, numbered_line("O ", k)) != kOk) break;
      if (k == kLines / 2) {
        positioned[0] = rewind_unit(124);
        positioned[1] = backspace_unit(124);
        positioned[2] = seek_unit(124, 0);
      }
    }
    const int closed = close_unit(124);
    std::printf("|%d %d %d %d %d", opened, positioned[0], positioned[1], positioned[2], closed);
  });
  EXPECT_TRUE(piped.exited);
  EXPECT_TRUE(same_bytes(piped.out, expected + "|0 1002 1002 1002 0"));

  TempDir dir;
  const std::string file = dir.file("stdout.txt");
  const test::ChildResult regular = test::run_child([&] {
    const int report = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
    (void)!::write(1, "written before\n", 15);
    const int opened = open_unit(125, "/dev/stdout", kind("O "));
    write_text(125, "line 1");
    write_text(125, "line 2");
    const int rewound = rewind_unit(125);
    write_text(125, "LINE 1");
    const std::string lock = lock_seen(file);
    const int closed = close_unit(125);
    ::dprintf(report, "%d %d %s %d", opened, rewound, lock.c_str(), closed);
  });
  EXPECT_TRUE(regular.exited);
  EXPECT_EQ(regular.out, "0 1002 none 0");
  EXPECT_EQ(TempDir::read(file), "written before\nline 1\nline 2\nLINE 1\n");
}

// ---- Inquiry -------------------------------------------------------------------------

TEST(Units, InquireByName) {
  TempDir dir;
  const std::string name = dir.write("f.txt", "x\n");
  NameInquiry q = inquire_name(dir.file("missing.txt"));
  EXPECT_FALSE(q.exists);
  EXPECT_FALSE(q.opened);
  EXPECT_EQ(q.unit, 0);
  q = inquire_name(name);
  EXPECT_TRUE(q.exists);
  EXPECT_FALSE(q.opened);
  EXPECT_FALSE(inquire_name(dir.path().string()).exists);  // a folder is no file

  ASSERT_EQ(open_unit(71, name, formatted(FileStatus::Old)), kOk);
  ASSERT_EQ(open_unit(70, name, formatted(FileStatus::Old)), kOk);
  std::filesystem::create_symlink(name, dir.file("link.txt"));
  std::filesystem::create_directory(dir.file("sub"));
  std::string windows = "C:" + name;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  for (const std::string& other :
       {name, dir.file("link.txt"), dir.file("sub/../f.txt"), windows, "  " + name + "  "}) {
    q = inquire_name(other);
    EXPECT_TRUE(q.exists) << other;
    EXPECT_TRUE(q.opened) << other;
    EXPECT_EQ(q.unit, 70) << other;  // the lowest of the units it is open on
  }
  close_unit(70);
  EXPECT_EQ(inquire_name(name).unit, 71);

  // A file removed while open is still found by its path.
  std::filesystem::remove(name);
  q = inquire_name(dir.file("sub/../f.txt"));
  EXPECT_FALSE(q.exists);
  EXPECT_TRUE(q.opened);
  EXPECT_EQ(q.unit, 71);
  close_unit(71);
  EXPECT_FALSE(inquire_name(name).opened);
}

// Names written on a file system that ignores letter case find an existing file whose
// components differ in case alone; files are created under the names as given.
TEST(Units, ExistingFilesAreFoundWhateverTheLetterCase) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("Model"));
  const std::string roads = dir.write("Model/ROADS.SHX", "x\n");
  dir.write("Model/Pits.dbf", "a\n");
  dir.write("Model/PITS.DBF", "b\n");
  std::string windows = "C:" + dir.file("MODEL/roads.shx");
  std::replace(windows.begin(), windows.end(), '/', '\\');
  for (const std::string& asked : {dir.file("model/Roads.shx"), roads, windows}) {
    EXPECT_EQ(existing_path(asked), roads) << asked;
    EXPECT_TRUE(file_exists(asked)) << asked;
    EXPECT_TRUE(modification_time(asked).has_value()) << asked;
    EXPECT_TRUE(inquire_name(asked).exists) << asked;
  }
  // No match, or two of them: the name as given, which does not exist.
  for (const char* missing : {"model/none.shx", "Model/pits.dbf", "nowhere/ROADS.SHX"}) {
    EXPECT_EQ(existing_path(dir.file(missing)), dir.file(missing)) << missing;
    EXPECT_FALSE(file_exists(dir.file(missing))) << missing;
  }

  const std::string asked = dir.file("model/roads.shx");
  ASSERT_EQ(open_unit(72, asked, formatted(FileStatus::Old)), kOk);
  std::string line;
  EXPECT_EQ(read_line(72, line), kOk);
  EXPECT_EQ(line, "x");
  EXPECT_EQ(inquire_name(asked).unit, 72);
  close_unit(72);
  for (const FileStatus status : {FileStatus::Replace, FileStatus::Unknown}) {
    const std::string created =
        dir.file(status == FileStatus::Replace ? "Model/roads.shx" : "Model/Roads.shx");
    ASSERT_EQ(open_unit(73, created, formatted(status)), kOk);
    write_text(73, "new");
    close_unit(73);
    EXPECT_EQ(TempDir::read(created), "new\n");
  }
  EXPECT_EQ(TempDir::read(roads), "x\n");
}

// An output's name is looked up as written: one found only by its letter case is a new file,
// yet counts as open while a unit holds a file whose name differs from it in letter case
// alone, compared without reading the folder.
TEST(Units, OutputNamesAreLookedUpAsWritten) {
  TempDir dir;
  const std::string upper = dir.write("LOG.TXT", "x\n");
  const std::string lower = dir.file("log.txt");
  NameInquiry q = inquire_name(lower, NameLookup::AsWritten);
  EXPECT_FALSE(q.exists);
  EXPECT_FALSE(q.opened);
  EXPECT_TRUE(inquire_name(lower, NameLookup::LetterCase).exists);

  ASSERT_EQ(open_unit(74, upper, kind("A ")), kOk);
  for (const std::string& asked : {lower, dir.file("Log.Txt"), dir.file("./log.TXT")}) {
    q = inquire_name(asked, NameLookup::AsWritten);
    EXPECT_FALSE(q.exists) << asked;
    EXPECT_TRUE(q.opened) << asked;
    EXPECT_EQ(q.unit, 74) << asked;
  }
  EXPECT_FALSE(inquire_name(dir.file("log.txt.old"), NameLookup::AsWritten).opened);
  // Once log.txt exists it is a file of its own, which no unit holds.
  ASSERT_EQ(open_unit(75, lower, kind("O ")), kOk);
  ASSERT_EQ(close_unit(75), kOk);
  q = inquire_name(lower, NameLookup::AsWritten);
  EXPECT_TRUE(q.exists);
  EXPECT_FALSE(q.opened);
  close_unit(74);
  EXPECT_EQ(TempDir::read(upper), "x\n");
  EXPECT_EQ(TempDir::read(lower), "");
}

// ---- Failures ----------------------------------------------------------------------------

TEST(Units, FailuresAreCodes) {
  TempDir dir;
  ASSERT_EQ(open_unit(1, dir.write("t.txt", "t\n"), formatted(FileStatus::Old)), kOk);
  ASSERT_EQ(open_unit(2, dir.file("b.bin"), binary()), kOk);
  ASSERT_EQ(open_unit(3, dir.file("d.bin"), direct(4)), kOk);
  std::string s;
  char c4[4];
  int32_t i = 0;
  const struct {
    const char* what;
    std::function<int()> call;
    int rc;
  } cases[] = {
      {"read closed unit", [&] { return read_line(99, s); }, kNotOpen},
      {"write closed unit", [&] { return write_text(99, "x"); }, kNotOpen},
      {"value of closed unit", [&] { return read_number(99, i); }, kNotOpen},
      {"backspace closed unit", [&] { return backspace_unit(99); }, kNotOpen},
      {"rewind closed unit", [&] { return rewind_unit(99); }, kNotOpen},
      {"flush closed unit", [&] { return flush_unit(99); }, kNotOpen},
      {"seek closed unit", [&] { return seek_unit(99, 0); }, kNotOpen},
      {"record of closed unit", [&] { return read_direct(99, 1, c4, 4); }, kNotOpen},
      {"close closed unit", [&] { return close_unit(99); }, kOk},
      {"line from binary", [&] { return read_line(2, s); }, kWrongUse},
      {"text to binary", [&] { return write_text(2, "x"); }, kWrongUse},
      {"bytes from text", [&] { return read_bytes(1, c4, 4); }, kWrongUse},
      {"value from text", [&] { return read_number(1, i); }, kWrongUse},
      {"record from binary", [&] { return read_record(2, s); }, kWrongUse},
      {"backspace binary", [&] { return backspace_unit(2); }, kWrongUse},
      {"backspace direct", [&] { return backspace_unit(3); }, kWrongUse},
      {"record number of sequential", [&] { return seek_record(2, 1); }, kWrongUse},
      {"record 0", [&] { return read_direct(3, 0, c4, 4); }, kBadArgument},
      {"negative record", [&] { return write_direct(3, -7, c4, 4); }, kBadArgument},
      {"record beyond 64 bits", [&] { return seek_record(3, int64_t{1} << 62); }, kBadArgument},
      {"negative offset", [&] { return seek_unit(2, -1); }, kBadArgument},
      {"read at the largest offset",
       [&] { return seek_unit(2, INT64_MAX) == kOk ? read_bytes(2, c4, 4) : -99; }, kBadArgument},
      {"value of 3 bytes", [&] { return read_value(2, c4, 3); }, kBadArgument},
      {"value without memory", [&] { return write_value(2, nullptr, 4); }, kBadArgument},
      {"bytes without memory", [&] { return read_bytes(2, nullptr, 4); }, kBadArgument},
      {"blank name", [&] { return open_unit(4, "   ", formatted()); }, kBadArgument},
      {"name with NUL", [&] { return open_unit(4, std::string("a\0b", 3), formatted()); },
       kBadArgument},
      {"direct without length", [&] { return open_unit(4, dir.file("x"), direct(0)); },
       kBadArgument},
      {"formatted direct",
       [&] {
         OpenOptions o = formatted();
         o.access = FileAccess::Direct;
         o.recordLength = 10;
         return open_unit(4, dir.file("x"), o);
       },
       kBadArgument},
      {"replace read only",
       [&] {
         OpenOptions o = formatted(FileStatus::Replace);
         o.action = FileAction::Read;
         return open_unit(4, dir.file("x"), o);
       },
       kBadArgument},
      {"folder", [&] { return open_unit(4, dir.path().string(), formatted()); }, EISDIR},
      {"missing folder", [&] { return open_unit(4, dir.file("no/x.txt"), formatted()); }, ENOENT},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.rc) << c.what;
  EXPECT_FALSE(unit_is_open(4));
  // A write the file system refuses fails when it reaches the file; the unit closes anyway.
  ASSERT_EQ(seek_unit(2, INT64_MAX - 1), kOk);
  EXPECT_EQ(write_bytes(2, "ab", 2), kBadArgument);
  EXPECT_EQ(write_bytes(2, "a", 1), kOk);
  EXPECT_GT(flush_unit(2), 0);
  EXPECT_GT(close_unit(2), 0);
  EXPECT_FALSE(unit_is_open(2));
  EXPECT_FALSE(at_end(99));
  EXPECT_EQ(unit_position(99), -1);
  EXPECT_EQ(unit_size(99), -1);
  close_all_units();
  // The output lost on purpose is recorded: at the end it would make the status 1.
  EXPECT_TRUE(output_lost());
  detail::forget_lost_output();
}

TEST(Units, StatusTexts) {
  EXPECT_EQ(status_text(kOk), "no error");
  EXPECT_EQ(status_text(kEnd), "end of file");
  EXPECT_EQ(status_text(kNotOpen), "unit not open");
  EXPECT_EQ(status_text(ENOENT), "No such file or directory");
  EXPECT_EQ(status_text(EACCES), "Permission denied");
  EXPECT_EQ(status_text(123456), "unknown status 123456");
}

TEST(Units, OpenOrEndReportsAndEndsTheProcess) {
  TempDir dir;
  const std::string name = dir.file("absent.csv");
  const test::ChildResult r = test::run_child([&] {
    open_unit_or_end(15, name + "   ", formatted(FileStatus::Old));
    write_text(1, "not reached");
  });
  ASSERT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "Unable to open file \"" + name + "\" on unit 15: No such file or directory\n");

  const test::ChildResult ok = test::run_child([&] {
    open_unit_or_end(15, name, formatted(FileStatus::Replace));
    write_text(15, "opened");
  });
  ASSERT_TRUE(ok.exited);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(TempDir::read(name), "opened\n");
}

// Output still buffered when the process ends reaches the file; a forked child leaves the
// files of the process that opened them alone.
TEST(Units, TheEndOfTheProcessClosesItsUnits) {
  TempDir dir;
  const std::string mine = dir.file("mine.bin");
  ASSERT_EQ(open_unit(80, mine, binary()), kOk);
  ASSERT_EQ(write_bytes(80, "parent", 6), kOk);

  const std::string childs = dir.file("child.txt");
  const test::ChildResult r = test::run_child([&] {
    OpenOptions o = formatted(FileStatus::Replace);
    o.blockSize = 4096;
    open_unit_or_end(81, childs, o);
    write_text(81, "buffered");
    write_text(81, "open", false);
    end_process(3);
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(TempDir::read(childs), "buffered\nopen\n");
  EXPECT_EQ(TempDir::read(mine), "");  // still in the parent's buffer
  EXPECT_EQ(close_unit(80), kOk);
  EXPECT_EQ(TempDir::read(mine), "parent");
}

// Output that cannot be written when the process ends is reported, naming the file, and the
// process then ends with a failure status although it was ending normally.
TEST(Units, TheEndOfTheProcessReportsOutputItCannotWrite) {
  TempDir dir;
  const std::string lost = dir.file("lost.bin");
  const std::string kept = dir.file("kept.bin");
  const test::ChildResult r = test::run_child([&] {
    open_unit_or_end(82, lost, binary());
    open_unit_or_end(83, kept, binary());
    write_bytes(82, "lost", 4);
    write_bytes(83, "kept", 4);
    if (!test::fill_disk_for(lost)) std::_Exit(77);
  });
  if (r.exited && r.status == 77) GTEST_SKIP() << "cannot make a file unwritable";
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Unable to write file \"" + lost + "\" on unit 82: No space left on device\n");
  EXPECT_EQ(TempDir::read(kept), "kept");
}

}  // namespace
}  // namespace vq2::platform
