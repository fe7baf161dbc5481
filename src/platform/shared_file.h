// An open file of the unit service, shared by every unit of this process that has it open:
// its descriptions, the window of the file held in memory, the output that waits to be
// written and the lock that other programs see. The unit table (unit_service.cpp) keeps each
// unit's own position, options and written end, and reaches the file only through these calls.
//
// Descriptions: a file holds at most two, opened as its units need them and kept until its
// last unit closes: a positional one (pread, pwrite), read-only, write-only (a file that
// refuses reading) or read-write, and one opened for appending, whose offset only appends
// move, so that it tells where this program's appended output ends. The lock lives on the
// file's first description that writes and never moves; no other description takes one. A
// file that only append units hold has the append description alone. Pipes, terminals and
// other character devices are streams: one description in one direction, written or read in
// order, never positioned, locked, emptied or cut.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unit_service.h"

namespace vq2::platform::detail {

inline constexpr std::size_t kDefaultBuffer = 64 * 1024;

struct Unit;

// Output waiting to be written, in the order it was written: pieces that land at the end of the
// file as it is when they are written (appended output, and all output of a stream), and,
// once a write of the file failed, pieces of positional output, each at its place. Each
// piece keeps the unit that wrote it.
struct Pending {
  static constexpr int64_t kAtEnd = -1;
  struct Piece {
    int32_t unit;
    std::size_t end;  // offset just after the piece
    int64_t pos;      // where its first byte goes in the file, or kAtEnd
  };
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::vector<Piece> pieces;

  bool empty() const { return size == 0; }
  std::string_view view() const { return {bytes.get(), size}; }
  void clear() {
    size = 0;
    pieces.clear();
  }
  std::size_t start(std::size_t piece) const { return piece == 0 ? 0 : pieces[piece - 1].end; }
  // Adds a and b as the unit's, at the end of the file or at pos. A piece continues the last
  // one of the same unit that goes at the end, or whose bytes it follows in the file.
  void add(int32_t unit, std::string_view a, std::string_view b, int64_t pos = kAtEnd) {
    const std::size_t n = a.size() + b.size();
    if (n == 0) return;
    if (size + n > capacity) grow(size + n);
    char* p = bytes.get() + size;
    if (!a.empty()) std::memcpy(p, a.data(), a.size());
    if (b.size() == 1)
      p[a.size()] = b[0];
    else if (!b.empty())
      std::memcpy(p + a.size(), b.data(), b.size());
    const std::size_t from = size;
    size += n;
    if (!pieces.empty() && pieces.back().unit == unit &&
        (pos == kAtEnd ? pieces.back().pos == kAtEnd
                       : pieces.back().pos != kAtEnd &&
                             pieces.back().pos + static_cast<int64_t>(from - start(pieces.size() - 1)) == pos))
      pieces.back().end = size;
    else
      pieces.push_back({unit, size, pos});
  }
  // Puts the bytes first, as the unit's, at pos: output older than all that waits.
  void add_first(int32_t unit, std::string_view bytes, int64_t pos);
  // True when every piece goes at the end of the file.
  bool all_at_end() const;
  // Drops the first n bytes, written out.
  void consume(std::size_t n);
  // The unit whose piece holds byte k.
  int32_t unit_at(std::size_t k) const;

 private:
  void grow(std::size_t needed);
};

// The file's bytes [base, base + len) are held in buf as they are now, of which those in
// [base + dirtyLo, base + dirtyHi) have not been written to the file yet. Output of append
// units (and of every unit of a stream) waits in pending instead, whole lines and pieces in
// the order they were written, and lands at the end of the file as it is when it is written.
// The window's unwritten bytes are older than anything pending: while something is pending, a
// positional write waits there too, behind it.
struct OpenFile {
  // The window and the pending output first: every read and write looks at them.
  std::unique_ptr<char[]> buf;
  std::size_t cap = kDefaultBuffer;
  int64_t base = 0;
  std::size_t len = 0;
  std::size_t dirtyLo = 0;
  std::size_t dirtyHi = 0;
  int32_t writer = 0;         // the unit whose output the window holds unwritten ...
  bool mixedWriters = false;  // ... or several units' output
  int64_t size = 0;           // size of the file including the window's unwritten bytes
  Pending pending;
  int failure = 0;  // why the last write failed while output waits; 0 once all of it is out
  bool dropReported = false;  // output beyond what may wait was dropped and reported

  int fd = -1;              // positional description
  bool fdReadable = false;  // ... opened for reading
  bool fdWritable = false;  // ... and for writing
  int appendFd = -1;        // description opened for appending
  bool appendReadable = false;
  int lockFd = -1;  // the description that holds the lock: fd, appendFd or none
  FileLock lock = FileLock::None;
  bool lockUnsupported = false;  // the file system takes no locks: opens as if none were asked
  bool stream = false;           // a pipe, terminal or other character device
  bool own = false;              // ... reached through the process's own descriptor: written at once
  int broken = 0;                // the stream's reader went away (the failure): output is dropped
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;  // the POSIX path opened, normalised: a name without a file is matched by it
  Unit* units = nullptr;  // the units that have it open, linked through Unit::nextOnFile
  std::atomic<int> waiters = 0;  // routines waiting on it for the other end of a stream

  bool dirty() const { return dirtyHi > dirtyLo; }
  int64_t end() const { return base + static_cast<int64_t>(len); }
  bool holds(int64_t pos) const { return pos >= base && pos < end(); }
  // A description to read from, or to ask the size through.
  int readFd() const {
    return fd >= 0 && fdReadable ? fd : appendFd >= 0 && appendReadable ? appendFd : -1;
  }
  int anyFd() const { return fd >= 0 ? fd : appendFd; }
};

// Reports on the console, at once, a write of the unit's output to the file that landed in
// part (the rest waits for the next flush). Defined by the unit table, which knows the names.
void report_partial(const OpenFile& f, int32_t unit, int status);

// Reports on the console the unit's output that the file dropped for good (a stream whose
// other end went away, output beyond what may wait), in the words of a partial write, and
// records the loss for the status at the end. Defined by the unit table.
void report_lost(const OpenFile& f, int32_t unit, int status);

// The most output that waits in the whole process because it could not be written: a write
// beyond it is dropped whole, and the loss reported once for its file.
inline constexpr std::size_t kMaxWaiting = std::size_t{128} << 20;

// The output waiting in every open file of the process. Defined by the unit table.
std::size_t output_waiting();


// Writes out the window's unwritten bytes, then the pending output. A failure keeps what was
// not written, so that the next flush writes it, once, in order.
int flush_window(OpenFile& f);
int flush_pending(OpenFile& f);
int flush_all(OpenFile& f);
inline int flush(OpenFile& f) {
  if (!f.dirty() && f.pending.empty()) return kOk;
  return flush_all(f);
}

// Empties the window (what it holds unwritten is dropped).
void drop_window(OpenFile& f);

// The size of the file now, with the output not yet written.
int64_t current_size(OpenFile& f);

// Moves the window to start at pos, filled with what the file holds there, the output that
// waits included.
int load(OpenFile& f, int64_t pos);

// Reads n bytes at pos; got tells how many there were before the end of the file.
int read_at(OpenFile& f, int64_t pos, char* dst, std::size_t n, std::size_t& got);

// Writes a and then b at pos for the unit. What cannot be written waits, taken by the file
// (taken): the next flush writes it in its place, before later output; the status tells that
// the write did not land. Only output beyond kMaxWaiting is dropped whole (taken false).
int write_at(OpenFile& f, int32_t unit, int64_t pos, std::string_view a, std::string_view b,
             bool& taken);

// The common cases, inline: a read that the window holds whole, and a write that fits the
// window where it stands (nothing pending). False when the call must take the long way
// (read_at, write_at).
inline bool read_from_window(const OpenFile& f, int64_t pos, char* dst, std::size_t n) {
  if (n == 0) return true;
  if (pos < f.base || pos + static_cast<int64_t>(n) > f.end()) return false;
  std::memcpy(dst, f.buf.get() + (pos - f.base), n);
  return true;
}

inline bool write_to_window(OpenFile& f, int32_t unit, int64_t pos, std::string_view a,
                            std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (!f.pending.empty() || !f.buf || pos < f.base || pos > f.end()) return false;
  const auto off = static_cast<std::size_t>(pos - f.base);
  if (off + n > f.cap) return false;
  if (!a.empty()) std::memcpy(f.buf.get() + off, a.data(), a.size());
  if (!b.empty()) std::memcpy(f.buf.get() + off + a.size(), b.data(), b.size());
  f.len = std::max(f.len, off + n);
  if (f.dirty()) {
    f.dirtyLo = std::min(f.dirtyLo, off);
    f.dirtyHi = std::max(f.dirtyHi, off + n);
    f.mixedWriters = f.mixedWriters || f.writer != unit;
  } else {
    f.dirtyLo = off;
    f.dirtyHi = off + n;
    f.writer = unit;
    f.mixedWriters = false;
  }
  f.size = std::max(f.size, pos + static_cast<int64_t>(n));
  return true;
}

// Takes a and then b as one piece of the unit's appended output, which lands whole unless
// the disk fails it, and writes out what waits once it no longer fits the buffer. The bytes
// are the file's from then on, whatever the status: a failure keeps them for the next flush
// (but beyond kMaxWaiting, where they are dropped).
int append_written_out(OpenFile& f, int32_t unit, std::string_view a, std::string_view b);
inline int append(OpenFile& f, int32_t unit, std::string_view a, std::string_view b = {}) {
  if (f.dirty() || f.pending.size + a.size() + b.size() > f.cap || f.failure != 0 ||
      f.broken != 0)
    return append_written_out(f, unit, a, b);
  f.pending.add(unit, a, b);
  return kOk;
}

// Drops the unit's own output that is not written yet: its pending pieces, and the window's
// unwritten bytes when they are the unit's alone. Other units' output stays.
void drop_output_of(OpenFile& f, int32_t unit);

// Where this program's appended output ends: the offset of the append description, which
// only appends move (0 without one).
int64_t appended_end(const OpenFile& f);

// True when another program that uses locks has the file open.
bool held_elsewhere(const OpenFile& f);

// Cuts the file at end (after writing out its output) unless another program holds it.
int cut_at(OpenFile& f, int64_t end);

// Opens a description of the file at path with the flags, and checks that it is this file.
// Returns the descriptor, or the negated error number.
int open_description(const OpenFile& f, const std::string& path, int flags);

// Raises the file's lock to mode. kOk when it holds the lock, or when the file system takes
// none; kLocked when another program holds the file in a mode that excludes it.
int raise_lock(OpenFile& f, FileLock mode);

// Lowers the lock to the strongest mode that the remaining units need.
void lower_lock(OpenFile& f, FileLock mode);

// Gives back this process's lock of the file, keeping the descriptions.
void unlock(OpenFile& f) noexcept;

// Unlocks and closes every description; the first failure of a close is returned.
int close_descriptions(OpenFile& f);

// Sets a lock on the description; kOk or the error number.
int set_lock(int fd, FileLock mode);

// True for the failures of a lock request that mean the file system takes no locks.
bool takes_no_locks(int rc);

}  // namespace vq2::platform::detail
