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

// True for the failures of a stream write that mean its other end is gone: a pipe without a
// reader (SIGPIPE ignored), a terminal that hung up.
bool other_end_gone(int rc) { return rc == EPIPE || rc == EIO; }

// Writes a stream's output in order. A full pipe may take any time to drain: the wait does not
// hold up the end of the process. Once the other end is gone, the output is dropped, reported
// once.
int flush_stream(OpenFile& f) {
  if (f.broken != 0) {
    f.pending.clear();
    return kOk;
  }
  std::size_t written = 0;
  int rc = kOk;
  {
    const OutsideWait waiting(&f.waiters);
    rc = write_bytes(f.fd, f.pending.bytes.get(), f.pending.size, -1, written);
  }
  if (rc != kOk && other_end_gone(rc)) {
    f.broken = rc;
    report_lost(f, f.pending.unit_at(written), rc);
    f.pending.clear();
    return rc;
  }
  if (rc != kOk && written > 0) report_partial(f, f.pending.unit_at(written), rc);
  f.pending.consume(written);
  return rc;
}

// Keeps the unit's output that cannot be written now as pending, at pos or at the end, for a
// later flush: unless more than kMaxWaiting would wait, when it is dropped whole and the loss
// reported, once for the file. True when it was kept.
bool keep(OpenFile& f, int32_t unit, int64_t pos, std::string_view a, std::string_view b) {
  if (output_waiting() + a.size() + b.size() > kMaxWaiting) {
    if (!f.dropReported) report_lost(f, unit, f.failure);
    f.dropReported = true;
    return false;
  }
  f.pending.add(unit, a, b, pos);
  return true;
}

// Moves what the window holds unwritten to the front of the pending output, where it belongs
// (it is older than everything there), so that the window can move; the window is emptied.
void spill_window(OpenFile& f) {
  if (f.dirty())
    f.pending.add_first(f.writer,
                        std::string_view(f.buf.get() + f.dirtyLo, f.dirtyHi - f.dirtyLo),
                        f.base + static_cast<int64_t>(f.dirtyLo));
  drop_window(f);
}

// Lays the pending output over the window just read (got bytes from the file at base), where
// it will land: a read returns what waits, not the file's older bytes. Pieces for the end of
// the file go after what the file holds then, as they will.
void overlay_pending(OpenFile& f) {
  struct stat st {};
  int64_t end = ::fstat(f.anyFd(), &st) == 0 ? static_cast<int64_t>(st.st_size) : f.end();
  for (std::size_t i = 0; i < f.pending.pieces.size(); ++i) {
    const Pending::Piece& p = f.pending.pieces[i];
    const std::size_t from = f.pending.start(i);
    const auto n = static_cast<int64_t>(p.end - from);
    const int64_t at = p.pos == Pending::kAtEnd ? end : p.pos;
    end = std::max(end, at + n);
    const int64_t lo = std::max(at, f.base);
    const int64_t hi = std::min(at + n, f.base + static_cast<int64_t>(f.cap));
    if (lo >= hi) continue;
    const auto off = static_cast<std::size_t>(lo - f.base);
    if (off > f.len) std::memset(f.buf.get() + f.len, 0, off - f.len);  // a hole reads as zeros
    std::memcpy(f.buf.get() + off, f.pending.bytes.get() + from + (lo - at),
                static_cast<std::size_t>(hi - lo));
    f.len = std::max(f.len, static_cast<std::size_t>(hi - f.base));
  }
  f.size = std::max(f.size, end);
}

}  // namespace

void Pending::grow(std::size_t needed) {
  const std::size_t wanted = std::max({needed, 2 * capacity, std::size_t{4096}});
  auto grown = std::make_unique_for_overwrite<char[]>(wanted);
  if (size > 0) std::memcpy(grown.get(), bytes.get(), size);
  bytes = std::move(grown);
  capacity = wanted;
}

void Pending::add_first(int32_t unit, std::string_view first, int64_t pos) {
  const std::size_t n = first.size();
  if (n == 0) return;
  if (size + n > capacity) grow(size + n);
  std::memmove(bytes.get() + n, bytes.get(), size);
  std::memcpy(bytes.get(), first.data(), n);
  size += n;
  for (Piece& p : pieces) p.end += n;
  pieces.insert(pieces.begin(), {unit, n, pos});
}

bool Pending::all_at_end() const {
  return std::ranges::all_of(pieces, [](const Piece& p) { return p.pos == kAtEnd; });
}

void Pending::consume(std::size_t n) {
  if (n == 0) return;
  if (n >= size) {
    clear();
    return;
  }
  std::memmove(bytes.get(), bytes.get() + n, size - n);
  size -= n;
  std::size_t start = 0;
  std::erase_if(pieces, [n, &start](const Piece& p) {
    const bool gone = p.end <= n;
    if (gone) start = p.end;
    return gone;
  });
  // The first piece left may have landed in part: the rest goes further on.
  if (!pieces.empty() && pieces.front().pos != kAtEnd)
    pieces.front().pos += static_cast<int64_t>(n - start);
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
    return kOk;
  }
  f.failure = rc;
  if (written > 0) report_partial(f, f.writer, rc);
  return rc;
}

int flush_pending(OpenFile& f) {
  if (f.pending.empty()) return kOk;
  if (f.stream) return flush_stream(f);
  // In order: each run of pieces for the end of the file in one write, each positional piece
  // in its place.
  while (!f.pending.empty()) {
    const std::vector<Pending::Piece>& pieces = f.pending.pieces;
    const int64_t pos = pieces.front().pos;
    std::size_t n = pieces.front().end;
    if (pos == Pending::kAtEnd)
      for (std::size_t i = 1; i < pieces.size() && pieces[i].pos == Pending::kAtEnd; ++i)
        n = pieces[i].end;
    std::size_t written = 0;
    const int rc = write_bytes(pos == Pending::kAtEnd ? f.appendFd : f.fd,
                               f.pending.bytes.get(), n, pos, written);
    if (rc != kOk) {
      f.failure = rc;
      if (written > 0) report_partial(f, f.pending.unit_at(written), rc);
      f.pending.consume(written);
      return rc;
    }
    if (pos != Pending::kAtEnd) f.size = std::max(f.size, pos + static_cast<int64_t>(n));
    f.pending.consume(n);
  }
  return kOk;
}

int flush_all(OpenFile& f) {
  // Pending output was written after the window's: it waits for it, so that the file gets
  // both in the order the program wrote them.
  int rc = flush_window(f);
  if (rc == kOk && !f.pending.empty()) rc = flush_pending(f);
  if (rc == kOk && f.failure != 0) {
    f.failure = 0;
    f.dropReported = false;
  }
  return rc;
}

void drop_window(OpenFile& f) {
  f.len = 0;
  f.dirtyLo = f.dirtyHi = 0;
  f.mixedWriters = false;
}

int64_t current_size(OpenFile& f) {
  if (f.stream) return f.size;  // what was read of it so far: a stream has no size
  // What waits is written first, the window's before the rest; what still cannot be written
  // counts where it will land.
  flush(f);
  struct stat st {};
  if (::fstat(f.anyFd(), &st) == 0) {
    f.size = static_cast<int64_t>(st.st_size);
    if (f.dirty()) f.size = std::max(f.size, f.base + static_cast<int64_t>(f.dirtyHi));
    for (std::size_t i = 0; i < f.pending.pieces.size(); ++i) {
      const Pending::Piece& p = f.pending.pieces[i];
      const auto n = static_cast<int64_t>(p.end - f.pending.start(i));
      f.size = p.pos == Pending::kAtEnd ? f.size + n : std::max(f.size, p.pos + n);
    }
  }
  return f.size;
}

int load(OpenFile& f, int64_t pos) {
  // What waits is written first; when it cannot be, the window's part joins the rest and
  // the file's bytes are read with it laid over them.
  if (flush(f) != kOk) spill_window(f);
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
  if (!f.pending.empty()) overlay_pending(f);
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
    // A large read goes straight into the caller's memory, once nothing waits to be written.
    if (n - got >= f.cap && flush(f) == kOk) {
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

int write_at(OpenFile& f, int32_t unit, int64_t pos, std::string_view a, std::string_view b,
             bool& taken) {
  taken = true;
  const std::size_t n = a.size() + b.size();
  if (n == 0) return kOk;
  // Output written before this write lands first, as the program wrote it; while it cannot,
  // this write waits behind it (and the window, which it would no longer show, is emptied).
  if (!f.pending.empty())
    if (const int rc = flush_all(f)) {
      spill_window(f);
      taken = keep(f, unit, pos, a, b);
      return rc;
    }
  const int64_t end = pos + static_cast<int64_t>(n);
  const bool fits = pos >= f.base && pos <= f.end() && static_cast<uint64_t>(end - f.base) <= f.cap;
  if (!fits) {
    if (const int rc = flush_window(f)) {
      spill_window(f);
      taken = keep(f, unit, pos, a, b);
      return rc;
    }
    if (n >= f.cap) {  // a large write goes straight to the file
      drop_window(f);
      iovec iov[2] = {{const_cast<char*>(a.data()), a.size()},
                      {const_cast<char*>(b.data()), b.size()}};
      std::size_t written = 0;
      const int rc = write_all(f.fd, iov, 2, pos, written);
      if (rc == kOk) {
        f.size = std::max(f.size, end);
        return kOk;
      }
      // The rest waits in its place: the file owns the whole write.
      f.failure = rc;
      if (written > 0) report_partial(f, unit, rc);
      const int64_t rest = pos + static_cast<int64_t>(written);
      taken = written < a.size() ? keep(f, unit, rest, a.substr(written), b)
                                 : keep(f, unit, rest, b.substr(written - a.size()), {});
      taken = taken || written > 0;
      return rc;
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
    f.pending.add(unit, a, b);
    return f.pending.size > f.cap ? flush_stream(f) : kOk;
  }
  // Output written before this piece lands first, as the program wrote it; while it cannot,
  // the piece waits behind it.
  if (f.dirty() || f.failure != 0)
    if (const int rc = flush_all(f)) {
      keep(f, unit, Pending::kAtEnd, a, b);
      return rc;
    }
  if (f.pending.size + n <= f.cap) {
    f.pending.add(unit, a, b);
    return kOk;
  }
  // No longer fits: what waits and the piece go out in one call, the piece from the caller's
  // memory; what does not land waits for the next flush.
  const std::size_t waiting = f.pending.size;
  iovec iov[3] = {{f.pending.bytes.get(), waiting},
                  {const_cast<char*>(a.data()), a.size()},
                  {const_cast<char*>(b.data()), b.size()}};
  std::size_t written = 0;
  const int rc = write_all(f.appendFd, iov, 3, -1, written);
  if (rc != kOk) {
    f.failure = rc;
    if (written > 0) report_partial(f, written < waiting ? f.pending.unit_at(written) : unit, rc);
  }
  if (written < waiting) {
    f.pending.consume(written);
    keep(f, unit, Pending::kAtEnd, a, b);
  } else {
    f.pending.clear();
    const std::size_t landed = written - waiting;  // of the piece
    if (landed < a.size())
      f.pending.add(unit, a.substr(landed), b);
    else if (landed < n)
      f.pending.add(unit, b.substr(landed - a.size()), {});
  }
  return rc;
}

void drop_output_of(OpenFile& f, int32_t unit) {
  if (f.dirty() && !f.mixedWriters && f.writer == unit) drop_window(f);
  Pending kept;
  for (std::size_t i = 0; i < f.pending.pieces.size(); ++i) {
    const Pending::Piece& p = f.pending.pieces[i];
    const std::size_t from = f.pending.start(i);
    if (p.unit != unit) kept.add(p.unit, f.pending.view().substr(from, p.end - from), {}, p.pos);
  }
  f.pending = std::move(kept);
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
