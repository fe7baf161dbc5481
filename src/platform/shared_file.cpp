#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/descriptors.h"
#include "platform/process_end.h"

namespace vq2::platform::detail {

namespace {

// Steps the iovecs past k bytes written.
void advance(iovec*& iov, int& count, std::size_t k) {
  for (; count > 0 && k >= iov->iov_len; ++iov, --count) k -= iov->iov_len;
  if (count > 0) {
    iov->iov_base = static_cast<char*>(iov->iov_base) + k;
    iov->iov_len -= k;
  }
}

// Writes the iovecs whole, at offset, or after what the description wrote last when offset
// is below 0 (appending, or a stream). written tells how many bytes landed, also on a failure.
int write_all(int fd, iovec* iov, int count, int64_t offset, std::size_t& written) {
  written = 0;
  while (count > 0) {
    if (iov->iov_len == 0) {
      ++iov;
      --count;
      continue;
    }
    const ssize_t w = offset < 0 ? ::writev(fd, iov, count) : ::pwritev(fd, iov, count, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    written += static_cast<std::size_t>(w);
    if (offset >= 0) offset += w;
    advance(iov, count, static_cast<std::size_t>(w));
  }
  return kOk;
}

// Writes n bytes at p as write_all does, trying them first in the one call that mostly writes
// them all.
int write_bytes(int fd, const char* p, std::size_t n, int64_t offset, std::size_t& written) {
  const ssize_t w = offset < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, offset);
  if (w == static_cast<ssize_t>(n)) {
    written = n;
    return kOk;
  }
  if (w < 0 && errno != EINTR) {
    written = 0;
    return errno;
  }
  const std::size_t done = w > 0 ? static_cast<std::size_t>(w) : 0;
  iovec rest{const_cast<char*>(p) + done, n - done};
  const int rc =
      write_all(fd, &rest, 1, offset < 0 ? -1 : offset + static_cast<int64_t>(done), written);
  written += done;
  return rc;
}

// Reads up to n bytes; got tells how many there were before the end of the file.
int pread_all(int fd, char* p, std::size_t n, int64_t offset, std::size_t& got) {
  got = 0;
  if (fd < 0) return EBADF;
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, offset + static_cast<int64_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return kOk;
}

// Reads up to n bytes of a stream as they come: at least one unless it has ended (got 0).
// The wait for them does not hold up the end of the process.
int read_stream(OpenFile& f, char* p, std::size_t n, std::size_t& got) {
  got = 0;
  ssize_t r = 0;
  int error = 0;
  {
    const OutsideWait waiting(&f.waiters);
    do r = ::read(f.readFd(), p, n);
    while (r < 0 && errno == EINTR);
    error = errno;
  }
  if (r < 0) return error;
  got = static_cast<std::size_t>(r);
  return kOk;
}

// Reads n bytes at pos into p, or as many as there are before the end: positioned in a file,
// in order from a stream, whose next byte pos must be.
int read_through(OpenFile& f, char* p, std::size_t n, int64_t pos, std::size_t& got) {
  if (!f.stream) return pread_all(f.readFd(), p, n, pos, got);
  got = 0;
  if (pos != f.end()) return ESPIPE;  // a stream's bytes read before are gone
  while (got < n) {
    std::size_t k = 0;
    if (const int rc = read_stream(f, p + got, n - got, k)) return rc;
    if (k == 0) break;
    got += k;
  }
  // The window moves on past what was read around it.
  f.base = pos + static_cast<int64_t>(got);
  f.len = 0;
  f.size = std::max(f.size, f.base);
  return kOk;
}

void ensure_buffer(OpenFile& f) {
  if (!f.buf) f.buf = std::make_unique_for_overwrite<char[]>(f.cap);
}

// The description that appended output goes through.
int append_description(const OpenFile& f) { return f.appendFd; }

// Keeps what a positional write at pos could not land (n bytes at p) as the window's
// unwritten bytes, so that the next flush writes it in its place; the window grows to hold it.
void hold_rest(OpenFile& f, int32_t unit, int64_t pos, const char* p, std::size_t n) {
  if (n > f.cap) {
    f.buf.reset();
    f.cap = n;
  }
  ensure_buffer(f);
  std::memcpy(f.buf.get(), p, n);
  f.base = pos;
  f.len = n;
  f.dirtyLo = 0;
  f.dirtyHi = n;
  f.writer = unit;
  f.mixedWriters = false;
  f.size = std::max(f.size, pos + static_cast<int64_t>(n));
}

}  // namespace

void Pending::grow(std::size_t needed) {
  const std::size_t wanted = std::max({needed, 2 * capacity, std::size_t{4096}});
  auto grown = std::make_unique_for_overwrite<char[]>(wanted);
  if (size > 0) std::memcpy(grown.get(), bytes.get(), size);
  bytes = std::move(grown);
  capacity = wanted;
}

void Pending::consume(std::size_t n) {
  if (n == 0) return;
  if (n >= size) {
    clear();
    return;
  }
  std::memmove(bytes.get(), bytes.get() + n, size - n);
  size -= n;
  std::erase_if(pieces, [n](const Piece& p) { return p.end <= n; });
  for (Piece& p : pieces) p.end -= n;
}

int32_t Pending::unit_at(std::size_t k) const {
  for (const Piece& p : pieces)
    if (k < p.end) return p.unit;
  return pieces.empty() ? 0 : pieces.back().unit;
}

int flush_window(OpenFile& f) {
  if (!f.dirty()) return kOk;
  std::size_t written = 0;
  const int rc = write_bytes(f.fd, f.buf.get() + f.dirtyLo, f.dirtyHi - f.dirtyLo,
                             f.base + static_cast<int64_t>(f.dirtyLo), written);
  f.dirtyLo += written;
  if (rc == kOk) {
    f.dirtyLo = f.dirtyHi = 0;
    f.mixedWriters = false;
  } else if (written > 0) {
    report_partial(f, f.writer, rc);
  }
  return rc;
}

// True for the failures of a stream write that mean its other end is gone: a pipe without a
// reader (SIGPIPE ignored), a terminal that hung up.
bool other_end_gone(int rc) { return rc == EPIPE || rc == EIO; }

// Writes a stream's output in order. A full pipe may take any time to drain: the wait does not
// hold up the end of the process. Once the other end is gone, the output is dropped, reported
// once.
int flush_stream(OpenFile& f) {
  if (f.broken != 0) {
    f.appended.clear();
    return kOk;
  }
  std::size_t written = 0;
  int rc = kOk;
  {
    const OutsideWait waiting(&f.waiters);
    rc = write_bytes(f.fd, f.appended.bytes.get(), f.appended.size, -1, written);
  }
  if (rc != kOk && other_end_gone(rc)) {
    f.broken = rc;
    report_broken(f, f.appended.unit_at(written), rc);
    f.appended.clear();
    return rc;
  }
  if (rc != kOk && written > 0) report_partial(f, f.appended.unit_at(written), rc);
  f.appended.consume(written);
  return rc;
}

int flush_appended(OpenFile& f) {
  if (f.appended.empty()) return kOk;
  if (f.stream) return flush_stream(f);
  std::size_t written = 0;
  const int rc =
      write_bytes(append_description(f), f.appended.bytes.get(), f.appended.size, -1, written);
  if (rc != kOk && written > 0) report_partial(f, f.appended.unit_at(written), rc);
  f.appended.consume(written);
  return rc;
}

int flush_all(OpenFile& f) {
  const int window = flush_window(f);
  // Appended output written after the window's waits for it, so that the file gets both in
  // the order the program wrote them.
  if (window != kOk || f.appended.empty()) return window;
  return flush_appended(f);
}

void drop_window(OpenFile& f) {
  f.len = 0;
  f.dirtyLo = f.dirtyHi = 0;
  f.mixedWriters = false;
}

int64_t current_size(OpenFile& f) {
  if (f.stream) return f.size;  // what was read of it so far: a stream has no size
  flush_appended(f);  // a failure keeps it pending: the size is then the file's without it
  struct stat st {};
  if (::fstat(f.anyFd(), &st) == 0) {
    f.size = static_cast<int64_t>(st.st_size);
    if (f.dirty()) f.size = std::max(f.size, f.base + static_cast<int64_t>(f.dirtyHi));
  }
  return f.size;
}

int load(OpenFile& f, int64_t pos) {
  if (const int rc = flush(f)) return rc;
  ensure_buffer(f);
  std::size_t got = 0;
  if (f.stream) {
    // What comes next, as it comes.
    if (pos != f.end()) return ESPIPE;
    f.base = pos;
    f.len = 0;
    if (const int rc = read_stream(f, f.buf.get(), f.cap, got)) return rc;
    f.len = got;
    f.size = std::max(f.size, f.end());
    return kOk;
  }
  f.base = pos;
  f.len = 0;
  if (const int rc = pread_all(f.readFd(), f.buf.get(), f.cap, pos, got)) return rc;
  f.len = got;
  if (got > 0 && got < f.cap) f.size = pos + static_cast<int64_t>(got);
  return kOk;
}

int read_at(OpenFile& f, int64_t pos, char* dst, std::size_t n, std::size_t& got) {
  got = 0;
  while (got < n) {
    const int64_t p = pos + static_cast<int64_t>(got);
    if (f.holds(p)) {
      const std::size_t k = std::min(n - got, static_cast<std::size_t>(f.end() - p));
      std::memcpy(dst + got, f.buf.get() + (p - f.base), k);
      got += k;
      continue;
    }
    if (n - got >= f.cap) {  // a large read goes straight into the caller's memory
      if (const int rc = flush(f)) return rc;
      std::size_t k = 0;
      const int rc = read_through(f, dst + got, n - got, p, k);
      got += k;
      return rc;
    }
    if (const int rc = load(f, p)) return rc;
    if (f.len == 0) break;  // the end of the file
  }
  return kOk;
}

int write_at(OpenFile& f, int32_t unit, int64_t pos, std::string_view a, std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (n == 0) return kOk;
  // Appended output written before this write lands first, as the program wrote it.
  if (!f.appended.empty())
    if (const int rc = flush_appended(f)) return rc;
  const int64_t end = pos + static_cast<int64_t>(n);
  const bool fits = pos >= f.base && pos <= f.end() && static_cast<uint64_t>(end - f.base) <= f.cap;
  if (!fits) {
    if (const int rc = flush_window(f)) return rc;
    if (n >= f.cap) {  // a large write goes straight to the file
      drop_window(f);
      iovec iov[2] = {{const_cast<char*>(a.data()), a.size()},
                      {const_cast<char*>(b.data()), b.size()}};
      std::size_t written = 0;
      const int rc = write_all(f.fd, iov, 2, pos, written);
      if (rc != kOk) {
        if (written == 0) return rc;
        report_partial(f, unit, rc);
        const std::string rest = written < a.size() ? std::string(a.substr(written)).append(b)
                                                    : std::string(b.substr(written - a.size()));
        hold_rest(f, unit, pos + static_cast<int64_t>(written), rest.data(), rest.size());
        return rc;
      }
      f.size = std::max(f.size, end);
      return kOk;
    }
    f.base = pos;
    f.len = 0;
  }
  ensure_buffer(f);
  write_to_window(f, unit, pos, a, b);  // it fits now
  return kOk;
}

int append_written_out(OpenFile& f, int32_t unit, std::string_view a, std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (f.stream) {
    // Written in order from what waits; dropped once the other end is gone.
    if (f.broken != 0) return kOk;
    f.appended.add(unit, a, b);
    return f.appended.size > f.cap ? flush_stream(f) : kOk;
  }
  // Positional output written before this one lands first, as the program wrote it; while it
  // cannot, this piece waits behind it.
  if (f.dirty())
    if (const int rc = flush_window(f)) {
      f.appended.add(unit, a, b);
      return rc;
    }
  if (f.appended.size + n <= f.cap) {
    f.appended.add(unit, a, b);
    return kOk;
  }
  // No longer fits: what waits and the piece go out in one call, the piece from the caller's
  // memory; what does not land waits for the next flush.
  const std::size_t waiting = f.appended.size;
  iovec iov[3] = {{f.appended.bytes.get(), waiting},
                  {const_cast<char*>(a.data()), a.size()},
                  {const_cast<char*>(b.data()), b.size()}};
  std::size_t written = 0;
  const int rc = write_all(append_description(f), iov, 3, -1, written);
  if (rc != kOk && written > 0)
    report_partial(f, written < waiting ? f.appended.unit_at(written) : unit, rc);
  if (written < waiting) {
    f.appended.consume(written);
    f.appended.add(unit, a, b);
  } else {
    f.appended.clear();
    const std::size_t landed = written - waiting;  // of the piece
    if (landed < a.size())
      f.appended.add(unit, a.substr(landed), b);
    else if (landed < n)
      f.appended.add(unit, b.substr(landed - a.size()), {});
  }
  return rc;
}

void drop_output_of(OpenFile& f, int32_t unit) {
  if (f.dirty() && !f.mixedWriters && f.writer == unit) drop_window(f);
  Pending kept;
  std::size_t start = 0;
  for (const Pending::Piece& p : f.appended.pieces) {
    if (p.unit != unit) kept.add(p.unit, f.appended.view().substr(start, p.end - start), {});
    start = p.end;
  }
  f.appended = std::move(kept);
}

int64_t appended_end(const OpenFile& f) {
  if (f.appendFd < 0) return 0;
  const off_t end = ::lseek(f.appendFd, 0, SEEK_CUR);
  return end < 0 ? 0 : static_cast<int64_t>(end);
}

bool held_elsewhere(const OpenFile& f) {
  // Asked through the description that holds this process's lock, whose own lock does not
  // count; no other description of the process holds one.
  if (f.lockUnsupported) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const int fd = f.lockFd >= 0 ? f.lockFd : f.anyFd();
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

int cut_at(OpenFile& f, int64_t end) {
  if (const int rc = flush(f)) return rc;
  if (held_elsewhere(f)) return kOk;
  const int fd = f.fdWritable ? f.fd : f.appendFd;
  if (::ftruncate(fd, end) != 0) return errno;
  f.size = end;
  if (f.end() > end) f.len = f.base < end ? static_cast<std::size_t>(end - f.base) : 0;
  return kOk;
}

int open_description(const OpenFile& f, const std::string& path, int flags) {
  const int fd = open_descriptor(path.c_str(), flags | O_CLOEXEC, 0);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) {
    close_descriptor(fd);  // the name no longer leads to this file
    return -EBUSY;
  }
  return fd;
}

int set_lock(int fd, FileLock mode) {
  struct flock fl {};
  fl.l_type = mode == FileLock::Exclusive ? F_WRLCK : mode == FileLock::Shared ? F_RDLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? kOk : errno;
}

bool takes_no_locks(int rc) {
  return rc == ENOLCK || rc == EOPNOTSUPP || rc == EINVAL || rc == ENOSYS;
}

int raise_lock(OpenFile& f, FileLock mode) {
  if (mode <= f.lock || f.lockUnsupported || f.lockFd < 0) return kOk;
  const int rc = set_lock(f.lockFd, mode);
  if (rc == kOk) {
    f.lock = mode;
    return kOk;
  }
  if (rc == EAGAIN || rc == EACCES) return kLocked;
  if (takes_no_locks(rc)) {
    f.lockUnsupported = true;
    return kOk;
  }
  return rc;
}

void lower_lock(OpenFile& f, FileLock mode) {
  if (mode >= f.lock || f.lockFd < 0) return;
  set_lock(f.lockFd, mode);
  f.lock = mode;
}

void unlock(OpenFile& f) noexcept {
  // Explicitly, before any close: a copy of the description that lives on in a child made
  // without the fork handlers must not keep the file locked.
  if (f.lock != FileLock::None && f.lockFd >= 0) set_lock(f.lockFd, FileLock::None);
  f.lock = FileLock::None;
}

int close_descriptions(OpenFile& f) {
  unlock(f);
  int rc = kOk;
  if (f.appendFd >= 0 && close_descriptor(f.appendFd) != 0) rc = errno;
  if (f.fd >= 0 && close_descriptor(f.fd) != 0 && rc == kOk) rc = errno;
  f.appendFd = f.fd = f.lockFd = -1;
  return rc;
}

}  // namespace vq2::platform::detail
