// Output that cannot be written waits, for every output kind, and lands once, in order, when
// there is room again: on a small file system that another program fills, and under a
// file-size limit that is then lifted, each file ends byte for byte as it would have without
// either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/output_kinds.h"
#include "files/units.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace vq2::files {
namespace {

using test::TempDir;

constexpr int kWhileFull = 2000;  // records written while nothing lands
constexpr int kAfter = 10;        // ... and once there is room again
constexpr std::size_t kRecord = 80;
constexpr std::size_t kSmallFileSystem = std::size_t{1} << 20;
// A small file system with room for all that may wait once its filler goes.
constexpr std::size_t kRoomForWaiting = std::size_t{130} << 20;
constexpr rlim_t kSizeLimit = 8200;
constexpr int kSkip = 77;  // the child could not arrange the failure

using test_kinds::Form;
using test_kinds::Kind;
using test_kinds::kKinds;

// The k-th record: kRecord characters that tell its number.
std::string record(int k) {
  char head[32];
  std::snprintf(head, sizeof head, "record %06d ", k);
  std::string r(head);
  r.resize(kRecord, '.');
  return r;
}

// One record through the unit, written out at once as DLINE and the log do.
void write_record(const Kind& kind, int32_t unit, int k) {
  const std::string r = record(k);
  switch (kind.form) {
    case Form::Text:
      platform::write_text(unit, r);
      break;
    case Form::Binary:
      platform::write_bytes(unit, r.data(), r.size());
      break;
    case Form::Record:
      platform::write_record(unit, r);
      break;
    case Form::Direct:  // records of 4 bytes: record k starts at byte 80 (k - 1)
      platform::write_direct(unit, 1 + static_cast<int64_t>(kRecord / 4) * (k - 1), r.data(),
                             r.size());
      break;
  }
  platform::flush_unit(unit);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The kind's run in the folder: its file holds 500 bytes before; it is opened, squeeze makes
// writes fail, kWhileFull records are written, relieve makes room, kAfter more are written,
// and the unit is closed. The file's bytes then. The console is quiet meanwhile.
std::string run(const Kind& kind, const std::string& folder, const std::function<void()>& squeeze,
                const std::function<void()>& relieve) {
  const std::string name = folder + "/out.dat";
  {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string old(500, '-');
    if (fd < 0 || ::write(fd, old.data(), old.size()) != 500) std::_Exit(2);
    ::close(fd);
  }
  platform::console::flush();
  const int console = ::dup(1);
  const int quiet = ::open("/dev/null", O_WRONLY);
  ::dup2(quiet, 1);
  ::close(quiet);
  echoScreen = false;
  int32_t unit = 0;
  OPENFREE(unit, kind.code, name, 4);
  squeeze();
  for (int k = 1; k <= kWhileFull; ++k) write_record(kind, unit, k);
  relieve();
  for (int k = kWhileFull + 1; k <= kWhileFull + kAfter; ++k) write_record(kind, unit, k);
  CLOSER(unit);
  platform::console::flush();
  ::dup2(console, 1);
  ::close(console);
  return read_file(name);
}

// "<size> same", or where the file first differs from the one written without failures.
std::string compared(const std::string& got, const std::string& expected) {
  std::string r = std::to_string(got.size());
  if (got == expected) return r + " same";
  std::size_t k = 0;
  while (k < got.size() && k < expected.size() && got[k] == expected[k]) ++k;
  return r + " differs from byte " + std::to_string(k) + " of " + std::to_string(expected.size());
}

// The size of the kind's file after kWhileFull + kAfter records.
std::size_t expected_size(const Kind& kind) {
  constexpr std::size_t n = kWhileFull + kAfter;
  switch (kind.form) {
    case Form::Text:
      return (kind.code[0] == 'A' ? 500 : 0) + n * (kRecord + 1);
    case Form::Record:
      return n * (kRecord + 8);
    default:
      return (kind.code[0] == 'A' ? 500 : 0) + n * kRecord;
  }
}

void nothing() {}

// In a child process: the kind's run without failures in the folder "plain" of dir, then
// failing_run in the folder of the given name there, both folders made first; prints how the
// file of failing_run compares with the one without failures.
test::ChildResult compare_with_plain_run(
    const Kind& kind, const TempDir& dir, const std::string& name,
    const std::function<std::string(const std::string& folder)>& failing_run) {
  const std::string plain = dir.file("plain");
  const std::string folder = dir.file(name);
  return test::run_child([&] {
    std::filesystem::create_directories(plain);
    std::filesystem::create_directories(folder);
    const std::string expected = run(kind, plain, nothing, nothing);
    std::printf("%s", compared(failing_run(folder), expected).c_str());
  });
}

// Runs body in a child process on a small file system of the given size in the folder, which
// is made here; the child ends with kSkip when it cannot have one.
test::ChildResult run_on_small_file_system(const std::string& folder, std::size_t size,
                                           const std::function<void()>& body) {
  std::filesystem::create_directories(folder);
  return test::run_child([&] {
    if (!test::small_file_system(folder, size)) std::_Exit(kSkip);
    body();
  });
}

// In the child: a "BO" unit opened on out.bin in the folder, the console quiet, then the file
// system filled by the filler. Returns the unit.
int32_t open_binary_on_full_file_system(const std::string& folder, const std::string& filler) {
  echoScreen = false;
  int32_t unit = 0;
  OPENFREE(unit, "BO", folder + "/out.bin", 1);
  test::fill_file_system(filler);
  return unit;
}

TEST(WaitingOutput, EveryKindWaitsOutAFullFileSystem) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.code);
    TempDir dir;
    const test::ChildResult r =
        compare_with_plain_run(kind, dir, "small", [&](const std::string& small) {
          if (!test::small_file_system(small, kSmallFileSystem)) std::_Exit(kSkip);
          const std::string filler = small + "/filler";
          return run(
              kind, small, [&] { test::fill_file_system(filler); },
              [&] { ::unlink(filler.c_str()); });
        });
    if (r.exited && r.status == kSkip) GTEST_SKIP() << "no file system of our own here";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);  // nothing was lost
    EXPECT_EQ(r.out, std::to_string(expected_size(kind)) + " same");
  }
}

TEST(WaitingOutput, EveryKindWaitsOutAFileSizeLimit) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.code);
    TempDir dir;
    const test::ChildResult r =
        compare_with_plain_run(kind, dir, "limited", [&](const std::string& limited) {
          std::signal(SIGXFSZ, SIG_IGN);
          rlimit before{};
          ::getrlimit(RLIMIT_FSIZE, &before);
          return run(
              kind, limited,
              [&] {
                rlimit limit = before;
                limit.rlim_cur = kSizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
              },
              [&] { ::setrlimit(RLIMIT_FSIZE, &before); });
        });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::to_string(expected_size(kind)) + " same");
  }
}

// An "S " unit and an "A " unit on one new file, while the disk is full: their lines land in
// the order they were written once there is room, whether the next write or a question of
// the file's size writes them out; the file is the one written without a full disk. Steps:
// s and a write a line through their unit, F fills the disk, R makes room, z asks for the
// size through the "S " unit.
TEST(WaitingOutput, PositionalAndAppendedOutputLandInOrder) {
  // Each line is 9 bytes; a line of the "S " unit goes at its position, over an appended one
  // where it meets it, as it does without a full disk.
  struct Sequence {
    const char* steps;
    std::size_t size;
  };
  const Sequence sequences[] = {{"F s a R s", 18}, {"F a s R a", 18}, {"F s a R z", 18},
                                {"F a s R z", 9},  {"F s a R", 18},   {"F a s R", 9}};
  for (const auto& [steps, size] : sequences) {
    SCOPED_TRACE(steps);
    TempDir dir;
    const std::string plain = dir.file("plain");
    const std::string small = dir.file("small");
    const test::ChildResult r = test::run_child([&] {
      const auto play = [&](const std::string& folder, bool full) {
        const std::string name = folder + "/shared.txt";
        const std::string filler = folder + "/filler";
        echoScreen = false;
        int32_t s = 0;
        int32_t a = 0;
        OPENFREE(s, "S ", name, 1);
        OPENFREE(a, "A ", name, 1);
        int line = 0;
        for (const char* c = steps; *c != '\0'; ++c) {
          const int32_t unit = *c == 's' ? s : a;
          switch (*c) {
            case 's':
            case 'a':
              platform::write_text(unit, std::string(1, *c) + " line " + std::to_string(++line));
              platform::flush_unit(unit);
              break;
            case 'F':
              if (full) test::fill_file_system(filler);
              break;
            case 'R':
              if (full) ::unlink(filler.c_str());
              break;
            case 'z':
              platform::unit_size(s);
              break;
          }
        }
        CLOSER(a);
        CLOSER(s);
        return read_file(name);
      };
      std::filesystem::create_directories(plain);
      std::filesystem::create_directories(small);
      const std::string expected = play(plain, false);
      if (!test::small_file_system(small, kSmallFileSystem)) std::_Exit(kSkip);
      platform::console::flush();
      std::printf("|%s", compared(play(small, true), expected).c_str());
    });
    if (r.exited && r.status == kSkip) GTEST_SKIP() << "no file system of our own here";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.find('|') + 1), std::to_string(size) + " same") << r.out;
  }
}

// A write that lands in part belongs to the file whole: the rest is written in its place once
// there is room, the unit goes on after it and the close keeps it.
TEST(WaitingOutput, AWriteThatLandsInPartIsKeptWhole) {
  struct Case {
    const char* what;
    const char* kind;
    std::size_t before;  // bytes written before the long one
    bool next;           // "next" written after it
    std::size_t size;    // of the file at the end
  };
  const Case cases[] = {
      {"kept file", "S ", 180000, false, 280001},
      {"kept file, then a line", "S ", 180000, true, 280006},
      {"replaced file, then a line", "O ", 50000, true, 150006},
  };
  const std::string longLine(100000, 'L');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir.write("kept.txt", std::string(300000, '-'));
    const test::ChildResult r = test::run_child([&] {
      echoScreen = false;
      int32_t unit = 0;
      OPENFREE(unit, c.kind, name, 1);
      const std::string line(99, 'b');
      for (std::size_t n = 0; n < c.before; n += 100) platform::write_text(unit, line);
      platform::flush_unit(unit);
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit before{};
      ::getrlimit(RLIMIT_FSIZE, &before);
      rlimit limit = before;
      limit.rlim_cur = c.before + 20000;
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const int rc = platform::write_text(unit, longLine);
      ::setrlimit(RLIMIT_FSIZE, &before);
      if (c.next) platform::write_text(unit, "next");
      CLOSER(unit);
      platform::console::flush();
      std::printf("|%d", rc);
    });
    EXPECT_EQ(r.status, 0);
    // The partial write was reported at once.
    EXPECT_EQ(r.out, "Unable to write file \"" + name + "\" on unit 10: File too large\n|" +
                         std::to_string(EFBIG));
    std::string expected;
    for (std::size_t n = 0; n < c.before; n += 100) expected += std::string(99, 'b') + "\n";
    expected += longLine + "\n";
    if (c.next) expected += "next\n";
    const std::string got = TempDir::read(name);
    EXPECT_EQ(got.size(), c.size);
    EXPECT_TRUE(got == expected) << compared(got, expected);
  }

  // A binary record on a small file system with room for part of it.
  TempDir dir;
  const std::string small = dir.file("small");
  const test::ChildResult r = run_on_small_file_system(small, kRoomForWaiting, [&] {
    const std::string filler = small + "/filler";
    int32_t unit = open_binary_on_full_file_system(small, filler);
    ::truncate(filler.c_str(), static_cast<off_t>(std::filesystem::file_size(filler) - 40960));
    const std::string a(100000, 'A');
    platform::write_bytes(unit, a.data(), a.size());
    ::unlink(filler.c_str());
    platform::write_bytes(unit, "BBBBBBBBBB", 10);
    CLOSER(unit);
    platform::console::flush();
    std::printf("|%s", compared(read_file(small + "/out.bin"), a + "BBBBBBBBBB").c_str());
  });
  if (r.exited && r.status == kSkip) GTEST_SKIP() << "no file system of our own here";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(r.out.find('|')), "|100010 same") << r.out;
}

// While output waits, every unit of the process reads it where it will land, not what the file
// holds there now (here nothing: the lines wait beyond its end): an input opened on the file,
// and the unit that wrote them after a rewind.
TEST(WaitingOutput, ReadsFindWhatWaits) {
  TempDir dir;
  const std::string small = dir.file("small");
  const test::ChildResult r = run_on_small_file_system(small, kSmallFileSystem, [&] {
    const std::string name = small + "/kept.txt";
    // Twice the unit's window, so that a read from the start must load it again.
    constexpr int kOld = 16384;
    std::string old;
    for (int k = 0; k < kOld; ++k) old += "o" + std::to_string(1000000 + k).substr(1) + "\n";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::write(fd, old.data(), old.size()) != 8 * kOld) std::_Exit(2);
    ::close(fd);
    echoScreen = false;
    int32_t kept = 0;
    OPENFREE(kept, "S ", name, 1);
    std::string line;
    for (int k = 0; k < kOld; ++k) platform::read_line(kept, line);
    test::fill_file_system(small + "/filler");
    for (const char* text : {"new 1", "new 2"}) {
      platform::write_text(kept, text);
      platform::flush_unit(kept);
    }
    const auto read_through = [&](int32_t unit) {
      int lines = 0;
      std::string last;
      while (platform::read_line(unit, line) == platform::kOk) {
        ++lines;
        last += line + "|";
        if (last.size() > 12) last.erase(0, last.find('|') + 1);
      }
      return std::to_string(lines) + " lines, ending " + last;
    };
    int32_t input = 0;
    OPENFREE(input, "I ", name, 1);
    const std::string byInput = read_through(input);
    platform::rewind_unit(kept);
    const std::string byWriter = read_through(kept);
    ::unlink((small + "/filler").c_str());
    platform::console::flush();
    std::printf("%s\n%s\n", byInput.c_str(), byWriter.c_str());
  });
  if (r.exited && r.status == kSkip) GTEST_SKIP() << "no file system of our own here";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "16386 lines, ending new 1|new 2|\n16386 lines, ending new 1|new 2|\n");
}

// What waits is bounded for the whole process: a write beyond the bound is dropped whole and
// reported once, naming the file; the output that waited lands when there is room, and the
// run that lost output ends with status 1.
TEST(WaitingOutput, WhatWaitsIsBounded) {
  TempDir dir;
  const std::string small = dir.file("small");
  const test::ChildResult r = run_on_small_file_system(small, kRoomForWaiting, [&] {
    const std::string filler = small + "/filler";
    int32_t unit = open_binary_on_full_file_system(small, filler);
    const std::string block(std::size_t{1} << 20, 'w');
    int kept = 0;
    int refused = 0;
    for (int k = 0; k < 160; ++k) {
      const int64_t before = platform::unit_position(unit);
      platform::write_bytes(unit, block.data(), block.size());
      (platform::unit_position(unit) > before ? kept : refused) += 1;
    }
    ::unlink(filler.c_str());
    platform::write_bytes(unit, "end", 3);
    CLOSER(unit);
    platform::console::flush();
    std::printf("|%d kept, %d refused, %lld bytes\n", kept, refused,
                static_cast<long long>(std::filesystem::file_size(small + "/out.bin")));
  });
  if (r.exited && r.status == kSkip) GTEST_SKIP() << "no file system of our own here";
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  const std::string name = small + "/out.bin";
  EXPECT_EQ(r.out, "Unable to write file \"" + name + "\" on unit 10: No space left on device\n"
                   "|128 kept, 32 refused, " + std::to_string((std::size_t{128} << 20) + 3) +
                       " bytes\n");
}

}  // namespace
}  // namespace vq2::files
