// Reading dBASE tables: the header with its field descriptors, and one record at a time
// turned into a comma-separated line. The .dbf is a little-endian byte stream; the first
// record starts at the header length the file states, or right after the descriptor
// terminator when that length does not reach beyond it.
#include <algorithm>
#include <array>
#include <string>

#include "files/notes.h"
#include "gis/gis.h"
#include "gis/readers.h"
#include "platform/console.h"
#include "platform/lasting.h"
#include "platform/unit_service.h"
#include "text/clean.h"
#include "text/numbers.h"
#include "text/substrings.h"

namespace vq2::gis {

namespace {

using platform::kEnd;
using platform::kOk;

constexpr unsigned char kTerminator = 13;
constexpr unsigned char kDeleted = '*';
constexpr unsigned char kEndOfData = 26;

int32_t le_u16(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
}

int32_t le_i32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// A header read: the end of the file gives ERROR 0404, any other failure ERROR 0403.
void header_bytes(int32_t unit, void* data, std::size_t n) {
  const int rc = platform::read_bytes(unit, data, n);
  if (rc == kEnd) gisFatal("ERROR 0404 - End of .dbf file encountered whilst reading header.");
  if (rc != kOk) gisFatal("ERROR 0403 - Reading .dbf file header.");
}

// A record read: the end of the file gives ERROR 0408, any other failure ERROR 0407.
void record_bytes(int32_t unit, void* data, std::size_t n) {
  const int rc = platform::read_bytes(unit, data, n);
  if (rc == kEnd) gisFatal("ERROR 0408 - End of .dbf file encountered whilst reading record.");
  if (rc != kOk) gisFatal("ERROR 0407 - Reading .dbf record.");
}

// The text a field contributes to the line.
void append_field(std::string& out, std::string_view field, char type) {
  if (type == 'C' || type == 'c') {
    out += '"';
    const std::size_t from = out.size();
    out += field;
    for (std::size_t i = from; i < out.size(); ++i)
      if (out[i] == '"') out[i] = ' ';
    out.resize(from + len_trim(std::string_view(out).substr(from)));
    out += '"';
  } else if ((!field.empty() && field[0] == '*') || text::NUMBEROFNUMBERS(field) < 1) {
    out += '0';
  } else {
    out += trimmed(field);
  }
}

}  // namespace

void dbfReadHeader(DbfState& d) {
  const int32_t unit = d.dbfUnit;
  if (unit < 1) return;
  platform::rewind_unit(unit);
  std::array<unsigned char, 32> head;
  header_bytes(unit, head.data(), head.size());
  d.dbfHeaderRecords = le_i32(&head[4]);
  platform::console::write("DBF file contains " + text::AINTEGER(d.dbfHeaderRecords) + " records.");
  d.dbfRecordLength = 0;
  d.dbfNFields = 0;
  for (;;) {
    std::array<unsigned char, 11> name;
    header_bytes(unit, &name[0], 1);
    if (name[0] == kTerminator) break;
    d.dbfNFields += 1;
    header_bytes(unit, &name[1], 10);
    if (d.dbfNFields > kDbfFields) gisFatal("ERROR 0401 - Exceeded maximum number of dbf Fields.");
    const auto i = static_cast<std::size_t>(d.dbfNFields - 1);
    assign_text(d.dbfFieldName[i], text::CLEANATTRIBUTENAME(std::string_view(
                                       reinterpret_cast<const char*>(name.data()), name.size())));
    std::array<unsigned char, 6> typeToLength;  // type letter, 32-bit integer, length
    header_bytes(unit, typeToLength.data(), typeToLength.size());
    d.dbfFieldType[i] = static_cast<char>(typeToLength[0]);
    const int32_t length = typeToLength[5];
    if (length == 0)
      gisFatal("ERROR 0402 - dbf field length of " + text::AINTEGER(length) +
               " is outside allowable range of 1 to 255.");
    d.dbfFieldLength[i] = length;
    d.dbfRecordLength += length;
    std::array<unsigned char, 15> rest;
    header_bytes(unit, rest.data(), rest.size());
  }
  if (d.dbfNFields < 1) gisFatal("ERROR 0319 - No attributes specified in .dbf file.");
  // Tables may carry more header bytes after the terminator (a backlink area, for one); the
  // records then start at the stated header length.
  const int64_t headerLength = le_u16(&head[8]);
  if (headerLength > platform::unit_position(unit) &&
      platform::seek_unit(unit, headerLength) != kOk)
    gisFatal("ERROR 0403 - Reading .dbf file header.");
  std::string listing = text::AINTEGER(d.dbfNFields) + " DBF Fields (Name [#/Type/Length]): ";
  for (int32_t i = 0; i < d.dbfNFields; ++i) {
    listing += trimmed(text_view(d.dbfFieldName[i]));
    listing += " [";
    listing += text::AINTEGER(i + 1);
    listing += '/';
    listing += d.dbfFieldType[i];
    listing += '/';
    listing += text::AINTEGER(d.dbfFieldLength[i]);
    listing += "]  ";
  }
  platform::console::write(listing);
  files::log_text(gisLogUnit, listing);
}

bool dbfReadRecord(DbfState& d, bool& endFlag, MutableText line) {
  put(line, "");
  unsigned char lead = 0;
  record_bytes(d.dbfUnit, &lead, 1);
  const auto length = static_cast<std::size_t>(std::max(d.dbfRecordLength, 0));
  // Made at the first read and kept until the library is unloaded, so that a host's exit-time
  // calls find them intact.
  static std::string& record = lasting<std::string>();  // the fields of the current record
  static std::string& built = lasting<std::string>();   // the line being built
  record.resize(length);
  if (lead == kDeleted) {
    record_bytes(d.dbfUnit, record.data(), length);
    return false;
  }
  if (lead == ' ' || lead == 0) {
    d.dbfRecordCount += 1;
    record_bytes(d.dbfUnit, record.data(), length);
    // No dBASE value holds a NUL: writers that pad or fill fields with NULs mean blanks.
    std::replace(record.begin(), record.end(), '\0', ' ');
    built.clear();
    std::size_t at = 0;
    const int32_t fields = std::min(d.dbfNFields, kDbfFields);
    for (int32_t i = 0; i < fields; ++i) {
      const auto w = static_cast<std::size_t>(std::max(d.dbfFieldLength[i], 0));
      append_field(built, std::string_view(record).substr(std::min(at, length), w),
                   d.dbfFieldType[i]);
      at += w;
      if (i + 1 < fields) built += ',';
    }
    put(line, built);
    return true;
  }
  if (lead == kEndOfData) {
    if (d.dbfRecordCount != d.dbfHeaderRecords) {
      gisSetMessage(
          "WARNING 0405 - Insufficient number of records found in .dbf file.  File maybe corrupt.",
          "               Found " + text::AINTEGER(d.dbfRecordCount) + ", expecting " +
              text::AINTEGER(d.dbfHeaderRecords) + ".");
      gisWriteMessage(1);
    }
    endFlag = true;
    return false;
  }
  gisFatal(
      "ERROR 0406 - Unrecognised record identifier found in .dbf file.",
      "Character = " + std::string(1, static_cast<char>(lead)) + " [" + text::AINTEGER(lead) + "]",
      "Data line thus far = ");
}

}  // namespace vq2::gis
