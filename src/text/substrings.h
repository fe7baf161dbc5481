// Separator-delimited fields of a line and the count of numeric values on a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/fixed.h"

namespace vq2::text {

// Number of separator-delimited fields of line: 0 for a blank line, else the number of
// separators plus 1. The tabs of line are removed in place first. The separator is used at
// its full declared length, trailing blanks included; the whole declared line is searched.
int32_t NUMBEROFSUBSTRINGS(MutableText line, std::string_view separator);

// Field n (1-based) of line, left-adjusted; blank when the line has fewer than n fields.
std::string SUBSTRING(std::string_view line, std::string_view separator, int32_t n);

// Number of numeric values on line (separated by blanks, tabs or commas, an empty value
// between two commas counted, a "!" or "#" ending the scan); minus the values counted so
// far when a character that belongs to no number occurs.
int32_t NUMBEROFNUMBERS(std::string_view line);

}  // namespace vq2::text
