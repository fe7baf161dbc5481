// A host linked to the shared library that counts the library's system calls with the shim
// of the tests (tests/support/syscall_count.h): the library's calls reach the program's
// exported definitions. Opens an append unit, writes a DLINE, closes it, and checks the
// counts and the file. Exits 0 when all holds.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/syscall_count.h"
#include "velquin2.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  using vq2::test::Call;
  std::string folder = (std::filesystem::temp_directory_path() / "vq2-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const std::string path = folder + "/run.log";

  check(vq2::test::shim_active(), "the program's definitions are the ones the library finds");
  const int32_t off = 0;
  VQ2SETLOGICAL("echoScreen", &off, 10);
  int32_t unit = 0;
  const int32_t recl = 4;
  vq2::test::SyscallCounter counter;
  OPENFREE(&unit, "A ", path.data(), &recl, 2, path.size());
  DLINE(&unit);
  CLOSER(&unit);
  counter.stop();
  std::printf("OPENFREE + DLINE + CLOSER: %s\n", counter.summary().c_str());

  const uint64_t opens = counter.count(Call::open) + counter.count(Call::open64) +
                         counter.count(Call::openat) + counter.count(Call::openat64);
  check(opens >= 1, "a file is opened");
  check(counter.count(Call::close) == opens, "every descriptor opened is closed");
  const uint64_t writes = counter.count(Call::write) + counter.count(Call::writev) +
                          counter.count(Call::pwrite) + counter.count(Call::pwritev);
  check(writes >= 1, "the line is written");
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  check(bytes == "\n" + std::string(80, '_') + "\n", "the file holds the DLINE");
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
