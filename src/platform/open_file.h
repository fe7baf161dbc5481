// An open file of the unit service, shared by every unit of this process that has it open:
// its descriptors, the window of the file held in memory, the stream of appended output, the
// lock that other programs see, and the cut at close. The unit table (units.cpp) keeps each
// unit's own position and options and reaches the file only through these calls.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/units.h"

namespace vq2::platform::detail {

inline constexpr std::size_t kDefaultBuffer = 64 * 1024;

// The file's bytes [base, base + len) are held in buf as they are now, of which those in
// [base + dirtyLo, base + dirtyHi) have not been written to the file yet. Output of append
// units waits in appended instead, whole lines and pieces in the order they were written,
// and lands at the end of the file as it is when it is written out.
struct OpenFile {
  // The window and the appended output first: every read and write looks at them.
  std::unique_ptr<char[]> buf;
  std::size_t cap = kDefaultBuffer;
  int64_t base = 0;
  std::size_t len = 0;
  std::size_t dirtyLo = 0;
  std::size_t dirtyHi = 0;
  int32_t writer = 0;         // the unit whose output the window holds unwritten ...
  bool mixedWriters = false;  // ... or several units' output
  int64_t size = 0;           // size of the file including the window's unwritten bytes
  // End of the furthest byte written through the file since a unit that writes had it open:
  // the cut at close keeps it. It starts again when the last unit that wrote is closed, so a
  // unit that stays open only to read does not carry an earlier writer's end into the next.
  int64_t writtenEnd = 0;
  std::string appended;

  struct Piece {
    int32_t unit;
    std::size_t end;  // offset in appended just after the piece
  };
  std::vector<Piece> pieces;  // the writer of each run of appended, in order
  int writers = 0;            // units open now that wrote

  int fd = -1;        // positional reads and writes
  int appendFd = -1;  // opened for appending: the output of append units (never positional)
  int lockFd = -1;    // holds the lock for as long as the file is open here
  FileLock lock = FileLock::None;
  bool lockUnsupported = false;  // the file system takes no locks: opens as if none were asked
  bool readable = false;
  bool writable = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;  // the POSIX path opened, normalised: a name without a file is matched by it
  int users = 0;     // units that have it open

  bool dirty() const { return dirtyHi > dirtyLo; }
  int64_t end() const { return base + static_cast<int64_t>(len); }
  bool holds(int64_t pos) const { return pos >= base && pos < end(); }
};

// Writes out the window's unwritten bytes, then the appended output. A failure keeps what was
// not written, so that the next flush tries again.
int flush(OpenFile& f);
int flush_window(OpenFile& f);
int flush_appended(OpenFile& f);

// Empties the window (what it holds unwritten is dropped).
void drop_window(OpenFile& f);

// The size of the file now, with the output not yet written.
int64_t current_size(OpenFile& f);

// Moves the window to start at pos, filled with what the file holds there.
int load(OpenFile& f, int64_t pos);

// Reads n bytes at pos; got tells how many there were before the end of the file.
int read_at(OpenFile& f, int64_t pos, char* dst, std::size_t n, std::size_t& got);

// Writes a and then b at pos for the unit: both land, or neither.
int write_at(OpenFile& f, int32_t unit, int64_t pos, std::string_view a, std::string_view b = {});

// The common cases, inline: a read that the window holds whole, and a write that fits the
// window where it stands (nothing appended waiting). False when the call must take the long
// way (read_at, write_at).
inline bool read_from_window(const OpenFile& f, int64_t pos, char* dst, std::size_t n) {
  if (n == 0) return true;
  if (pos < f.base || pos + static_cast<int64_t>(n) > f.end()) return false;
  std::memcpy(dst, f.buf.get() + (pos - f.base), n);
  return true;
}

inline bool write_to_window(OpenFile& f, int32_t unit, int64_t pos, std::string_view a,
                            std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (!f.appended.empty() || !f.buf || pos < f.base || pos > f.end()) return false;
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
  const int64_t end = pos + static_cast<int64_t>(n);
  f.size = std::max(f.size, end);
  f.writtenEnd = std::max(f.writtenEnd, end);
  return true;
}

// Appends a and then b, as one piece that lands whole, for the unit.
int append(OpenFile& f, int32_t unit, std::string_view a, std::string_view b = {});

// Drops the unit's own output that is not written yet: its appended pieces, and the window's
// unwritten bytes when they are the unit's alone. Other units' output stays.
void drop_output_of(OpenFile& f, int32_t unit);

// True when another program that uses locks has the file open.
bool held_elsewhere(const OpenFile& f);

// Cuts the file after the furthest byte written through it, unless another program holds it.
int cut_to_written(OpenFile& f);

// Raises the file's lock to mode (path: the file's POSIX path, to open the lock descriptor).
// kOk when it holds the lock, or when the file system takes none; kLocked when another
// program holds the file in a mode that excludes it.
int raise_lock(OpenFile& f, const std::string& path, FileLock mode);

// Lowers the lock to the strongest mode that the remaining units need.
void lower_lock(OpenFile& f, FileLock mode);

// Closes every descriptor; the first failure of a close is returned.
int close_descriptors(OpenFile& f);

// Closes the descriptors without a word, in a forked child: only the descriptors of the child
// go, the parent's file and its locks stay the parent's. Safe in a fork handler.
void abandon(OpenFile& f) noexcept;

}  // namespace vq2::platform::detail
