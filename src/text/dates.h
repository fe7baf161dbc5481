// Dates and times: day numbers on a 365-day calendar, hours since 2000 as a date, hours as
// a fixed-width text.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/fixed.h"

namespace vq2::text {

// Day number of a date written "YYYYMMDD" on a 365-day calendar (no leap days), 1 for
// 1 January 2000; a February day above 28 counts as 28. -1 when a field is not an integer,
// the month is outside 1 to 12 or the text is shorter than 8 characters.
int32_t NUMBEROFDAYS(std::string_view date);

// The date and time of a number of hours since 2000-01-01 00:00, to the nearest second. A
// year divisible by 4 is a leap year. Negative hours count back from 2000 on the same
// calendar; NaN reads as 0 and hours are limited to +-1.0E12 (some hundred million years).
void HOURSTODATE(double hours, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                 int32_t& minute, int32_t& second);

// Writes t hours into out: form "DECIMAL" as decimal hours in "0000.00" style, "HHHH:MM:SS"
// and "HHHH:MM" as zero-filled hours, minutes and seconds with the first character of
// separator between them, any other form as the hours only. Characters beyond the length
// of out are not written.
void TIMESTRING(double t, MutableText out, std::string_view form, std::string_view separator);

}  // namespace vq2::text
