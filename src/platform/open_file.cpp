#include "platform/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Writes the iovecs whole, at offset, or at the end of the file when offset is below 0 (a
// descriptor opened for appending). written tells how many bytes landed, also on a failure.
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

int pwrite_all(int fd, const char* p, std::size_t n, int64_t offset) {
  iovec iov{const_cast<char*>(p), n};
  std::size_t written = 0;
  return write_all(fd, &iov, 1, offset, written);
}

// Reads up to n bytes; got tells how many there were before the end of the file.
int pread_all(int fd, char* p, std::size_t n, int64_t offset, std::size_t& got) {
  got = 0;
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

void ensure_buffer(OpenFile& f) {
  if (!f.buf) f.buf = std::make_unique_for_overwrite<char[]>(f.cap);
}

// After output landed at the end of the file through the append descriptor: the file's size
// and the end of what was written.
void note_appended_end(OpenFile& f) {
  const off_t end = ::lseek(f.appendFd, 0, SEEK_CUR);
  if (end < 0) return;
  f.size = std::max<int64_t>(f.size, end);
  f.writtenEnd = std::max<int64_t>(f.writtenEnd, end);
}

// Writes the iovecs at the end of the file. One write of a regular file appends its bytes as
// one run; only a failure (a full disk) can leave part of them unwritten.
int write_at_end(OpenFile& f, iovec* iov, int count, std::size_t& written) {
  return write_all(f.appendFd, iov, count, -1, written);
}

// Drops the first n bytes of appended (written out) and the pieces they held.
void consume_appended(OpenFile& f, std::size_t n) {
  f.appended.erase(0, n);
  std::erase_if(f.pieces, [n](const OpenFile::Piece& p) { return p.end <= n; });
  for (OpenFile::Piece& p : f.pieces) p.end -= n;
}

int set_lock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? kOk : errno;
}

// The failures of a lock request that mean the file system or the system takes no locks.
bool takes_no_locks(int rc) {
  return rc == ENOLCK || rc == EOPNOTSUPP || rc == EINVAL || rc == ENOSYS;
}

// A descriptor of its own for the lock: the unit's descriptor may be replaced by one with
// more access when another unit opens the file, and the lock must stay. Both lock modes need
// read and write access; where the file grants less, the mode it grants is asked for. A
// failure gives the negated error number.
int open_lock_descriptor(const OpenFile& f, const std::string& path, FileLock mode) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::open(path.c_str(), (mode == FileLock::Exclusive ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) {
    ::close(fd);  // the name no longer leads to this file
    return -EBUSY;
  }
  return fd;
}

}  // namespace

int flush_window(OpenFile& f) {
  if (!f.dirty()) return kOk;
  const int rc = pwrite_all(f.fd, f.buf.get() + f.dirtyLo, f.dirtyHi - f.dirtyLo,
                            f.base + static_cast<int64_t>(f.dirtyLo));
  if (rc == kOk) {
    f.dirtyLo = f.dirtyHi = 0;
    f.mixedWriters = false;
  }
  return rc;
}

int flush_appended(OpenFile& f) {
  if (f.appended.empty()) return kOk;
  iovec iov{f.appended.data(), f.appended.size()};
  std::size_t written = 0;
  const int rc = write_at_end(f, &iov, 1, written);
  consume_appended(f, written);
  if (written > 0) note_appended_end(f);
  return rc;
}

int flush(OpenFile& f) {
  const int window = flush_window(f);
  const int appended = flush_appended(f);
  return window != kOk ? window : appended;
}

void drop_window(OpenFile& f) {
  f.len = 0;
  f.dirtyLo = f.dirtyHi = 0;
  f.mixedWriters = false;
}

int64_t current_size(OpenFile& f) {
  flush_appended(f);  // a failure keeps it pending: the size is then the file's without it
  struct stat st {};
  if (::fstat(f.fd, &st) == 0) {
    f.size = static_cast<int64_t>(st.st_size);
    if (f.dirty()) f.size = std::max(f.size, f.base + static_cast<int64_t>(f.dirtyHi));
  }
  return f.size;
}

int load(OpenFile& f, int64_t pos) {
  if (const int rc = flush(f)) return rc;
  ensure_buffer(f);
  f.base = pos;
  f.len = 0;
  std::size_t got = 0;
  if (const int rc = pread_all(f.fd, f.buf.get(), f.cap, pos, got)) return rc;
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
      const int rc = pread_all(f.fd, dst + got, n - got, p, k);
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
      if (const int rc = write_all(f.fd, iov, 2, pos, written)) return rc;
      f.size = std::max(f.size, end);
      f.writtenEnd = std::max(f.writtenEnd, end);
      return kOk;
    }
    f.base = pos;
    f.len = 0;
  }
  ensure_buffer(f);
  write_to_window(f, unit, pos, a, b);  // it fits now
  return kOk;
}

int append(OpenFile& f, int32_t unit, std::string_view a, std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (n == 0) return kOk;
  // Positional output written before this one lands first, as the program wrote it.
  if (const int rc = flush_window(f)) return rc;
  if (f.appended.size() + n > f.cap)
    if (const int rc = flush_appended(f)) return rc;
  if (n >= f.cap) {  // too large to wait: written at once, as one run
    iovec iov[2] = {{const_cast<char*>(a.data()), a.size()},
                    {const_cast<char*>(b.data()), b.size()}};
    std::size_t written = 0;
    const int rc = write_at_end(f, iov, 2, written);
    if (written > 0) note_appended_end(f);
    if (rc == kOk || written == 0) return rc;
    // What did not land waits like any other output, so that the next flush tries again.
    const std::string rest = (std::string(a) + std::string(b)).substr(written);
    f.appended = rest;
    f.pieces.assign(1, {unit, rest.size()});
    return rc;
  }
  f.appended.append(a);
  f.appended.append(b);
  if (!f.pieces.empty() && f.pieces.back().unit == unit)
    f.pieces.back().end = f.appended.size();
  else
    f.pieces.push_back({unit, f.appended.size()});
  return kOk;
}

void drop_output_of(OpenFile& f, int32_t unit) {
  if (f.dirty() && !f.mixedWriters && f.writer == unit) drop_window(f);
  std::string kept;
  std::vector<OpenFile::Piece> keptPieces;
  std::size_t start = 0;
  for (const OpenFile::Piece& p : f.pieces) {
    if (p.unit != unit) {
      kept.append(f.appended, start, p.end - start);
      keptPieces.push_back({p.unit, kept.size()});
    }
    start = p.end;
  }
  f.appended = std::move(kept);
  f.pieces = std::move(keptPieces);
}

bool held_elsewhere(const OpenFile& f) {
  // Asked through the lock's own descriptor where there is one, whose lock does not count.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(f.lockFd >= 0 ? f.lockFd : f.fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

int cut_to_written(OpenFile& f) {
  if (const int rc = flush(f)) return rc;
  if (current_size(f) <= f.writtenEnd || held_elsewhere(f)) return kOk;
  if (::ftruncate(f.fd, f.writtenEnd) != 0) return errno;
  f.size = f.writtenEnd;
  if (f.end() > f.writtenEnd) f.len = f.base < f.writtenEnd ? f.writtenEnd - f.base : 0;
  return kOk;
}

int raise_lock(OpenFile& f, const std::string& path, FileLock mode) {
  if (mode <= f.lock || f.lockUnsupported) return kOk;
  const bool fresh = f.lockFd < 0;
  if (fresh) {
    const int fd = open_lock_descriptor(f, path, mode);
    if (fd < 0) return -fd;  // the open fails: never a write without the lock it asked for
    f.lockFd = fd;
  }
  const int rc = set_lock(f.lockFd, mode == FileLock::Exclusive ? F_WRLCK : F_RDLCK);
  if (rc == kOk) {
    f.lock = mode;
    return kOk;
  }
  if (fresh) {
    ::close(f.lockFd);
    f.lockFd = -1;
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
  set_lock(f.lockFd, mode == FileLock::Shared ? F_RDLCK : F_UNLCK);
  f.lock = mode;
}

int close_descriptors(OpenFile& f) {
  int rc = kOk;
  for (int* fd : {&f.appendFd, &f.lockFd, &f.fd}) {
    if (*fd >= 0 && ::close(*fd) != 0 && rc == kOk) rc = errno;
    *fd = -1;
  }
  return rc;
}

void abandon(OpenFile& f) noexcept {
  for (int* fd : {&f.appendFd, &f.lockFd, &f.fd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

}  // namespace vq2::platform::detail
