// The system calls that the file units cost on their most used paths, counted: one write for
// each piece of appended output, one per file for a message, a fixed few for an open, a line
// and a close, and no folder read for an output's new name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "files/units.h"
#include "messages/messages.h"
#include "platform/unit_service.h"
#include "support/syscall_count.h"
#include "support/temp_dir.h"
#include "velquin2.h"

namespace vq2::test {
namespace {

namespace platform = vq2::platform;
using files::OPENFREE;

void quiet() {
  files::echoScreen = false;
  files::echoLog = false;
  platform::unit_is_open(0);  // the library starts (records its process) at its first use
}

// The calls counted, by name, with their numbers: "fstat 1, open 1" (names in alphabetical
// order), per operation when divided by operations.
std::string calls(const SyscallCounter& counter, uint64_t operations = 1) {
  std::map<std::string, uint64_t> byName;
  for (std::size_t i = 0; i < kCallKinds; ++i) {
    const auto call = static_cast<Call>(i);
    if (const uint64_t n = counter.count(call)) byName[std::string(call_name(call))] = n;
  }
  std::string s;
  for (const auto& [name, n] : byName) {
    if (!s.empty()) s += ", ";
    s += name + " " +
         (n % operations == 0 ? std::to_string(n / operations)
                              : std::to_string(n) + "/" + std::to_string(operations));
  }
  return s;
}

TEST(UnitCalls, AppendedOutputTakesOneWriteAPiece) {
  TempDir dir;
  quiet();
  int32_t unit = 0;
  OPENFREE(unit, "A ", dir.file("run.log"), 1);
  constexpr int kLines = 1000;
  {
    SyscallCounter counter;
    for (int i = 0; i < kLines; ++i) ::DLINE(&unit);  // two lines, written out together
    counter.stop();
    EXPECT_EQ(calls(counter, kLines), "write 1");
  }
  {
    SyscallCounter counter;
    for (int i = 0; i < kLines; ++i) {
      platform::write_text(unit, "a line of the run");
      platform::flush_unit(unit);
    }
    counter.stop();
    EXPECT_EQ(calls(counter, kLines), "write 1");
  }
  files::CLOSER(unit);
}

TEST(UnitCalls, AMessageTakesOneWritePerFile) {
  for (const char* csvKind : {"A ", "O "}) {
    TempDir dir;
    quiet();
    int32_t log = 0;
    int32_t csv = 0;
    OPENFREE(log, "A ", dir.file("run.log"), 1);
    OPENFREE(csv, csvKind, dir.file("messages.csv"), 1);
    messages::DMESSAGECLEAR();
    DMESSAGES.msgLogUnit = log;
    DMESSAGES.msgCsvUnit = csv;
    constexpr int kMessages = 200;
    SyscallCounter counter;
    for (int i = 0; i < kMessages; ++i) {
      messages::set_line(1, "WARNING 0001 - message " + std::to_string(i));
      messages::DMESSAGE(0);
    }
    counter.stop();
    EXPECT_EQ(calls(counter, kMessages),
              std::string(csvKind) == "A " ? "write 2" : "pwrite 1, write 1")
        << csvKind;
    files::CLOSER(log);
    files::CLOSER(csv);
  }
}

// An open, a line and a close: the name looked up, the file opened, locked and looked at (its
// size says whether there is anything to empty), the line written, the lock given back before
// the close. A new file needs no emptying; an "S " file longer than what was written is looked
// at again at the close, asked whether another program holds it, and cut.
TEST(UnitCalls, AnOpenALineAndACloseTakeAFixedFew) {
  struct Case {
    const char* kind;
    bool exists;
    const char* calls;
  };
  const Case cases[] = {
      {"O ", true, "close 1, fcntl 2, fstat 1, ftruncate 1, open 1, pwrite 1, stat 1"},
      {"O ", false, "close 1, fcntl 2, fstat 1, open 1, pwrite 1, stat 1"},
      {"A ", true, "close 1, fcntl 2, fstat 1, open 1, stat 1, write 1"},
      {"S ", true, "close 1, fcntl 3, fstat 2, ftruncate 1, open 1, pwrite 1, stat 1"},
  };
  constexpr int kCycles = 100;
  for (const Case& c : cases) {
    TempDir dir;
    quiet();
    for (int i = 0; i < kCycles; ++i)
      if (c.exists) dir.write("file" + std::to_string(i) + ".txt", std::string(200, 'x'));
    SyscallCounter counter;
    for (int i = 0; i < kCycles; ++i) {
      int32_t unit = 0;
      OPENFREE(unit, c.kind, dir.file("file" + std::to_string(i) + ".txt"), 1);
      ::DLINE(&unit);
      files::CLOSER(unit);
    }
    counter.stop();
    EXPECT_EQ(calls(counter, kCycles), c.calls) << c.kind << (c.exists ? "existing" : "new");
  }
}

// The already-open question for an output name not found compares it with the files the units
// hold: the folder is not read, however many files it has. A name that must exist is looked
// for by its letter case there.
TEST(UnitCalls, AnOutputsNewNameReadsNoFolder) {
  TempDir dir;
  quiet();
  for (int i = 0; i < 500; ++i) dir.write("old" + std::to_string(i) + ".txt", "");
  dir.write("Input.TXT", "line\n");
  for (const char* kind : {"O ", "A ", "S "}) {
    SyscallCounter counter;
    int32_t unit = 0;
    OPENFREE(unit, kind, dir.file(std::string("new") + kind[0] + ".txt"), 1);
    files::CLOSER(unit);
    counter.stop();
    EXPECT_EQ(counter.count(Call::opendir) + counter.count(Call::readdir) +
                  counter.count(Call::readdir64),
              0u)
        << kind << ": " << calls(counter);
  }
  SyscallCounter counter;
  int32_t unit = 0;
  OPENFREE(unit, "I ", dir.file("input.txt"), 1);
  files::CLOSER(unit);
  counter.stop();
  EXPECT_GE(counter.count(Call::opendir), 1u) << calls(counter);
}

}  // namespace
}  // namespace vq2::test
