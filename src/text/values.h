// Values of control-file commands and CSV records: a value by keyword ("name = value") or by
// comma-separated position, converted to text, integer or real; CSV columns by header name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/fixed.h"

namespace vq2::text {

// 1-based position of the first comma of s outside quotes, 0 when there is none. A single
// or double quote opens or closes a quoted stretch (either kind closes it); inside one, two
// equal quotes in a row stand for a quote character. Text after the last non-blank
// character of s is not looked at. NEXTCOMMAREM is the same routine.
std::size_t NEXTCOMMA(std::string_view s);

// Takes the first blank-separated word (quotes honoured and removed) off line, and leaves
// line left-adjusted after it.
std::string EXTRACTWORD(MutableText line);

// The value after keyword and "=" (the keyword searched in lower_line, also inside longer
// words), else comma-separated field n of line; quotes removed, left-adjusted. A keyword
// without "=" after it is fatal (ERROR 0203).
std::string EXTRACTSTRING(std::string_view line, std::string_view lower_line,
                          std::string_view keyword, int32_t n);

// As EXTRACTSTRING, but everything from the value or field to the end of the line.
std::string EXTRACTSTRINGREM(std::string_view line, std::string_view lower_line,
                             std::string_view keyword, int32_t n);

// The value of EXTRACTSTRING as a 32-bit integer or a real; default_value when it is blank.
// A value that is no number is fatal (ERROR 0010).
int32_t EXTRACTINTEGER(std::string_view line, std::string_view lower_line, std::string_view keyword,
                       int32_t n, int32_t default_value);
double EXTRACTREAL(std::string_view line, std::string_view lower_line, std::string_view keyword,
                   int32_t n, double default_value);

// The 1-based column of the header field that matches name loosely (ASAME), else
// default_value. Commas separate fields whatever the quotes.
int32_t CSVCOLUMN(std::string_view header, std::string_view name, int32_t default_value);

// Reads the real number in the given column of a CSV line (commas separate, whatever the
// quotes). False, with value 0.0, when the field is missing, blank or no number.
bool CSVVALUE(std::string_view line, int32_t column, double& value);

}  // namespace vq2::text
