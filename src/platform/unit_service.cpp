#include "platform/unit_service.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "platform/console.h"
#include "platform/lasting.h"
#include "platform/shared_file.h"
#include "platform/descriptors.h"
#include "platform/process_end.h"
#include "platform/system.h"
#include "text/fixed.h"

namespace vq2::platform {

namespace detail {

struct Unit {
  int32_t number = 0;
  std::string name;
  OpenOptions options;
  OpenFile* file = nullptr;
  uint64_t serial = 0;  // which open of the unit
  int64_t pos = 0;
  bool lineOpen = false;  // a formatted line was written without its end
  bool canRead = false;
  bool canWrite = false;
  bool appendsOutput = false;  // its output lands at the end of the file: append kinds, streams
  bool wrote = false;
  bool atEnd = false;  // it appended: its position is the end of the file
  // For the cut at its close: the file's size when it was opened, the furthest byte it wrote
  // at its positions, and the furthest written by the units that closed while it was open.
  int64_t openedSize = 0;
  int64_t end = 0;
  int64_t peersEnd = 0;
  Unit* nextOnFile = nullptr;  // the next unit that has the same file open
  // The line an appending unit left open: it waits here until it is ended, so that it lands
  // whole.
  std::string held;
};

}  // namespace detail

namespace {

using detail::OpenFile;
using detail::Unit;

constexpr std::size_t kMinBlock = 512;
constexpr std::size_t kMaxBlock = 64 * 1024 * 1024;
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr uint64_t kMaxRecord = std::numeric_limits<int32_t>::max();  // 32-bit length framing

// The table of units and their open files. Made at its first use, whatever the order in which
// the program's initialisers run, and kept until the library is unloaded: exit-time code that
// runs after the library's end finds the units closed.
struct Table {
  std::map<int32_t, Unit> units;
  std::vector<std::unique_ptr<OpenFile>> files;
  std::string scratch;  // an unformatted record read as one value
  std::string framed;   // an unformatted record with its leading length, being written
  uint64_t opens = 0;   // opens so far, for the units' serial numbers
};

constinit Table* g_table = nullptr;

// The units found last, by the low bits of their numbers: most calls use one of a few units
// again (a layer's files take consecutive ones). Kept outside the table, so that finding one
// again takes no more than two loads.
struct Recent {
  int32_t number = 0;
  Unit* unit = nullptr;
};
constexpr int32_t kRecent = 8;
constinit Recent g_recent[kRecent] = {};

Recent& recent_slot(int32_t number) { return g_recent[static_cast<uint32_t>(number) % kRecent]; }

void forget_recent() {
  for (Recent& r : g_recent) r = {};
}

[[gnu::noinline]] Table& make_table() {
  ensure_started();
  g_table = &lasting<Table>();
  return *g_table;
}

inline Table& table() {
  if (g_table == nullptr) [[unlikely]]
    return make_table();
  return *g_table;
}

Unit* find_other_unit(int32_t number) {
  Table& t = table();
  const auto it = t.units.find(number);
  if (it == t.units.end()) return nullptr;
  recent_slot(number) = {number, &it->second};
  return &it->second;
}

inline Unit* find_unit(int32_t number) {
  const Recent& r = recent_slot(number);
  if (r.unit != nullptr && r.number == number) return r.unit;
  return find_other_unit(number);
}

bool is_stream(const struct stat& st) {
  return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
}

FileFound kind_of(const struct stat& st) {
  return S_ISREG(st.st_mode)    ? FileFound::Regular
         : S_ISFIFO(st.st_mode) ? FileFound::Pipe
         : is_stream(st)        ? FileFound::Device
                                : FileFound::Other;
}

OpenFile* find_file(dev_t dev, ino_t ino) {
  for (const auto& f : table().files)
    if (f->dev == dev && f->ino == ino) return f.get();
  return nullptr;
}

// ---- Unit operations ----------------------------------------------------------------

bool raw_access(const Unit& u) {
  return u.options.form == FileForm::Binary || u.options.access == FileAccess::Direct;
}

// An appending unit stands at the end of the file, wherever its output landed among that of
// other units and programs: its position is taken when it is next used.
void settle(Unit& u) {
  if (!u.atEnd) return;
  u.atEnd = false;
  u.pos = detail::current_size(*u.file);
}

// Output through the process's own descriptor lands at once, after what the console wrote
// before it, so that the two arrive in the order they were written.
[[gnu::noinline]] int write_through(Unit& u, std::string_view a, std::string_view b) {
  console::flush_outside();
  if (const int rc = detail::append(*u.file, u.number, a, b)) return rc;
  return detail::flush(*u.file);
}

// Positional output that the window cannot take where it stands. The file owns what it took,
// written or waiting: the unit moves past it.
[[gnu::noinline]] int put_elsewhere(Unit& u, std::string_view a, std::string_view b) {
  bool taken = false;
  const int rc = detail::write_at(*u.file, u.number, u.pos, a, b, taken);
  if (taken) {
    u.pos += static_cast<int64_t>(a.size() + b.size());
    u.end = std::max(u.end, u.pos);
  }
  return rc;
}

// Writes a and then b for the unit: at its position, or at the end of the file for a unit
// that appends. Inlined into both callers, so that output of one part (binary values and
// records, most of all) copies no second one.
__attribute__((always_inline)) inline int put_parts(Unit& u, std::string_view a,
                                                    std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (n > static_cast<uint64_t>(kMaxInt64 - u.pos)) return kBadArgument;
  if (n == 0) return kOk;
  u.wrote = true;
  if (u.appendsOutput) {
    // The file takes the bytes whatever the status: what cannot be written yet waits there.
    u.atEnd = true;
    if (u.file->own) [[unlikely]]
      return write_through(u, a, b);
    return detail::append(*u.file, u.number, a, b);
  }
  if (!detail::write_to_window(*u.file, u.number, u.pos, a, b)) return put_elsewhere(u, a, b);
  u.pos += static_cast<int64_t>(n);
  u.end = std::max(u.end, u.pos);
  return kOk;
}

int put_bytes(Unit& u, std::string_view a, std::string_view b = {}) { return put_parts(u, a, b); }

int put_bytes(Unit& u, const void* data, std::size_t n) {
  return put_parts(u, std::string_view(static_cast<const char*>(data), n), {});
}

// Reads n bytes at the unit's position; kEnd when the file ends before them (the position
// then stands at the end).
int get_bytes(Unit& u, void* data, std::size_t n) {
  if (n > static_cast<uint64_t>(kMaxInt64 - u.pos)) return kBadArgument;
  if (detail::read_from_window(*u.file, u.pos, static_cast<char*>(data), n)) {
    u.pos += static_cast<int64_t>(n);
    return kOk;
  }
  std::size_t got = 0;
  const int rc = detail::read_at(*u.file, u.pos, static_cast<char*>(data), n, got);
  u.pos += static_cast<int64_t>(got);
  if (rc != kOk) return rc;
  return got < n ? kEnd : kOk;
}

// Ends the line of an appending unit: what it held of the line, the text and the line end go
// to the file together, as one piece.
int append_line(Unit& u, std::string_view text) {
  u.lineOpen = false;
  if (u.held.empty()) return put_parts(u, text, "\n");
  u.held.append(text);
  u.held += '\n';
  const int rc = put_parts(u, u.held, {});
  u.held.clear();
  return rc;
}

int end_line(Unit& u) {
  if (!u.lineOpen) return kOk;
  if (u.appendsOutput) return append_line(u, {});
  if (const int rc = put_bytes(u, "\n")) return rc;
  u.lineOpen = false;
  return kOk;
}

void copy_in_order(const void* src, void* dst, std::size_t n, ByteOrder order) {
  std::memcpy(dst, src, n);
  const bool little = std::endian::native == std::endian::little;
  if ((order == ByteOrder::Little) != little) {
    char* d = static_cast<char*>(dst);
    std::reverse(d, d + n);
  }
}

uint32_t le32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Reads one unformatted record at the unit's position.
int read_framed(Unit& u, std::string& record) {
  OpenFile& f = *u.file;
  unsigned char head[4];
  std::size_t got = 0;
  if (const int rc = detail::read_at(f, u.pos, reinterpret_cast<char*>(head), 4, got)) return rc;
  if (got == 0) return kEnd;
  if (got < 4) return kBadRecord;
  const uint64_t n = le32(head);
  if (n > kMaxRecord) return kBadRecord;
  const int64_t next = u.pos + 8 + static_cast<int64_t>(n);
  if (!f.stream && next > f.size && next > detail::current_size(f)) return kBadRecord;  // cut short
  record.resize(n);
  if (const int rc = detail::read_at(f, u.pos + 4, record.data(), n, got)) return rc;
  if (got < n) return kBadRecord;
  unsigned char tail[4];
  if (const int rc = detail::read_at(f, u.pos + 4 + static_cast<int64_t>(n),
                                     reinterpret_cast<char*>(tail), 4, got))
    return rc;
  if (got < 4 || le32(tail) != n) return kBadRecord;
  u.pos = next;
  return kOk;
}

// A record and its framing are one write, so that the file takes all of it or none.
int write_framed(Unit& u, std::string_view record) {
  if (record.size() > kMaxRecord) return kBadArgument;
  const auto n = static_cast<uint32_t>(record.size());
  const char length[4] = {static_cast<char>(n), static_cast<char>(n >> 8),
                          static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
  std::string& framed = table().framed;
  framed.assign(length, 4);
  framed.append(record);
  return put_bytes(u, framed, std::string_view(length, 4));
}

// Steps back over the line that ends before the unit's position.
int back_one_line(Unit& u) {
  OpenFile& f = *u.file;
  int64_t limit = std::min(u.pos, f.size);  // the start is the last "\n" before limit
  bool first = true;
  while (limit > 0) {
    if (!f.holds(limit - 1)) {
      if (const int rc = detail::load(f, std::max<int64_t>(0, limit - static_cast<int64_t>(f.cap))))
        return rc;
      if (!f.holds(limit - 1)) {  // the file is shorter than it was
        limit = f.end();
        continue;
      }
    }
    const char* b = f.buf.get();
    const auto n = static_cast<std::size_t>(limit - f.base);
    if (first) {
      first = false;
      if (b[n - 1] == '\n') {  // the end of the line stepped back over
        --limit;
        continue;
      }
    }
    if (const void* q = ::memrchr(b, '\n', n)) {
      u.pos = f.base + (static_cast<const char*>(q) - b) + 1;
      return kOk;
    }
    limit = f.base;
  }
  u.pos = 0;
  return kOk;
}

int back_one_record(Unit& u) {
  if (u.pos == 0) return kOk;
  if (u.pos < 8) return kBadRecord;
  unsigned char tail[4];
  std::size_t got = 0;
  if (const int rc = detail::read_at(*u.file, u.pos - 4, reinterpret_cast<char*>(tail), 4, got))
    return rc;
  if (got < 4) return kBadRecord;
  const int64_t start = u.pos - 8 - static_cast<int64_t>(le32(tail));
  if (start < 0) return kBadRecord;
  u.pos = start;
  return kOk;
}

// Where the bytes of a line go: a fixed-length text or a string.
struct FixedSink {
  char* out;
  std::size_t cap;
  std::size_t n = 0;
  void append(const char* p, std::size_t k) {
    const std::size_t c = std::min(k, cap - n);
    if (c > 0) std::memcpy(out + n, p, c);
    n += c;
  }
  void finish(std::size_t length) {
    const std::size_t keep = std::min(length, n);
    if (keep < cap) std::memset(out + keep, ' ', cap - keep);
  }
};

struct StringSink {
  std::string& out;
  bool started = false;
  void append(const char* p, std::size_t k) {
    if (!started) out.clear();
    started = true;
    out.append(p, k);
  }
  void finish(std::size_t length) {
    if (!started) out.clear();
    out.resize(length);
  }
};

template <class Sink>
int read_line_into(int32_t unit, Sink& sink) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  if (u->options.form != FileForm::Formatted || !u->canRead) return kWrongUse;
  if (u->lineOpen)
    if (const int rc = end_line(*u)) return rc;
  settle(*u);
  OpenFile& f = *u->file;
  bool any = false;  // a character or the end of the line was met
  std::size_t length = 0;
  char last = '\0';
  for (;;) {
    if (!f.holds(u->pos)) {
      if (const int rc = detail::load(f, u->pos)) return rc;
      if (f.len == 0) break;  // the end of the file
    }
    const char* p = f.buf.get() + (u->pos - f.base);
    const auto avail = static_cast<std::size_t>(f.end() - u->pos);
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', avail));
    const std::size_t seg = nl != nullptr ? static_cast<std::size_t>(nl - p) : avail;
    any = true;
    if (seg > 0) {
      sink.append(p, seg);
      length += seg;
      last = p[seg - 1];
    }
    u->pos += static_cast<int64_t>(seg);
    if (nl != nullptr) {
      u->pos += 1;
      break;
    }
  }
  if (!any) return kEnd;
  sink.finish(last == '\r' ? length - 1 : length);
  return kOk;
}

// The strongest lock that the units of the file still need.
FileLock lock_needed(const OpenFile& f) {
  FileLock mode = FileLock::None;
  for (const Unit* u = f.units; u != nullptr; u = u->nextOnFile)
    mode = std::max(mode, u->options.lock);
  return mode;
}

// Forgets a file that no unit has open any more: its lock is given back and its
// descriptions closed.
int release_file(OpenFile* f) {
  // Output that the file still holds could not be written: it is lost with the file.
  if (f->dirty() || !f->pending.empty()) note_lost_output();
  const int rc = detail::close_descriptions(*f);
  std::erase_if(table().files, [f](const auto& p) { return p.get() == f; });
  return rc;
}

// ---- Opening ----------------------------------------------------------------------------

constexpr int access_mode(bool read, bool write) {
  return read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
}

// A descriptor that an open made, the access it was given and the lock asked for on it.
struct NewDescription {
  enum class Lock { NotAsked, Held, Refused, Unsupported, Failed };
  int fd = -1;
  bool read = false;
  bool write = false;
  Lock lock = Lock::NotAsked;
  int lockError = 0;  // why a lock Failed

  // Gives back the lock it holds.
  void unlock() {
    if (lock == Lock::Held) detail::set_lock(fd, FileLock::None);
    lock = Lock::NotAsked;
  }
  // Gives up the description: its lock, then the descriptor. Returns rc, for the caller.
  int give_up(int rc) {
    unlock();
    detail::close_descriptor(fd);
    fd = -1;
    return rc;
  }
};

int check_options(const OpenOptions& o) {
  if (o.access == FileAccess::Direct && (o.form == FileForm::Formatted || o.recordLength < 1))
    return kBadArgument;
  if (o.action == FileAction::Read && o.status == FileStatus::Replace) return kBadArgument;
  if (o.access == FileAccess::Append && o.action == FileAction::Read) return kBadArgument;
  return kOk;
}

// Opens the path for the options. The description reads as well as writes where the file
// allows it, even for a unit that only writes: a shared lock needs a reader, and the
// description that holds the file's lock must never have to be replaced by one that reads
// when a reader joins. A file to be replaced is not emptied here: only once its lock is held,
// so that an open that the lock refuses changes nothing.
int open_for(const std::string& path, const OpenOptions& o, NewDescription& d) {
  d.read = true;
  d.write = o.action != FileAction::Read;
  const int create = O_CLOEXEC | (o.status == FileStatus::Old ? 0 : O_CREAT) |
                     (o.access == FileAccess::Append ? O_APPEND : 0);
  d.fd = detail::open_descriptor(path.c_str(), create | access_mode(d.read, d.write), 0666);
  if (d.fd < 0 && o.action == FileAction::Write && errno == EACCES) {
    d.read = false;
    d.fd = detail::open_descriptor(path.c_str(), create | O_WRONLY, 0666);
  }
  if (d.fd < 0 && o.action == FileAction::Default && o.status != FileStatus::Replace &&
      (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
    d.write = false;
    d.fd = detail::open_descriptor(path.c_str(), create | O_RDONLY, 0666);
  }
  return d.fd < 0 ? errno : kOk;
}

// The process's own descriptor that the path names (/dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N), or -1.
int own_descriptor(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (!path.starts_with(folder)) continue;
    const std::string_view digits = path.substr(folder.size());
    int fd = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
        digits[0] != '-' && digits[0] != '+')
      return fd;
  }
  return -1;
}

// Opens a stream for what the unit does with it. An output never reads: holding a read end of
// its own pipe, the process would keep the pipe from ever breaking, and fill it. A named pipe
// is opened in one direction, once, waiting for its other end as a shell's redirection does:
// for the default action it is written unless it must exist. A device opened for the default
// action is read and written; a terminal never becomes the process's controlling one. The
// process's own descriptor (own) is duplicated, so that the unit writes in order with
// everything else written through it; the unit has the access of the descriptor that it asks
// for.
int open_stream(const std::string& path, int own, bool pipe, const OpenOptions& o,
                NewDescription& d) {
  const bool reads = o.action == FileAction::Read;
  const bool writes = o.action == FileAction::Write || o.action == FileAction::ReadWrite;
  int error = 0;
  if (own >= 0) {
    const int mode = ::fcntl(own, F_GETFL);
    if (mode < 0) return errno;
    d.read = (mode & O_ACCMODE) != O_WRONLY && !writes;
    d.write = (mode & O_ACCMODE) != O_RDONLY && !reads;
    if ((reads && !d.read) || (writes && !d.write)) return EBADF;
    d.fd = detail::duplicate_descriptor(own);
    error = errno;
  } else {
    d.write = writes || (!reads && !(pipe && o.status == FileStatus::Old));
    d.read = reads || (!writes && !(pipe && d.write));
    const OutsideWait waiting;  // the other end may come at any time, or never
    d.fd = detail::open_descriptor(path.c_str(),
                                   access_mode(d.read, d.write) | O_CLOEXEC | O_NOCTTY, 0);
    error = errno;
  }
  return d.fd < 0 ? error : kOk;
}

// What a name leads to, for an open that was told nothing of it.
FileFound look_up(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? kind_of(st) : FileFound::Missing;
}

// Asks for the lock on the new description, before the file's size is read, so that what the
// open finds (an empty file needs no emptying) is what the lock protects.
void ask_lock(NewDescription& d, FileLock mode) {
  const int rc = detail::set_lock(d.fd, mode);
  if (rc == kOk)
    d.lock = NewDescription::Lock::Held;
  else if (rc == EAGAIN || rc == EACCES)
    d.lock = NewDescription::Lock::Refused;
  else if (detail::takes_no_locks(rc))
    d.lock = NewDescription::Lock::Unsupported;
  else
    d.lock = NewDescription::Lock::Failed;
  d.lockError = rc;
}

// For a file whose lock the new description is to hold: kOk to go on, or the failure of the
// open.
int lock_outcome(OpenFile& f, const NewDescription& d) {
  switch (d.lock) {
    case NewDescription::Lock::Refused:
      return kLocked;
    case NewDescription::Lock::Unsupported:
      f.lockUnsupported = true;
      return kOk;
    case NewDescription::Lock::Failed:
      return d.lockError;
    default:
      return kOk;
  }
}

// The open file of the new description: the one of this process with the same identity, or
// a new one (created) that is not in the table yet. A stream is shared by the units of one
// direction, and the process's own descriptor (own) only by units opened through it.
OpenFile* file_for(const struct stat& st, const std::string& path, bool own,
                   const NewDescription& d, std::unique_ptr<OpenFile>& created) {
  const bool stream = own || is_stream(st);
  for (const auto& f : table().files)
    if (f->dev == st.st_dev && f->ino == st.st_ino && f->own == own &&
        (!stream || f->fdWritable == d.write))
      return f.get();
  created = std::make_unique<OpenFile>();
  OpenFile* f = created.get();
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  f->path = normalised(path);
  f->size = stream ? 0 : static_cast<int64_t>(st.st_size);
  f->regular = !own && S_ISREG(st.st_mode);
  f->stream = stream;
  f->own = own;
  return f;
}

// What became of a new description given to its file.
enum class Attached {
  Taken,     // it is the file's now
  Unneeded,  // the file has what the unit needs: the description is the caller's to close
};

// Gives the file the new description of a unit when the file lacks the access it brings: an
// append description, a positional one where there is none, or one that writes (or reads) in
// place of one that does not, which is closed (only a read-write description holds the lock,
// and it is never replaced). Where neither of the two positional descriptions covers the
// other, one that reads and writes takes their place. The first description that writes holds
// the lock. Returns kOk or the error of a description that could not be had.
int attach(OpenFile& f, const NewDescription& d, bool forAppending, const std::string& path,
           Attached& attached) {
  attached = Attached::Unneeded;
  bool read = d.read;
  bool write = d.write;
  int added = d.fd;
  if (forAppending) {
    if (f.appendFd >= 0) return kOk;
    f.appendFd = added;
    f.appendReadable = read;
  } else {
    if (f.fd >= 0 && (!write || f.fdWritable) && (!read || f.fdReadable)) return kOk;
    // A reader of a file that only appending units hold reads through their description.
    if (f.fd < 0 && !write && f.appendReadable) return kOk;
    // The description that holds the lock is never replaced (it reads wherever the file may
    // be read, so no reader can need it replaced).
    if (f.fd >= 0 && f.fd == f.lockFd) return EACCES;
    if (f.fd >= 0 && ((f.fdReadable && !read) || (f.fdWritable && !write))) {
      added = detail::open_description(f, path, O_RDWR);
      if (added < 0) return -added;
      read = write = true;
    }
    if (f.fd >= 0) detail::close_descriptor(f.fd);
    f.fd = added;
    f.fdReadable = read;
    f.fdWritable = write;
  }
  if (write && f.lockFd < 0 && f.regular) f.lockFd = added;
  if (added == d.fd) attached = Attached::Taken;
  return kOk;
}

// Settles the lock once the file has its descriptions: the new description keeps the lock it
// took when it became the description that holds the file's lock; else it gives it back, and
// the file's own lock is raised as far as the unit needs.
int settle_lock(OpenFile& f, NewDescription& d, bool holdsFileLock, FileLock mode) {
  if (holdsFileLock) {
    if (d.lock == NewDescription::Lock::Held) f.lock = mode;
    return kOk;
  }
  d.unlock();
  return f.regular ? detail::raise_lock(f, mode) : kOk;
}

// Empties a file that the open replaces. What other units of this process wrote to it goes
// first, as with a new file; what cannot be written is replaced all the same.
int replace_contents(OpenFile& f, bool created, int64_t sizeFound) {
  if (!created) {
    detail::flush(f);
    detail::drop_window(f);
    f.pending.clear();
    f.failure = 0;
  }
  if (!created || sizeFound > 0)
    if (::ftruncate(f.fdWritable ? f.fd : f.appendFd, 0) != 0) return errno;
  f.size = 0;
  return kOk;
}

// The buffer size the open asks for: a file's first unit sets it, a later one only enlarges
// it, and only once the window's output is written (it must not be dropped).
void size_buffer(OpenFile& f, int32_t blockSize) {
  if (blockSize <= 0) return;
  const std::size_t block = std::clamp(static_cast<std::size_t>(blockSize), kMinBlock, kMaxBlock);
  if (f.units == nullptr) {
    f.cap = block;
  } else if (block > f.cap && detail::flush_window(f) == kOk) {
    detail::drop_window(f);
    f.buf.reset();
    f.cap = block;
  }
}

// Enters the unit into the table and into its file's list.
void add_unit(int32_t number, std::string_view name, const OpenOptions& o, OpenFile& f,
              const NewDescription& d, int64_t openedSize) {
  Table& t = table();
  Unit u;
  u.number = number;
  u.name = std::string(stripped(name));
  u.options = o;
  u.file = &f;
  u.serial = ++t.opens;
  u.canRead = d.read && o.action != FileAction::Write;
  u.canWrite = d.write;
  u.appendsOutput = o.access == FileAccess::Append || (f.stream && d.write);
  u.atEnd = u.appendsOutput;  // its position is found when it is first asked for
  u.openedSize = openedSize;
  Unit& stored = t.units[number] = std::move(u);
  stored.nextOnFile = f.units;
  f.units = &stored;
  recent_slot(number) = {number, &stored};  // the unit opened is used next
}

int close_unit_in(int32_t number);

int open_in(int32_t unit, std::string_view name, const OpenOptions& o, FileFound found) {
  // Another file open on the unit is closed first; output of it that cannot be written is
  // reported, since no caller takes the status of this close.
  if (find_unit(unit) != nullptr) close_unit_reporting(unit);
  if (const int rc = check_options(o)) return rc;
  const std::string path = o.status == FileStatus::Old ? existing_path(name) : posix_path(name);
  if (path.empty() || path.find('\0') != std::string::npos) return kBadArgument;

  // A stream is opened as one; a regular file that the look-up found, or none, as a file.
  const int own = own_descriptor(path);
  if (own < 0 && found == FileFound::Unknown) found = look_up(path);
  const bool stream = own >= 0 || found == FileFound::Pipe || found == FileFound::Device;
  NewDescription d;
  if (const int rc = stream ? open_stream(path, own, found == FileFound::Pipe, o, d)
                            : open_for(path, o, d))
    return rc;
  if (o.lock != FileLock::None && d.write && !stream) ask_lock(d, o.lock);
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return d.give_up(errno);
  if (S_ISDIR(st.st_mode)) return d.give_up(EISDIR);
  const bool appends = o.access == FileAccess::Append;
  if (appends && !d.write) return d.give_up(EACCES);
  // Devices and pipes are neither locked nor emptied.
  if (!S_ISREG(st.st_mode)) d.unlock();

  std::unique_ptr<OpenFile> created;
  OpenFile& f = *file_for(st, path, own >= 0, d, created);
  // The file's first description that writes takes the lock: the one just opened.
  const bool firstWriter = created || (f.lockFd < 0 && d.write && f.regular);
  if (firstWriter)
    if (const int rc = lock_outcome(f, d)) return d.give_up(rc);
  Attached attached = Attached::Unneeded;
  if (const int rc = attach(f, d, appends && !f.stream, path, attached)) return d.give_up(rc);
  if (attached == Attached::Unneeded) {
    d.unlock();
    detail::close_descriptor(d.fd);
  }
  if (const int rc = settle_lock(f, d, firstWriter && attached == Attached::Taken, o.lock))
    return rc;
  // A failure from here on gives back what this open took.
  const auto fail = [&](int rc) {
    if (created)
      detail::close_descriptions(f);
    else
      detail::lower_lock(f, lock_needed(f));
    return rc;
  };
  if (d.read && f.readFd() < 0) {
    // An input joining a file that only a write-only append description holds.
    NewDescription reader{.read = true};
    reader.fd = detail::open_description(f, path, O_RDONLY);
    if (reader.fd < 0) return fail(-reader.fd);
    attach(f, reader, false, path, attached);
  }
  int64_t openedSize = std::max(static_cast<int64_t>(st.st_size), created ? 0 : f.size);
  if (o.status == FileStatus::Replace && f.regular) {
    if (const int rc = replace_contents(f, created != nullptr, st.st_size)) return fail(rc);
    openedSize = 0;
  }
  size_buffer(f, o.blockSize);
  if (created) table().files.push_back(std::move(created));
  add_unit(unit, name, o, f, d, openedSize);
  return kOk;
}

// The cut at the close of a unit that wrote: after the furthest byte written to the file by
// every unit of this process that was open at any moment while it was (appended output
// included), so that no tail of an older, longer file is left. Nothing is cut when the file
// is now longer than that and than it was when the unit was opened (another program made it
// longer meanwhile), nor while another program holds the file.
int cut_for(Unit& u) {
  OpenFile& f = *u.file;
  int64_t end = std::max(u.end, u.peersEnd);
  bool appended = false;
  for (const Unit* v = f.units; v != nullptr; v = v->nextOnFile) {
    if (!v->wrote) continue;
    if (v->appendsOutput)
      appended = true;
    else
      end = std::max(end, v->end);
  }
  if (appended) end = std::max(end, detail::appended_end(f));
  const int64_t now = detail::current_size(f);
  if (now <= end || now > u.openedSize) return kOk;
  return detail::cut_at(f, end);
}

// A unit that wrote is closing: the units that stay and may cut take its end into theirs.
void hand_on_end(const Unit& u) {
  const OpenFile& f = *u.file;
  int64_t end = -1;  // asked for once, when a unit takes it
  for (Unit* v = f.units; v != nullptr; v = v->nextOnFile) {
    if (v == &u || !v->options.truncateAtClose) continue;
    if (end < 0) end = u.appendsOutput ? detail::appended_end(f) : u.end;
    v->peersEnd = std::max(v->peersEnd, end);
  }
}

// Takes the unit off its file's list.
void unlink_unit(Unit& u) {
  Unit** link = &u.file->units;
  while (*link != &u) link = &(*link)->nextOnFile;
  *link = u.nextOnFile;
}

int close_unit_in(int32_t number) {
  Unit* found = find_unit(number);
  if (found == nullptr) return kOk;
  Unit& u = *found;
  OpenFile* f = u.file;
  int rc = end_line(u);
  const int flushed = detail::flush(*f);
  if (rc == kOk) rc = flushed;
  if (u.wrote) {
    if (flushed == kOk && u.options.truncateAtClose && !f->stream) {
      const int cut = cut_for(u);
      if (rc == kOk) rc = cut;
    }
    hand_on_end(u);
  }
  unlink_unit(u);
  recent_slot(number) = {};
  table().units.erase(number);
  if (f->units == nullptr) {
    const int closed = release_file(f);
    if (rc == kOk) rc = closed;
  } else {
    detail::lower_lock(*f, lock_needed(*f));
  }
  return rc;
}

// Partial writes reported so far, and the unit whose caller reports its own failures.
constinit uint64_t g_partialReports = 0;
constinit int32_t g_unreportedUnit = 0;
constinit bool g_unreported = false;

// The report of a unit's output that could not be written, unless a write that landed in part
// of the same output was reported since before (the report is the same).
void report_unwritten(int32_t unit, const std::string& name, int status, uint64_t reportsBefore) {
  if (g_partialReports == reportsBefore) console::write(write_failure_report(unit, name, status));
}

// The numbers of the units open, in order: closing them one by one changes the table.
std::vector<int32_t> open_unit_numbers() {
  std::vector<int32_t> numbers;
  numbers.reserve(table().units.size());
  for (const auto& entry : table().units) numbers.push_back(entry.first);
  return numbers;
}

// True while a routine of another thread waits on the file (a pipe to read, or one with room
// to write): the end of the process leaves it alone.
bool waited_on(const OpenFile& f) { return f.waiters.load() != 0; }

// Hands the line each appending unit left open to its file as it stands, for a process that
// must end at once.
void hand_on_held_lines() {
  for (auto& [number, u] : table().units) {
    if (u.held.empty() || waited_on(*u.file)) continue;
    detail::append(*u.file, number, u.held);
    u.held.clear();
    u.lineOpen = false;
  }
}

// Positions a direct-access unit at the start of a record.
int seek_record_of(Unit& u, int64_t record) {
  if (u.options.access != FileAccess::Direct || u.file->stream) return kWrongUse;
  const int64_t length = u.options.recordLength;
  if (record < 1 || record - 1 > kMaxInt64 / length) return kBadArgument;
  u.pos = (record - 1) * length;
  return kOk;
}

// The unit for a value or byte read or write, or the failure.
int raw_unit(int32_t unit, bool write, Unit*& u) {
  u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  if (write ? !u->canWrite : !u->canRead) return kWrongUse;
  if (!write) settle(*u);
  return kOk;
}

bool valid_value_size(std::size_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

}  // namespace

// ---- Public interface -------------------------------------------------------------------

std::string status_text(int status) {
  switch (status) {
    case kOk:
      return "no error";
    case kEnd:
      return "end of file";
    case kNotOpen:
      return "unit not open";
    case kWrongUse:
      return "operation not allowed by the unit's form, access or action";
    case kBadArgument:
      return "invalid file name, option, size, record number or position";
    case kBadRecord:
      return "broken record length framing";
    case kLocked:
      return "the file is held by another program";
    default:
      break;
  }
  if (status > 0 && status < 1000)
    if (const char* d = ::strerrordesc_np(status)) return d;
  return "unknown status " + std::to_string(status);
}

int open_unit(int32_t unit, std::string_view name, const OpenOptions& options,
              std::string* message, FileFound found) {
  const int rc = open_in(unit, name, options, found);
  if (rc != kOk && message != nullptr) *message = open_failure_report(unit, name, rc);
  return rc;
}

namespace {

// Unable to <action> file "<name>" on unit <unit>: <status text>
std::string unit_failure_report(std::string_view action, int32_t unit, std::string_view name,
                                int status) {
  std::string r = "Unable to ";
  r += action;
  r += " file \"";
  r.append(stripped(name));
  r += "\" on unit ";
  r += std::to_string(unit);
  r += ": ";
  r += status_text(status);
  return r;
}

}  // namespace

std::string open_failure_report(int32_t unit, std::string_view name, int status) {
  return unit_failure_report("open", unit, name, status);
}

void open_unit_or_end(int32_t unit, std::string_view name, const OpenOptions& options,
                      FileFound found) {
  std::string report;
  if (open_unit(unit, name, options, &report, found) == kOk) return;
  console::write(report);
  end_process(1);
}

int close_unit(int32_t unit) { return close_unit_in(unit); }

std::string write_failure_report(int32_t unit, std::string_view name, int status) {
  return unit_failure_report("write", unit, name, status);
}

int close_unit_reporting(int32_t unit) {
  const std::string name = unit_name(unit);
  const uint64_t reports = g_partialReports;
  const int rc = close_unit_in(unit);
  if (rc != kOk) report_unwritten(unit, name, rc, reports);
  return rc;
}

uint64_t partial_write_reports() { return g_partialReports; }

UnreportedPartialWrites::UnreportedPartialWrites(int32_t unit)
    : unit_(g_unreportedUnit), active_(g_unreported) {
  g_unreportedUnit = unit;
  g_unreported = true;
}

UnreportedPartialWrites::~UnreportedPartialWrites() {
  g_unreportedUnit = unit_;
  g_unreported = active_;
}

int discard_output(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  u->lineOpen = false;
  u->held.clear();
  detail::drop_output_of(*u->file, unit);
  note_lost_output();
  return kOk;
}

int close_all_units() {
  int first = kOk;
  for (const int32_t number : open_unit_numbers()) {
    const int rc = close_unit_in(number);
    if (first == kOk) first = rc;
  }
  return first;
}

NameInquiry inquire_name(std::string_view name, NameLookup lookup) {
  NameInquiry r;
  const std::string path =
      lookup == NameLookup::LetterCase ? existing_path(name) : posix_path(name);
  if (path.empty() || path.find('\0') != std::string::npos) return r;
  struct stat st {};
  const Table& t = table();
  const bool found = ::stat(path.c_str(), &st) == 0;
  r.found = found ? kind_of(st) : FileFound::Missing;
  if (found && !S_ISDIR(st.st_mode)) {
    r.exists = true;
    for (const auto& [number, unit] : t.units) {
      if (unit.file->dev == st.st_dev && unit.file->ino == st.st_ino) {
        r.opened = true;
        r.unit = number;
        break;
      }
    }
    return r;
  }
  // A name not found: the files the units hold are compared by their names, letter case
  // ignored, so that no folder is read.
  const std::string full = normalised(path);
  for (const auto& [number, unit] : t.units) {
    if (same_ignoring_case(unit.file->path, full)) {
      r.opened = true;
      r.unit = number;
      break;
    }
  }
  return r;
}

bool unit_is_open(int32_t unit) { return find_unit(unit) != nullptr; }

uint64_t unit_serial(int32_t unit) {
  const Unit* u = find_unit(unit);
  return u != nullptr ? u->serial : 0;
}

std::string unit_name(int32_t unit) {
  const Unit* u = find_unit(unit);
  return u != nullptr ? u->name : std::string();
}

std::optional<OpenOptions> unit_options(int32_t unit) {
  const Unit* u = find_unit(unit);
  if (u == nullptr) return std::nullopt;
  return u->options;
}

std::optional<FileIdentity> unit_identity(int32_t unit) {
  const Unit* u = find_unit(unit);
  if (u == nullptr) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(u->file->dev), static_cast<uint64_t>(u->file->ino)};
}

int read_line(int32_t unit, std::span<char> out) {
  FixedSink sink{out.data(), out.size()};
  return read_line_into(unit, sink);
}

int read_line(int32_t unit, std::string& out) {
  StringSink sink{out};
  return read_line_into(unit, sink);
}

int write_text(int32_t unit, std::string_view text, bool advance) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  if (u->options.form != FileForm::Formatted || !u->canWrite) return kWrongUse;
  if (u->appendsOutput) {
    if (advance) return append_line(*u, text);
    u->held.append(text);
    u->lineOpen = true;
    return kOk;
  }
  // A line and its end land together, so that a failed write never leaves a line without
  // its end for the next text to run on from.
  if (const int rc = put_parts(*u, text, advance ? "\n" : "")) return rc;
  u->lineOpen = !advance;
  // A line left open is a note whose end is still to come ("Trying ... " before "OK."): it
  // reaches the file at once, so the file shows how far the run has got.
  return advance ? kOk : detail::flush(*u->file);
}

int flush_unit(int32_t unit) {
  Unit* u = find_unit(unit);
  return u != nullptr ? detail::flush(*u->file) : kNotOpen;
}

int flush_all_units() {
  int rc = kOk;
  for (const auto& f : table().files) {
    const int flushed = detail::flush(*f);
    if (rc == kOk) rc = flushed;
  }
  return rc;
}

int flush_file(std::string_view name) {
  const std::string path = existing_path(name);
  struct stat st {};
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
    return kOk;
  OpenFile* f = find_file(st.st_dev, st.st_ino);
  return f != nullptr ? detail::flush(*f) : kOk;
}

int backspace_unit(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  if (u->options.access == FileAccess::Direct || u->options.form == FileForm::Binary ||
      !u->canRead || u->file->stream)
    return kWrongUse;
  if (u->lineOpen)
    if (const int rc = end_line(*u)) return rc;
  settle(*u);
  return u->options.form == FileForm::Formatted ? back_one_line(*u) : back_one_record(*u);
}

int rewind_unit(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  if (u->file->stream) return kWrongUse;
  const int rc = end_line(*u);
  u->atEnd = false;
  u->pos = 0;
  return rc;
}

bool at_end(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return false;
  settle(*u);
  OpenFile& f = *u->file;
  if (f.stream) {
    // A stream has ended when nothing more comes of it: asked by reading on.
    if (u->pos < f.end() || !u->canRead) return !u->canRead;
    return detail::load(f, u->pos) != kOk || f.len == 0;
  }
  if (u->pos < f.size) return false;
  return u->pos >= detail::current_size(f);
}

int read_bytes(int32_t unit, void* data, std::size_t size) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, false, u)) return rc;
  if (!raw_access(*u)) return kWrongUse;
  if (data == nullptr && size > 0) return kBadArgument;
  return get_bytes(*u, data, size);
}

int write_bytes(int32_t unit, const void* data, std::size_t size) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, true, u)) return rc;
  if (!raw_access(*u)) return kWrongUse;
  if (data == nullptr && size > 0) return kBadArgument;
  return put_bytes(*u, data, size);
}

int read_value(int32_t unit, void* value, std::size_t size, ByteOrder order) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, false, u)) return rc;
  if (!valid_value_size(size) || value == nullptr) return kBadArgument;
  char bytes[8];
  if (raw_access(*u)) {
    if (const int rc = get_bytes(*u, bytes, size)) return rc;
  } else if (u->options.form == FileForm::Unformatted) {
    std::string& record = table().scratch;
    if (const int rc = read_framed(*u, record)) return rc;
    if (record.size() < size) return kBadRecord;
    std::memcpy(bytes, record.data(), size);
  } else {
    return kWrongUse;
  }
  copy_in_order(bytes, value, size, order);
  return kOk;
}

int write_value(int32_t unit, const void* value, std::size_t size, ByteOrder order) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, true, u)) return rc;
  if (!valid_value_size(size) || value == nullptr) return kBadArgument;
  char bytes[8];
  copy_in_order(value, bytes, size, order);
  if (raw_access(*u)) return put_bytes(*u, bytes, size);
  if (u->options.form == FileForm::Unformatted) return write_framed(*u, {bytes, size});
  return kWrongUse;
}

int read_value(int32_t unit, void* value, std::size_t size) {
  return read_value(unit, value, size, unit_byte_order(unit));
}

int write_value(int32_t unit, const void* value, std::size_t size) {
  return write_value(unit, value, size, unit_byte_order(unit));
}

ByteOrder unit_byte_order(int32_t unit) {
  const Unit* u = find_unit(unit);
  return u != nullptr ? u->options.byteOrder : ByteOrder::Little;
}

int64_t unit_position(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return -1;
  settle(*u);
  return u->pos;
}

int seek_unit(int32_t unit, int64_t offset) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  if (u->file->stream) return kWrongUse;
  if (offset < 0) return kBadArgument;
  const int rc = end_line(*u);
  u->atEnd = false;
  u->pos = offset;
  return rc;
}

int64_t unit_size(int32_t unit) {
  Unit* u = find_unit(unit);
  return u != nullptr ? detail::current_size(*u->file) : -1;
}

int read_record(int32_t unit, std::string& record) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, false, u)) return rc;
  if (u->options.form != FileForm::Unformatted || u->options.access == FileAccess::Direct)
    return kWrongUse;
  return read_framed(*u, record);
}

int write_record(int32_t unit, std::string_view record) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, true, u)) return rc;
  if (u->options.form != FileForm::Unformatted || u->options.access == FileAccess::Direct)
    return kWrongUse;
  return write_framed(*u, record);
}

int seek_record(int32_t unit, int64_t record) {
  Unit* u = find_unit(unit);
  return u != nullptr ? seek_record_of(*u, record) : kNotOpen;
}

int read_direct(int32_t unit, int64_t record, void* data, std::size_t size) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, false, u)) return rc;
  if (const int rc = seek_record_of(*u, record)) return rc;
  if (data == nullptr && size > 0) return kBadArgument;
  return get_bytes(*u, data, size);
}

int write_direct(int32_t unit, int64_t record, const void* data, std::size_t size) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, true, u)) return rc;
  if (const int rc = seek_record_of(*u, record)) return rc;
  if (data == nullptr && size > 0) return kBadArgument;
  return put_bytes(*u, data, size);
}

// ---- The library's life ---------------------------------------------------------------

namespace detail {

void report_partial(const OpenFile& f, int32_t unit, int status) {
  if (g_unreported && unit == g_unreportedUnit) return;
  ++g_partialReports;
  std::string name = f.path;
  for (const Unit* u = f.units; u != nullptr; u = u->nextOnFile)
    if (u->number == unit) name = u->name;
  console::write(write_failure_report(unit, name, status));
}

std::size_t output_waiting() {
  std::size_t n = 0;
  for (const auto& f : table().files) n += f->pending.size + (f->dirtyHi - f->dirtyLo);
  return n;
}

void report_lost(const OpenFile& f, int32_t unit, int status) {
  note_lost_output();
  report_partial(f, unit, status);
}

bool close_all_reporting() noexcept {
  if (g_table == nullptr) return true;
  bool written = true;
  for (const int32_t number : open_unit_numbers())
    if (!waited_on(*find_unit(number)->file))
      written = close_unit_reporting(number) == kOk && written;
  return written;
}

bool write_out_and_cut() noexcept {
  if (g_table == nullptr) return true;
  Table& t = *g_table;
  hand_on_held_lines();
  bool written = true;
  for (const auto& f : t.files) {
    const uint64_t reports = g_partialReports;
    if (waited_on(*f)) continue;
    if (const int rc = detail::flush(*f)) {
      written = false;
      const Unit& u = *f->units;
      report_unwritten(u.number, u.name, rc, reports);
    }
  }
  for (auto& [number, u] : t.units)
    if (u.wrote && u.options.truncateAtClose && !u.file->stream && !waited_on(*u.file)) cut_for(u);
  for (const auto& f : t.files)
    if (!waited_on(*f)) detail::unlock(*f);
  return written;
}

void forget_units() noexcept {
  // Plain stores only: the table may be in the middle of a change made by another thread.
  // It stays as it is, reachable and never used again; a new one is made at the next use.
  g_table = nullptr;
  forget_recent();
}

}  // namespace detail

}  // namespace vq2::platform
