#include "platform/units.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "platform/console.h"
#include "platform/lasting.h"
#include "platform/open_file.h"
#include "platform/system.h"
#include "text/fixed.h"

namespace vq2::platform {

namespace {

using detail::OpenFile;

constexpr std::size_t kMinBlock = 512;
constexpr std::size_t kMaxBlock = 64 * 1024 * 1024;
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr uint64_t kMaxRecord = std::numeric_limits<int32_t>::max();  // 32-bit length framing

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
  bool wrote = false;  // wrote: counted among the file's writers, and its close may cut
  // An append unit's own text that waits in it: lines it could not write yet, then the line it
  // left open, written once it is ended.
  std::string held;
  bool atEnd = false;  // an append unit wrote: its position is the end of the file

  bool appends() const { return options.access == FileAccess::Append; }
};

// The table of units and their open files. It lasts until the library is unloaded: the host's
// own exit-time code may call the library after the end-of-process close, and then finds the
// units closed.
struct Table {
  std::map<int32_t, Unit> units;
  std::vector<std::unique_ptr<OpenFile>> files;
  std::string scratch;        // an unformatted record read as one value
  uint64_t opens = 0;         // opens so far, for the units' serial numbers
  bool inherited = false;     // a forked child still holds the parent's units
  bool closedAtExit = false;  // the end-of-process close has run

  Table();
  ~Table();
};

Table& g_table = lasting<Table>();

// The unit found last: most calls use the same unit again. Kept outside the table, so that
// finding it again takes no more than these two loads.
constinit Unit* g_last = nullptr;
constinit int32_t g_lastNumber = 0;

// Drops the units inherited from the parent in a forked child: nothing is written, cut or
// closed, the descriptors went in the fork handler.
void drop_inherited() {
  g_table.units.clear();
  g_table.files.clear();
  g_last = nullptr;
  g_table.inherited = false;
}

Table& table() {
  if (g_table.inherited) drop_inherited();
  return g_table;
}

Unit* find_unit(int32_t number) {
  if (g_last != nullptr && g_lastNumber == number) return g_last;
  Table& t = table();
  const auto it = t.units.find(number);
  if (it == t.units.end()) return nullptr;
  g_last = &it->second;
  g_lastNumber = number;
  return g_last;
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

void note_write(Unit& u) {
  if (u.wrote) return;
  u.wrote = true;
  ++u.file->writers;
}

// An append unit that wrote stands at the end of the file, wherever its output landed among
// that of other units and programs: its position is taken when it is next used.
void settle(Unit& u) {
  if (!u.atEnd) return;
  u.atEnd = false;
  u.pos = detail::current_size(*u.file);
}

// Writes a and then b for the unit: at its position, or at the end for an append unit. Both
// land, or neither. Inlined into both callers, so that output of one part (binary values
// and records, most of all) copies no second one.
__attribute__((always_inline)) inline int put_parts(Unit& u, std::string_view a,
                                                    std::string_view b) {
  const std::size_t n = a.size() + b.size();
  if (n > static_cast<uint64_t>(kMaxInt64 - u.pos)) return kBadArgument;
  if (n == 0) return kOk;
  if (u.appends()) {
    if (const int rc = detail::append(*u.file, u.number, a, b)) return rc;
    u.atEnd = true;
  } else {
    if (!detail::write_to_window(*u.file, u.number, u.pos, a, b))
      if (const int rc = detail::write_at(*u.file, u.number, u.pos, a, b)) return rc;
    u.pos += static_cast<int64_t>(n);
  }
  note_write(u);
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

// Hands the whole lines an append unit holds to its file, as one piece; a line still open
// stays. Lines that cannot be written stay held, ended, for the next try, so that no later
// text runs on from them.
int deliver(Unit& u) {
  const std::size_t whole = u.lineOpen ? u.held.rfind('\n') + 1 : u.held.size();
  if (whole == 0) return kOk;
  if (const int rc = detail::append(*u.file, u.number, std::string_view(u.held).substr(0, whole)))
    return rc;
  u.held.erase(0, whole);
  u.atEnd = true;
  note_write(u);
  return kOk;
}

// Ends the line of an append unit: what it held of the line, the text and the line end land
// together.
int append_line(Unit& u, std::string_view text) {
  u.held.append(text);
  u.held += '\n';
  u.lineOpen = false;
  return deliver(u);
}

int end_line(Unit& u) {
  if (!u.lineOpen) return kOk;
  if (u.appends()) return append_line(u, {});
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
  if (next > f.size && next > detail::current_size(f)) return kBadRecord;  // cut short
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

int write_framed(Unit& u, std::string_view record) {
  if (record.size() > kMaxRecord) return kBadArgument;
  const auto n = static_cast<uint32_t>(record.size());
  const unsigned char length[4] = {
      static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  if (const int rc = put_bytes(u, length, 4)) return rc;
  if (const int rc = put_bytes(u, record.data(), record.size())) return rc;
  return put_bytes(u, length, 4);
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
FileLock lock_needed(const OpenFile* f) {
  FileLock mode = FileLock::None;
  for (const auto& entry : table().units)
    if (entry.second.file == f) mode = std::max(mode, entry.second.options.lock);
  return mode;
}

// The descriptor for appending, identity checked: it must be the file the unit has open.
// A failure gives the negated error number.
int open_append_descriptor(const OpenFile& f, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) {
    ::close(fd);
    return -EBUSY;
  }
  return fd;
}

// Forgets a file that no unit has open any more.
int release_file(OpenFile* f) {
  const int rc = detail::close_descriptors(*f);
  std::erase_if(table().files, [f](const auto& p) { return p.get() == f; });
  return rc;
}

int close_unit_in(int32_t number);

int open_in(int32_t unit, std::string_view name, const OpenOptions& o) {
  // Another file open on the unit is closed first; output of it that cannot be written is
  // reported, since no caller takes the status of this close.
  if (find_unit(unit) != nullptr) close_unit_reporting(unit);
  if (o.access == FileAccess::Direct && (o.form == FileForm::Formatted || o.recordLength < 1))
    return kBadArgument;
  if (o.action == FileAction::Read && o.status == FileStatus::Replace) return kBadArgument;
  if (o.access == FileAccess::Append && o.action == FileAction::Read) return kBadArgument;
  const std::string path = o.status == FileStatus::Old ? existing_path(name) : posix_path(name);
  if (path.empty() || path.find('\0') != std::string::npos) return kBadArgument;

  bool wantRead = o.action != FileAction::Write;
  bool wantWrite = o.action != FileAction::Read;

  // A file to be replaced is emptied only once its lock is held, so that an open that the
  // lock refuses changes nothing.
  const int create = O_CLOEXEC | (o.status == FileStatus::Old ? 0 : O_CREAT);
  const auto mode = [](bool r, bool w) { return r && w ? O_RDWR : w ? O_WRONLY : O_RDONLY; };
  int fd = ::open(path.c_str(), create | mode(wantRead, wantWrite), 0666);
  if (fd < 0 && o.action == FileAction::Default && o.status != FileStatus::Replace &&
      (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
    wantWrite = false;
    fd = ::open(path.c_str(), create | O_RDONLY, 0666);
  }
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int rc = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return rc;
  }
  if (o.access == FileAccess::Append && !wantWrite) {
    ::close(fd);
    return EACCES;
  }

  Table& t = table();
  OpenFile* f = find_file(st.st_dev, st.st_ino);
  std::unique_ptr<OpenFile> created;
  if (f == nullptr) {
    created = std::make_unique<OpenFile>();
    f = created.get();
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->path = normalised(path);
    f->size = static_cast<int64_t>(st.st_size);
  }
  // A failure after the lock was raised gives back what this open took.
  const auto fail = [&](int rc) {
    ::close(fd);
    if (created)
      detail::close_descriptors(*created);
    else
      detail::lower_lock(*f, lock_needed(f));
    return rc;
  };
  // Devices and pipes are neither locked nor emptied.
  const bool regular = S_ISREG(st.st_mode);
  if (regular)
    if (const int rc = detail::raise_lock(*f, path, o.lock)) return fail(rc);
  if (o.access == FileAccess::Append && f->appendFd < 0) {
    const int append = open_append_descriptor(*f, path);
    if (append < 0) return fail(-append);
    f->appendFd = append;
  }

  if (created) {
    f->fd = fd;
    f->readable = wantRead;
    f->writable = wantWrite;
    t.files.push_back(std::move(created));
  } else {
    // Shared with other units: one descriptor that allows what all of them need.
    const bool needRead = f->readable || wantRead;
    const bool needWrite = f->writable || wantWrite;
    if (wantRead == needRead && wantWrite == needWrite) {
      ::close(f->fd);
      f->fd = fd;
    } else if (f->readable == needRead && f->writable == needWrite) {
      ::close(fd);
    } else {
      const int both = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      struct stat st2 {};
      if (both < 0 || ::fstat(both, &st2) != 0 || st2.st_dev != st.st_dev ||
          st2.st_ino != st.st_ino) {
        const int rc = both < 0 ? errno : EBUSY;
        if (both >= 0) ::close(both);
        return fail(rc);
      }
      ::close(fd);
      ::close(f->fd);
      f->fd = both;
    }
    f->readable = needRead;
    f->writable = needWrite;
  }
  if (o.status == FileStatus::Replace && regular) {
    // What other units of this process wrote to the file goes first, as with a new file; what
    // cannot be written is replaced all the same.
    detail::flush(*f);
    detail::drop_window(*f);
    f->appended.clear();
    f->pieces.clear();
    if (::ftruncate(f->fd, 0) != 0) {
      const int rc = errno;
      if (f->users == 0)
        release_file(f);
      else
        detail::lower_lock(*f, lock_needed(f));
      return rc;
    }
    f->size = 0;
    f->writtenEnd = 0;
  }
  if (o.blockSize > 0) {
    const std::size_t block =
        std::clamp(static_cast<std::size_t>(o.blockSize), kMinBlock, kMaxBlock);
    if (f->users == 0) {
      f->cap = block;
    } else if (block > f->cap && detail::flush_window(*f) == kOk) {
      // A larger buffer only once the window's output is written: it must not be dropped.
      detail::drop_window(*f);
      f->buf.reset();
      f->cap = block;
    }
  }
  ++f->users;

  Unit u;
  u.number = unit;
  u.name = std::string(stripped(name));
  u.options = o;
  u.file = f;
  u.serial = ++t.opens;
  u.pos = o.access == FileAccess::Append ? detail::current_size(*f) : 0;
  u.canRead = wantRead;
  u.canWrite = wantWrite;
  t.units[unit] = std::move(u);
  g_last = nullptr;
  return kOk;
}

int close_unit_in(int32_t number) {
  Table& t = table();
  const auto it = t.units.find(number);
  if (it == t.units.end()) return kOk;
  Unit& u = it->second;
  OpenFile* f = u.file;
  int rc = end_line(u);
  if (rc == kOk && u.appends()) rc = deliver(u);
  const int flushed = detail::flush(*f);
  if (rc == kOk) rc = flushed;
  if (flushed == kOk && u.options.truncateAtClose && u.wrote) {
    const int cut = detail::cut_to_written(*f);
    if (rc == kOk) rc = cut;
  }
  if (u.wrote && --f->writers == 0) f->writtenEnd = 0;
  t.units.erase(it);
  g_last = nullptr;
  if (--f->users == 0) {
    const int closed = release_file(f);
    if (rc == kOk) rc = closed;
  } else {
    detail::lower_lock(*f, lock_needed(f));
  }
  return rc;
}

// The status with which a process ends when output is found unwritable at its end.
constexpr int kTeardownFailure = 1;

// The table went with the library (dlclose), its units closed then: the exit handler that the
// unload runs afterwards has nothing left to close.
bool g_tableGone = false;

// Closes every unit still open, so buffered output and open lines reach their files; output
// that cannot be written is reported on the console. False when some could not be written.
bool close_remaining() {
  Table& t = table();
  std::vector<int32_t> numbers;
  for (const auto& entry : t.units) numbers.push_back(entry.first);
  bool written = true;
  for (const int32_t number : numbers) written = close_unit_reporting(number) == kOk && written;
  return written;
}

// The end-of-process close. Output that cannot be written then ends the process with a
// failure status, whatever status it was ending with.
void close_at_exit() {
  if (g_tableGone) return;
  table().closedAtExit = true;
  if (!close_remaining()) {
    std::fflush(nullptr);
    std::_Exit(kTeardownFailure);
  }
}

// In a forked child: the parent's descriptors go at once, so that the child holds no lock of
// the parent's even when it never calls the library again; the units themselves are dropped
// at the child's next call. Only close and plain stores here: it runs inside fork.
void leave_parent_files() noexcept {
  for (const auto& f : g_table.files) detail::abandon(*f);
  g_last = nullptr;
  g_table.inherited = !g_table.units.empty() || !g_table.files.empty();
}

Table::Table() {
  std::atexit(close_at_exit);
  ::pthread_atfork(nullptr, nullptr, leave_parent_files);
}

// The library is unloaded: units still open are closed with it. (At the end of the process
// the exit handler closed them before.)
Table::~Table() {
  close_remaining();
  g_tableGone = true;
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
              std::string* message) {
  const int rc = open_in(unit, name, options);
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

void open_unit_or_end(int32_t unit, std::string_view name, const OpenOptions& options) {
  std::string report;
  if (open_unit(unit, name, options, &report) == kOk) return;
  console::write(report);
  end_process(1);
}

int close_unit(int32_t unit) { return close_unit_in(unit); }

std::string write_failure_report(int32_t unit, std::string_view name, int status) {
  return unit_failure_report("write", unit, name, status);
}

int close_unit_reporting(int32_t unit) {
  const std::string name = unit_name(unit);
  const int rc = close_unit_in(unit);
  if (rc != kOk) console::write(write_failure_report(unit, name, rc));
  return rc;
}

int discard_output(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  u->lineOpen = false;
  u->held.clear();
  detail::drop_output_of(*u->file, unit);
  return kOk;
}

int close_all_units() {
  Table& t = table();
  std::vector<int32_t> numbers;
  numbers.reserve(t.units.size());
  for (const auto& entry : t.units) numbers.push_back(entry.first);
  int first = kOk;
  for (const int32_t number : numbers) {
    const int rc = close_unit_in(number);
    if (first == kOk) first = rc;
  }
  return first;
}

NameInquiry inquire_name(std::string_view name) {
  NameInquiry r;
  const std::string path = existing_path(name);
  if (path.empty() || path.find('\0') != std::string::npos) return r;
  struct stat st {};
  const Table& t = table();
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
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
  const std::string full = normalised(path);
  for (const auto& [number, unit] : t.units) {
    if (unit.file->path == full) {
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
  if (u->appends()) {
    if (advance) return append_line(*u, text);
    u->held.append(text);
    u->lineOpen = true;
    return kOk;
  }
  // A line and its end land together, so that a failed write never leaves a line without
  // its end for the next text to run on from.
  if (const int rc = put_bytes(*u, text, advance ? "\n" : "")) return rc;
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

bool closed_at_exit() { return g_table.closedAtExit; }

void write_out_all_units() noexcept {
  Table& t = table();
  for (auto& [number, u] : t.units) {
    if (u.held.empty()) continue;
    detail::append(*u.file, number, u.held);
    u.held.clear();
    u.lineOpen = false;
  }
  for (const auto& f : t.files) detail::flush(*f);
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
  if (u->options.access == FileAccess::Direct || u->options.form == FileForm::Binary || !u->canRead)
    return kWrongUse;
  if (const int rc = end_line(*u)) return rc;
  settle(*u);
  return u->options.form == FileForm::Formatted ? back_one_line(*u) : back_one_record(*u);
}

int rewind_unit(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return kNotOpen;
  const int rc = end_line(*u);
  u->atEnd = false;
  u->pos = 0;
  return rc;
}

bool at_end(int32_t unit) {
  Unit* u = find_unit(unit);
  if (u == nullptr) return false;
  settle(*u);
  if (u->pos < u->file->size) return false;
  return u->pos >= detail::current_size(*u->file);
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
    if (const int rc = read_framed(*u, g_table.scratch)) return rc;
    if (g_table.scratch.size() < size) return kBadRecord;
    std::memcpy(bytes, g_table.scratch.data(), size);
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
  if (u == nullptr) return kNotOpen;
  if (u->options.access != FileAccess::Direct) return kWrongUse;
  const int64_t length = u->options.recordLength;
  if (record < 1 || record - 1 > kMaxInt64 / length) return kBadArgument;
  u->pos = (record - 1) * length;
  return kOk;
}

int read_direct(int32_t unit, int64_t record, void* data, std::size_t size) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, false, u)) return rc;
  if (const int rc = seek_record(unit, record)) return rc;
  return read_bytes(unit, data, size);
}

int write_direct(int32_t unit, int64_t record, const void* data, std::size_t size) {
  Unit* u = nullptr;
  if (const int rc = raw_unit(unit, true, u)) return rc;
  if (const int rc = seek_record(unit, record)) return rc;
  return write_bytes(unit, data, size);
}

}  // namespace vq2::platform
