// dBASE III table output: the field mapping of the output columns, the header and field
// descriptors, and the records, as bytes. The routines that write them to a layer's .dbf
// are in dbf_write.cpp; these encoders touch no file and no module state.
//
// All integers of the format are little-endian. The system writes character fields ("C")
// and numeric fields ("N") only, and no memo file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vq2::gis {

inline constexpr int32_t kDbfMaxFields = 128;
inline constexpr int32_t kDbfMaxFieldLength = 255;
inline constexpr int32_t kDbfMaxFieldsLength = 65534;  // sum of the field lengths
inline constexpr std::size_t kDbfValueLength = 256;    // value buffers of the record writers

// The unsigned 1-, 2- and 4-byte header fields: a value in 0..255, 0..65535 or 0..4294967295
// becomes the signed integer with the same low bytes. A value outside the range is an
// internal failure (console line, then EXITS).
int8_t i1u(int32_t value);
int16_t i2u(int32_t value);
int32_t i4u(int64_t value);

// One field of an output table.
struct DbfField {
  char name[11];  // up to 10 characters, blank-padded
  char type;      // 'C' or 'N'
  int32_t length;
  int32_t decimals;
};

// Maps an output column to its field: the name left-adjusted, cleaned to letters, digits and
// underscores ("X" when nothing is left) and cut to 10 characters; the type by the first
// letters of the upper-cased, left-adjusted type text (CHAR, LOGICAL, FLOAT, INTEGER,
// DECIMAL, in this order). False for any other type text (field left unchanged).
bool dbf_field_for_column(std::string_view name, std::string_view type, int32_t width,
                          DbfField& field);

// The 32 bytes of the file header before the descriptors: version 3, the date, the record
// count, the header length 32 n + 33 and the record length (sum of the field lengths + 1).
// The date fields and the two lengths go through i1u and i2u.
std::string dbf_file_header(int32_t year, int32_t month, int32_t day, int32_t recordCount,
                            int32_t nFields, int32_t sumOfLengths);

// The 32-byte descriptor of one field. The name is written without trailing blanks, then
// zero bytes up to 11 bytes. length and decimals go through i1u; the caller checks the
// length (1 to 255) before.
std::string dbf_descriptor_start(const DbfField& field);           // bytes 0 to 15
std::string dbf_descriptor_end(int32_t length, int32_t decimals);  // bytes 16 to 31

// Splits an attribute line into values for the record writer: a free-form read of up to n
// values, quoted texts keeping their blanks and commas (a doubled quote stands for one),
// other values ending at a comma or blank; each value is cut to kDbfValueLength characters.
// Values missing at the end of the line, and null values between two commas, are blank.
// False when a value cannot be read (a quote that is never closed).
bool dbf_split_values(std::string_view line, int32_t n, std::span<std::string> values);

// Appends one record: the deletion flag (a blank), then every field in exactly its length:
// for type "C" or "c" the value left-aligned and blank-padded (cut when longer than its
// field, leading blanks kept), for any other type the value without its blanks
// right-aligned after blanks. A value wider than its numeric field is rounded to the most
// decimals that fit, exactly on its decimal digits (an exponent E, D, e or d shifts the
// point), half away from zero; asterisks fill the field when it is no number (an optional
// sign, digits with at most one point, an optional exponent) or when its integer part, with
// a "-" sign, does not fit. A length below 1 counts as 0.
void dbf_append_record(std::span<const std::string> values, std::span<const int32_t> lengths,
                       std::span<const char> types, std::string& out);

}  // namespace vq2::gis
