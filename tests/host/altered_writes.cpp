// Linked into a second build of the shared library, whose own calls of the C library's write
// functions bind to these hidden definitions: each call that writes to a regular file has the
// first byte it writes changed, then goes on to the definition that the process would
// otherwise have used (a host's exported one, the sanitizer's interceptor or the C library's).
// Only the library's output changes; a host's own writes in the same process do not.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <class Fn>
Fn next(const char* name) {
  // Hidden definitions are not in the dynamic symbol table: the lookup never finds these.
  void* fn = ::dlsym(RTLD_DEFAULT, name);
  if (fn == nullptr) std::abort();
  return reinterpret_cast<Fn>(fn);
}

bool regular_file(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The n bytes at buf with the first one changed.
std::string altered(const void* buf, size_t n) {
  std::string copy(static_cast<const char*>(buf), n);
  if (!copy.empty()) copy[0] = static_cast<char>(copy[0] ^ 1);
  return copy;
}

// The iovecs with the first byte of the first non-empty one changed; held keeps that byte's
// buffer.
std::vector<iovec> altered(const iovec* iov, int count, std::string& held) {
  std::vector<iovec> out(iov, iov + (count > 0 ? count : 0));
  for (iovec& v : out) {
    if (v.iov_len == 0) continue;
    held = altered(v.iov_base, v.iov_len);
    v.iov_base = held.data();
    break;
  }
  return out;
}

}  // namespace

#define VQ2_NEXT(name) next<decltype(&::name)>(#name)

extern "C" {

[[gnu::visibility("hidden")]] ssize_t write(int fd, const void* buf, size_t n) {
  if (!regular_file(fd)) return VQ2_NEXT(write)(fd, buf, n);
  const std::string bytes = altered(buf, n);
  return VQ2_NEXT(write)(fd, bytes.data(), n);
}

[[gnu::visibility("hidden")]] ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  if (!regular_file(fd)) return VQ2_NEXT(pwrite)(fd, buf, n, at);
  const std::string bytes = altered(buf, n);
  return VQ2_NEXT(pwrite)(fd, bytes.data(), n, at);
}

[[gnu::visibility("hidden")]] ssize_t writev(int fd, const iovec* iov, int count) {
  if (!regular_file(fd)) return VQ2_NEXT(writev)(fd, iov, count);
  std::string held;
  const std::vector<iovec> v = altered(iov, count, held);
  return VQ2_NEXT(writev)(fd, v.data(), count);
}

[[gnu::visibility("hidden")]] ssize_t pwritev(int fd, const iovec* iov, int count, off_t at) {
  if (!regular_file(fd)) return VQ2_NEXT(pwritev)(fd, iov, count, at);
  std::string held;
  const std::vector<iovec> v = altered(iov, count, held);
  return VQ2_NEXT(pwritev)(fd, v.data(), count, at);
}

}  // extern "C"
