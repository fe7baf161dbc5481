// Every output kind on a named pipe: its open waits for a reader that comes late, the reader
// gets every record in order, and a reader that leaves ends the unit's output with one report
// and the run's status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "files/output_kinds.h"
#include "files/units.h"
#include "platform/console.h"
#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::files {
namespace {

using test::TempDir;

using test_kinds::Form;
using test_kinds::Kind;
using test_kinds::kKinds;

std::string record(int k) { return "record " + std::to_string(100000 + k).substr(1); }

// Writes the k-th record through the unit; what the pipe gets of it.
std::string write_record(const Kind& kind, int32_t unit, int k) {
  const std::string r = record(k);
  switch (kind.form) {
    case Form::Text:
      platform::write_text(unit, r);
      return r + "\n";
    case Form::Binary:
      platform::write_bytes(unit, r.data(), r.size());
      return r;
    case Form::Record: {
      platform::write_record(unit, r);
      const char n[4] = {static_cast<char>(r.size()), 0, 0, 0};
      return std::string(n, 4) + r + std::string(n, 4);
    }
    case Form::Direct:  // a record number on a stream is a wrong use: nothing is written
      return platform::write_direct(unit, k, r.data(), 4) == platform::kWrongUse ? "" : "?";
  }
  return {};
}

std::string make_pipe(const TempDir& dir) {
  const std::string fifo = dir.file("pipe");
  if (::mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
  return fifo;
}

TEST(PipeKinds, EveryOutputKindWaitsForItsReaderAndWritesInOrder) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.code);
    TempDir dir;
    const std::string fifo = make_pipe(dir);
    std::string got;
    const auto opened = std::chrono::steady_clock::now();
    std::thread reader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, n);
      ::close(fd);
    });
    echoScreen = false;
    int32_t unit = 0;
    OPENFREE(unit, kind.code, fifo, 4);
    const auto waited = std::chrono::steady_clock::now() - opened;
    std::string expected;
    for (int k = 1; k <= 3000; ++k) expected += write_record(kind, unit, k);
    CLOSER(unit);
    reader.join();
    EXPECT_GE(waited, std::chrono::milliseconds(250));  // the open waited for the reader
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

TEST(PipeKinds, AReaderThatLeavesEndsTheOutputWithOneReport) {
  for (const Kind& kind : kKinds) {
    if (kind.form == Form::Direct) continue;  // writes nothing to a stream
    SCOPED_TRACE(kind.code);
    TempDir dir;
    const std::string fifo = make_pipe(dir);
    const test::ChildResult r = test::run_child([&] {
      std::signal(SIGPIPE, SIG_IGN);
      std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buf[1024];
        (void)!::read(fd, buf, sizeof buf);
        ::close(fd);  // gone after its first read
      });
      echoScreen = false;
      int32_t unit = 0;
      OPENFREE(unit, kind.code, fifo, 4);
      for (int k = 1; k <= 20000; ++k) {
        write_record(kind, unit, k);
        platform::flush_unit(unit);
      }
      reader.join();
      CLOSER(unit);
      platform::console::flush();
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);  // output was lost
    EXPECT_EQ(r.out, "Unable to write file \"" + fifo + "\" on unit 10: Broken pipe\n");
  }
}

}  // namespace
}  // namespace vq2::files
