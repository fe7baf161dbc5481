// The record file service on integer unit numbers.
//
// A table of open units maps a unit number (any 32-bit integer) to an open file with its
// options, its own position and, for text files, whether its last line was left open. File
// names are Windows-style strings inside the library (backslashes, drive letters); they are
// mapped to POSIX paths here only (posix_path).
//
// Forms: formatted files hold text lines ending in "\n" (a trailing CR is dropped when a line
// is read, and a last line without a newline is still a line); unformatted files hold records
// framed by their byte length (a 4-byte little-endian length before and after each record);
// binary files are plain byte streams. Direct access reads and writes raw records of
// recordLength bytes by number (from 1) in a binary or unformatted file.
//
// One file may be open on several units at once (for example once per byte order): the units
// keep their own positions and share one buffer, so every unit sees what another unit wrote,
// and the bytes on disk are those of the writes in the order they were made. Append units
// write at the end of the file as it is when their output is written out, whatever other
// units or programs wrote meanwhile, each piece with one write; a line an append unit leaves
// open waits in the unit until it is ended, so that every line lands whole. A file holds one
// descriptor for all its units (two when positional and appending units share it): a second
// unit on a file adds none.
//
// Pipes, terminals and other character devices are streams: every unit's output is written
// in order, each write after the last, as for append units; nothing is locked, emptied or
// cut, and positioning (rewind, backspace, a record number) is a wrong use.
//
// Locks: an open may ask for a shared or an exclusive advisory lock of the file, held while
// the file is open in this process, in the strongest mode its units ask for, so that units of
// one process never exclude each other. An open that another program's lock excludes fails
// with kLocked before anything in the file changes. Only programs that take these locks (this
// library) see them; a file system without locks opens as if none were asked. The lock is
// given back explicitly before the file's descriptors close, so that a copy of them in a child
// process never keeps it.
//
// Buffering: reads and writes always go through a buffer of the file (64 KiB, or the block
// size given at open). Output reaches the file when the buffer is full or must move, at
// flush_unit, flush_all_units, flush_file, close_unit and close_all_units, after a write
// that leaves its line open (but for append units), and when the process ends (exit), so an
// ended run loses no data without a word: output that cannot be written then is reported on
// the console, naming the file, and the process ends with a non-zero status. Callers whose
// output must be readable on disk at once (a log after each message) flush the unit
// themselves. A write failure found by a flush leaves the output pending: the next flush or
// the close tries again and reports it, so it is never lost, nor written twice: what landed
// stays, and the rest is written once, before any later output to the file. A write that
// lands in part is reported on the console at once, naming the file (see
// UnreportedPartialWrites for callers that report the file themselves).
//
// The end of the process (process_end.h): the units still open are closed by the library's
// end, after the exit-time code of the host. Units belong to the process that opened them: in
// a child made by fork the parent's units count as not open for every operation, and are
// dropped without being written, cut or closed; the child holds none of the parent's
// descriptors or locks.
//
// Status codes: kOk, kEnd at the end of the file, any positive value a failure: the failure
// codes below, or an operating-system error number (errno, below 1000). status_text gives a
// one-line description of any code. No operation crashes on a bad unit or argument.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/names.h"

namespace vq2::platform {

inline constexpr int kOk = 0;
inline constexpr int kEnd = -1;
inline constexpr int kNotOpen = 1001;      // the unit is not open
inline constexpr int kWrongUse = 1002;     // the unit's form, access or action forbids this
inline constexpr int kBadArgument = 1003;  // bad options, name, size, record number or offset
inline constexpr int kBadRecord = 1004;    // an unformatted record whose length framing is broken
inline constexpr int kLocked = 1005;       // another program holds the file, excluding this open

// A one-line description of a status code, the same in every locale.
std::string status_text(int status);

enum class FileStatus { Old, Replace, Unknown };  // must exist / create or truncate / either
enum class FileForm { Formatted, Unformatted, Binary };
enum class FileAccess { Sequential, Append, Direct };
enum class ByteOrder { Little, Big };
// Default: read and write when the file allows it, else read only (a file that must be
// created or replaced is always opened for writing). Read and Write restrict the unit.
enum class FileAction { Default, Read, Write, ReadWrite };
// The advisory lock an open takes: none, shared with other shared opens, or exclusive.
enum class FileLock { None, Shared, Exclusive };

struct OpenOptions {
  FileStatus status = FileStatus::Unknown;
  FileForm form = FileForm::Formatted;
  FileAccess access = FileAccess::Sequential;
  int32_t recordLength = 0;                 // bytes per record, direct access only (1 or more)
  ByteOrder byteOrder = ByteOrder::Little;  // order of the numbers read and written by default
  FileAction action = FileAction::Default;
  FileLock lock = FileLock::None;
  int32_t blockSize = 0;  // above 0: the size of the buffer (512 B to 64 MiB); else 64 KiB
  // The rule of a sequential file that was not replaced at open: when a unit that wrote
  // something is closed, the file is cut after the furthest byte written to it (appended
  // output included) by every unit of this process that was open at any moment while the
  // closing unit was, so that no tail of an older, longer file is left. A unit that wrote
  // nothing cuts nothing; nothing is cut while another program holds the file (its lock), nor
  // when the file is now longer than that and than it was when the closing unit was opened:
  // another program made it longer meanwhile (judged by the size alone).
  bool truncateAtClose = false;
};

// What a look-up of a name found (inquire_name), handed to the open that follows it so that
// the open needs no look of its own: nothing known (the open looks itself), no file, a regular
// file, a named pipe, a device that is written and read in order (a terminal or another
// character device, a socket), or another kind of file.
enum class FileFound { Unknown, Missing, Regular, Pipe, Device, Other };

// Opens the named file on the unit. A unit that is open is closed first. Returns kOk or a
// failure code; message (when given) receives the service's one-line report of a failure.
int open_unit(int32_t unit, std::string_view name, const OpenOptions& options,
              std::string* message = nullptr, FileFound found = FileFound::Unknown);

// As open_unit, but a failure prints the service's report on the console and ends the
// process with a non-zero status.
void open_unit_or_end(int32_t unit, std::string_view name, const OpenOptions& options,
                      FileFound found = FileFound::Unknown);

// The report open_unit gives for a failure with the status.
std::string open_failure_report(int32_t unit, std::string_view name, int status);

// Closes the unit: a formatted line left open is ended, buffered output written, the file
// cut when truncateAtClose asks for it. A unit that is not open is left alone (kOk). The
// unit is closed even when writing its last output fails; that failure is returned.
int close_unit(int32_t unit);

// The report of output on the unit that could not be written, with the failure status:
// Unable to write file "<name>" on unit <unit>: <status_text>.
std::string write_failure_report(int32_t unit, std::string_view name, int status);

// How many writes that landed in part have been reported so far: a caller that reports a
// failure itself skips its report when the same failure was reported meanwhile.
uint64_t partial_write_reports();

// Within its scope, a write of the unit's output that lands in part is not reported on the
// console: for a caller that reports the file itself when the write fails (a log it gives up).
class UnreportedPartialWrites {
 public:
  explicit UnreportedPartialWrites(int32_t unit);
  ~UnreportedPartialWrites();
  UnreportedPartialWrites(const UnreportedPartialWrites&) = delete;
  UnreportedPartialWrites& operator=(const UnreportedPartialWrites&) = delete;

 private:
  int32_t unit_;
  bool active_;
};

// close_unit for a caller that takes no status: a failure is also reported on the console
// (write_failure_report). Returns the status all the same.
int close_unit_reporting(int32_t unit);

// Drops what the unit wrote and is not written yet, and a line it left open: for an output
// whose write failed, was reported and is given up, so that its close does not fail again.
// The unwritten output of other units on the same file is kept.
int discard_output(int32_t unit);

// Closes every open unit, in the order of their numbers. Returns the first failure, kOk
// when there was none.
int close_all_units();

struct NameInquiry {
  bool exists = false;  // the file exists
  bool opened = false;  // it is open on a unit of this process
  int32_t unit = 0;     // the lowest such unit, 0 when not open
  FileFound found = FileFound::Unknown;  // what the name leads to, for the open that follows
};
// How a name is looked up: as written, or also by its letter case (existing_path), for names
// that must exist.
enum class NameLookup { AsWritten, LetterCase };
// Two names of one file (links, "." and "..", drive letters) are recognised by the file's
// device and inode. A name not found is compared, normalised, with the names of the files the
// units hold, letter case ignored, without reading any folder.
NameInquiry inquire_name(std::string_view name, NameLookup lookup = NameLookup::LetterCase);

bool unit_is_open(int32_t unit);
// Which open of the unit this is: a number that no other open of this process had; 0 when the
// unit is not open.
uint64_t unit_serial(int32_t unit);
std::string unit_name(int32_t unit);  // the name it was opened with, empty when not open
std::optional<OpenOptions> unit_options(int32_t unit);

// A file by its device and inode, so that every name of one file (links, "." and "..",
// different spellings) gives the same identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of the file open on the unit, taken from the open file itself; nothing when
// the unit is not open.
std::optional<FileIdentity> unit_identity(int32_t unit);

// Formatted reads and writes.
// Reads the next line into out, cut or blank-padded to its length, or into the string. A
// trailing CR is removed and a last line without a newline is still a line. Returns kOk,
// kEnd when no line is left, or a failure code (also for a unit not open, not formatted or
// not readable); out is unchanged at kEnd.
int read_line(int32_t unit, std::span<char> out);
int read_line(int32_t unit, std::string& out);
// Writes text; with advance the line is ended, without it the line is left open so that the
// next write continues it (close, rewind, backspace and reads end it first).
int write_text(int32_t unit, std::string_view text, bool advance = true);
// Writes the buffered output of the unit's file (of every unit on that file).
int flush_unit(int32_t unit);
// Writes the buffered output of every open file; returns the first failure.
int flush_all_units();
// Writes the buffered output of the named file when it is open in this process, so that the
// file on disk holds everything written through its units (kOk when it is not open).
int flush_file(std::string_view name);
// Steps back one line (formatted) or one record (unformatted sequential); at the start of
// the file nothing happens. Binary and direct units cannot step back (kWrongUse).
int backspace_unit(int32_t unit);
int rewind_unit(int32_t unit);
// True when the next read would meet the end of the file; false for a unit that is not open
// (its read fails instead).
bool at_end(int32_t unit);

// Binary reads and writes at the unit's position (binary form, or any direct unit).
int read_bytes(int32_t unit, void* data, std::size_t size);
int write_bytes(int32_t unit, const void* data, std::size_t size);
// Numbers of 1, 2, 4 or 8 bytes in the given byte order, or in the unit's own order. On an
// unformatted sequential unit each value is one record (a longer record is read in part).
int read_value(int32_t unit, void* value, std::size_t size, ByteOrder order);
int write_value(int32_t unit, const void* value, std::size_t size, ByteOrder order);
int read_value(int32_t unit, void* value, std::size_t size);
int write_value(int32_t unit, const void* value, std::size_t size);
template <class T>
int read_number(int32_t unit, T& v, ByteOrder order) {
  return read_value(unit, &v, sizeof(T), order);
}
template <class T>
int write_number(int32_t unit, T v, ByteOrder order) {
  return write_value(unit, &v, sizeof(T), order);
}
template <class T>
int read_number(int32_t unit, T& v) {
  return read_value(unit, &v, sizeof(T));
}
template <class T>
int write_number(int32_t unit, T v) {
  return write_value(unit, &v, sizeof(T));
}
ByteOrder unit_byte_order(int32_t unit);  // the order given at open (Little when not open)

// Byte position from the start of the file, for random access; -1 for a unit not open.
int64_t unit_position(int32_t unit);
int seek_unit(int32_t unit, int64_t offset);  // offset 0 or more; beyond the end is allowed
int64_t unit_size(int32_t unit);              // -1 for a unit not open

// Unformatted sequential records.
int read_record(int32_t unit, std::string& record);
int write_record(int32_t unit, std::string_view record);

// Direct access: record n starts at byte recordLength * (n - 1). A read or write of size
// bytes starts at the record and runs on into the following records when size is larger
// than a record; nothing else of the file is touched. Reading past the end gives kEnd.
// seek_record positions the unit at a record for the value reads and writes above.
int seek_record(int32_t unit, int64_t record);
int read_direct(int32_t unit, int64_t record, void* data, std::size_t size);
int write_direct(int32_t unit, int64_t record, const void* data, std::size_t size);

// For the library's life in its process (process_end.cpp).
namespace detail {
// Closes every unit, in the order of their numbers, reporting output that cannot be written.
// False when some could not be written.
bool close_all_reporting() noexcept;
// Writes out what every unit holds, a line left open included, reporting what cannot be
// written; cuts each file that a close would cut; gives back this process's locks. Nothing is
// closed. False when some output could not be written.
bool write_out_and_cut() noexcept;
// Leaves the table as it is, never to be used again: in a forked child, whose next use makes
// a new one. Plain stores only, safe in a fork handler.
void forget_units() noexcept;
}  // namespace detail

}  // namespace vq2::platform
