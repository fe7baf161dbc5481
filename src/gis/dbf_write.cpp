// dBASE output: the header and field descriptors, the records, and the end of the file with
// the final record count.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "files/exits.h"
#include "files/units.h"
#include "gis/dbf_format.h"
#include "gis/gis.h"
#include "gis/write.h"
#include "platform/lasting.h"
#include "platform/system.h"
#include "platform/unit_service.h"
#include "text/numbers.h"

namespace vq2::gis {

namespace {

[[noreturn]] void header_failure() { gisFatal("ERROR 0413 - Writing .dbf file header."); }

bool write_all(int32_t unit, const std::string& bytes) {
  return platform::write_bytes(unit, bytes.data(), bytes.size()) == 0;
}

// Writes the record of a data line, its values split into the caller's buffers. The buffers
// of the record writers are reused from record to record: each is made at its first use and
// kept until the library is unloaded, so that a host's exit-time calls find it intact.
void write_record(const DbfState& state, std::string_view line, std::span<std::string> values,
                  std::string_view routine, std::string_view failure) {
  const auto n = static_cast<std::size_t>(std::clamp(state.dbfNFields, 0, kDbfFields));
  if (!dbf_split_values(line, static_cast<int32_t>(n), values))
    gisFatal(with_support("Should not be here [" + std::string(routine) + "] - please contact"),
             trimmed(cut(line, kDataLine)));
  static std::string& record = lasting<std::string>();
  record.clear();
  dbf_append_record(values.first(n), std::span<const int32_t>(state.dbfFieldLength.data(), n),
                    std::span<const char>(state.dbfFieldType.data(), n), record);
  if (state.dbfUnit < 1 || !write_all(state.dbfUnit, record)) gisFatal(failure);
}

}  // namespace

void dbfWriteHeader(const GisOutputHeader& header, DbfState& state) {
  if (state.dbfUnit < 1) return;
  if (platform::rewind_unit(state.dbfUnit) != 0) header_failure();
  state.dbfHeaderRecords = header.gisOutRecordCount;
  state.dbfNFields = header.gisOutColumns;
  if (state.dbfNFields > kDbfFields)
    gisFatal("ERROR 0411 - Exceeded maximum number of dbf Fields trying to write dbf file.");
  if (state.dbfNFields < 1)
    gisFatal("ERROR 0319 - No attributes specified when writing .dbf file.");

  const auto n = static_cast<std::size_t>(state.dbfNFields);
  std::array<DbfField, kDbfFields> fields;
  int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!dbf_field_for_column(text_view(header.gisOutName[i]), text_view(header.gisOutType[i]),
                              header.gisOutWidth[i], fields[i]))
      files::should_not_be_here(
          with_support("Should not be here [Unrecognised DBF field] - please contact"), true);
    assign_text(state.dbfFieldName[i], std::string_view(fields[i].name, sizeof fields[i].name));
    state.dbfFieldType[i] = fields[i].type;
    state.dbfFieldLength[i] = fields[i].length;
    state.dbfFieldDecimals[i] = fields[i].decimals;
    sum += fields[i].length;
  }
  if (sum > kDbfMaxFieldsLength)
    files::should_not_be_here(with_support("Should not be here [dbfTotLen>32767] - please contact"),
                              true);
  state.dbfRecordLength = static_cast<int32_t>(sum);

  const platform::Date today = platform::current_date();
  std::string bytes = dbf_file_header(today.year, today.month, today.day, state.dbfHeaderRecords,
                                      state.dbfNFields, state.dbfRecordLength);
  for (std::size_t i = 0; i < n; ++i) {
    bytes += dbf_descriptor_start(fields[i]);
    const int32_t length = fields[i].length;
    if (length < 1 || length > kDbfMaxFieldLength) {
      // What precedes the failing length is in the file, as with a field-by-field writer.
      if (!write_all(state.dbfUnit, bytes)) header_failure();
      gisFatal("ERROR 0412 - dbf field length of " + text::AINTEGER(length) +
               " is outside allowable range of 1 to 255 when writing dbf file.");
    }
    bytes += dbf_descriptor_end(length, fields[i].decimals);
  }
  bytes.push_back(13);
  if (!write_all(state.dbfUnit, bytes)) header_failure();
}

void dbfdataline(const DbfState& state, std::string_view line) {
  static auto& values = lasting<std::array<std::string, kDbfFields>>();
  write_record(state, line, values, "dbfdataline", "ERROR 0417 - Writing .dbf record.");
}

void dbfdatalinelarge(const DbfState& state, std::string_view line) {
  static auto& values = lasting<std::array<std::string, kDbfFields>>();
  write_record(state, line, values, "dbfdatalinelarge", "ERROR 0417 - Writing large .dbf record.");
}

void dbfFinish(DbfState& state) {
  const char end = 26;
  const bool ok =
      platform::write_bytes(state.dbfUnit, &end, 1) == 0 &&
      platform::seek_unit(state.dbfUnit, 4) == 0 &&
      platform::write_number(state.dbfUnit, state.dbfRecordCount, platform::ByteOrder::Little) == 0;
  // The records still held for the unit are written when it is closed.
  const bool closed = files::CLOSER(state.dbfUnit) == 0;
  if (!ok || !closed) gisFatal(kFinalRewriteError);
}

}  // namespace vq2::gis
