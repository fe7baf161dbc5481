#include "support/syscall_count.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/unit_service.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace vq2::test {
namespace {

// Counted while the program's static objects are made, before main.
const uint64_t g_getpid_before_main = [] {
  SyscallCounter counter;
  ::getpid();
  return counter.count(Call::getpid);
}();

uint64_t sum(const SyscallCounter& counter, std::initializer_list<Call> calls) {
  uint64_t n = 0;
  for (const Call c : calls) n += counter.count(c);
  return n;
}

std::vector<uint64_t> by_name(const SyscallCounter& counter) {
  std::vector<uint64_t> counts;
  for (std::size_t i = 0; i < kCallKinds; ++i)
    counts.push_back(counter.count(static_cast<Call>(i)));
  return counts;
}

TEST(SyscallCount, ShimIsActive) { EXPECT_TRUE(shim_active()); }

TEST(SyscallCount, CountsOnlyWhileRunning) {
  ::getpid();
  SyscallCounter counter;
  for (int i = 0; i < 3; ++i) ::getpid();
  counter.stop();
  ::getpid();
  EXPECT_EQ(counter.count(Call::getpid), 3u);
  EXPECT_EQ(counter.count("getpid"), 3u);
  EXPECT_EQ(counter.count("no_such_call"), 0u);
  EXPECT_EQ(counter.total(), 3u);
  EXPECT_EQ(counter.summary(), "getpid 3");
}

TEST(SyscallCount, NestedCountersEachSeeTheirOwnSpan) {
  SyscallCounter outer;
  ::getpid();
  {
    SyscallCounter inner;
    ::getpid();
    ::getpid();
    EXPECT_EQ(inner.count(Call::getpid), 2u);
  }
  ::getpid();
  EXPECT_EQ(outer.count(Call::getpid), 4u);
}

TEST(SyscallCount, CountsBeforeMain) { EXPECT_EQ(g_getpid_before_main, 1u); }

// The optional arguments of open and fcntl reach the C library: the mode of a created file,
// an integer and a pointer argument of fcntl.
TEST(SyscallCount, ForwardsEveryArgument) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  SyscallCounter counter;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(::fcntl(fd, F_SETFL, O_APPEND), 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_APPEND, O_APPEND);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &lock), 0);
  EXPECT_EQ(lock.l_type, F_UNLCK);
  EXPECT_EQ(::write(fd, "abc", 3), 3);
  char got[4] = {};
  EXPECT_EQ(::pread(fd, got, 3, 0), 3);
  EXPECT_STREQ(got, "abc");
  EXPECT_EQ(::close(fd), 0);
  EXPECT_EQ(counter.summary(), "open 1, close 1, pread 1, write 1, fstat 1, fcntl 3");
}

// std::filesystem calls the C library from the shared C++ library: counted only because the
// program exports its definitions.
TEST(SyscallCount, CountsTheCallsOfTheCxxLibrary) {
  TempDir dir;
  SyscallCounter counter;
  EXPECT_FALSE(std::filesystem::current_path().empty());
  EXPECT_TRUE(std::filesystem::create_directory(dir.path() / "sub"));
  EXPECT_GE(counter.count(Call::getcwd), 1u);
  EXPECT_EQ(counter.count(Call::mkdir), 1u);
}

TEST(SyscallCount, CountsInAForkedChild) {
  SyscallCounter parent;
  const ChildResult r = run_child([] {
    SyscallCounter counter;
    ::getpid();
    ::getpid();
    std::printf("%llu", static_cast<unsigned long long>(counter.count(Call::getpid)));
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, "2");
  EXPECT_EQ(parent.count(Call::getpid), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// The forwarded call reaches AddressSanitizer's own interceptor, which still checks it.
TEST(SyscallCount, SanitizerStillChecksForwardedCalls) {
  TempDir dir;
  const std::string path = dir.write("in.txt", "0123456789abcdef");
  EXPECT_DEATH(
      {
        const int fd = ::open(path.c_str(), O_RDONLY);
        char* small = new char[4];
        volatile std::size_t size = 16;  // hidden from the compiler's own overflow check
        ::read(fd, small, size);
        delete[] small;
      },
      "heap-buffer-overflow");
}
#endif

// A unit opened, written and closed through the unit service: one descriptor or more, each
// closed, the line written out, a handful of calls in all, the same in every run.
TEST(SyscallCount, UnitOpenWriteCloseIsPlausibleAndStable) {
  struct Case {
    const char* name;
    platform::FileAccess access;
  };
  platform::unit_is_open(20);  // the library starts (records its process) at its first use
  for (const Case c : {Case{"replaced", platform::FileAccess::Sequential},
                       Case{"appended", platform::FileAccess::Append}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The file exists before both runs, so that both replace it.
    const std::string path = dir.write("out.txt", "old\n");
    platform::OpenOptions options;
    options.status = platform::FileStatus::Replace;
    options.access = c.access;
    std::vector<uint64_t> runs[2];
    for (std::vector<uint64_t>& run : runs) {
      SyscallCounter counter;
      ASSERT_EQ(platform::open_unit(20, path, options), platform::kOk);
      ASSERT_EQ(platform::write_text(20, "line"), platform::kOk);
      ASSERT_EQ(platform::close_unit(20), platform::kOk);
      counter.stop();
      EXPECT_EQ(TempDir::read(path), "line\n");
      const uint64_t opens = sum(counter, {Call::open, Call::open64, Call::openat, Call::openat64});
      EXPECT_GE(opens, 1u);
      EXPECT_EQ(counter.count(Call::close), opens);
      EXPECT_GE(sum(counter, {Call::write, Call::writev, Call::pwrite, Call::pwrite64,
                              Call::pwritev, Call::pwritev64}),
                1u);
      EXPECT_LE(counter.total(), 16u) << counter.summary();
      run = by_name(counter);
    }
    EXPECT_EQ(runs[0], runs[1]);
  }
}

}  // namespace
}  // namespace vq2::test
