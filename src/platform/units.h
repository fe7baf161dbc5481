// The record file service on integer unit numbers.
//
// A table of open units maps a unit number to an open file with its form, access, byte
// order and position. File names are Windows-style strings inside the library (backslashes,
// drive letters); they are mapped to POSIX paths here only (posix_path).
//
// Forms: formatted files hold text lines; unformatted files hold records framed by their
// byte length (a 4-byte little-endian length before and after each record); binary files
// are plain byte streams. Direct access reads and writes fixed-length records by number.
//
// Status codes: 0 success, kEnd at end of file, any positive value a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vq2::platform {

inline constexpr int kEnd = -1;

enum class FileStatus { Old, Replace, Unknown };
enum class FileForm { Formatted, Unformatted, Binary };
enum class FileAccess { Sequential, Append, Direct };
enum class ByteOrder { Little, Big };
enum class FileAction { Read, ReadWrite };

struct OpenOptions {
  FileStatus status = FileStatus::Unknown;
  FileForm form = FileForm::Formatted;
  FileAccess access = FileAccess::Sequential;
  int32_t recordLength = 0;               // bytes per record, direct access only
  ByteOrder byteOrder = ByteOrder::Little;  // default order of the binary numbers
  FileAction action = FileAction::ReadWrite;
  bool shared = false;                    // other units and programs may open it too
  int32_t blockSize = 0;                  // output buffer size when above 0
};

// Maps a Windows-style file name to a POSIX path: "\" becomes "/", a drive letter with its
// colon ("C:") is dropped so that "C:\a" is "/a", trailing blanks are removed.
std::string posix_path(std::string_view name);

// Opens the named file on the unit. Returns 0 or a failure code; message (when given)
// receives the service's own report of a failure. A unit that is open is closed first.
int open_unit(int32_t unit, std::string_view name, const OpenOptions& options,
              std::string* message = nullptr);

// As open_unit, but a failure ends the process after printing the service's report.
void open_unit_or_end(int32_t unit, std::string_view name, const OpenOptions& options);

// Closes the unit; a unit that is not open is left alone (returns 0). A formatted file whose
// last line was left open gets its line ended first.
int close_unit(int32_t unit);

// Closes every open unit.
void close_all_units();

struct NameInquiry {
  bool exists = false;  // the file exists
  bool opened = false;  // it is open on a unit of this process
  int32_t unit = 0;     // that unit, 0 when not open
};
NameInquiry inquire_name(std::string_view name);

bool unit_is_open(int32_t unit);
std::string unit_name(int32_t unit);  // the name it was opened with, empty when not open

// Formatted reads and writes.
// Reads the next line into out, cut or blank-padded to its length. A trailing CR is removed
// and a last line without a newline is still a line. Returns 0, kEnd or a failure code.
int read_line(int32_t unit, std::span<char> out);
int read_line(int32_t unit, std::string& out);
// Writes text; with advance the line is ended, without it the line is left open so that
// the next write continues it.
int write_text(int32_t unit, std::string_view text, bool advance = true);
int flush_unit(int32_t unit);
int backspace_unit(int32_t unit);  // steps back one line (formatted) or record
int rewind_unit(int32_t unit);
bool at_end(int32_t unit);  // true when the next read would meet the end of the file

// Binary and unformatted reads and writes of numbers in the given byte order.
int read_bytes(int32_t unit, void* data, std::size_t size);
int write_bytes(int32_t unit, const void* data, std::size_t size);
int read_value(int32_t unit, void* value, std::size_t size, ByteOrder order);
int write_value(int32_t unit, const void* value, std::size_t size, ByteOrder order);
template <class T>
int read_number(int32_t unit, T& v, ByteOrder order) {
  return read_value(unit, &v, sizeof(T), order);
}
template <class T>
int write_number(int32_t unit, T v, ByteOrder order) {
  return write_value(unit, &v, sizeof(T), order);
}
ByteOrder unit_byte_order(int32_t unit);  // the order given at open

// Stream position in bytes from the start (binary files), for random access.
int64_t unit_position(int32_t unit);
int seek_unit(int32_t unit, int64_t offset);
int64_t unit_size(int32_t unit);

// Unformatted sequential records.
int read_record(int32_t unit, std::string& record);
int write_record(int32_t unit, std::string_view record);

// Direct access: record numbers from 1; a record is recordLength bytes.
int read_direct(int32_t unit, int64_t record, void* data, std::size_t size);
int write_direct(int32_t unit, int64_t record, const void* data, std::size_t size);

}  // namespace vq2::platform
