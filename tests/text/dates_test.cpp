// Day numbers, hours as dates and hours as text.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "text/dates.h"
#include "velquin2.h"

namespace {

// The pointer travels with the view's length, so the date needs no NUL and an empty view passes
// length zero.
int32_t days(std::string_view date) { return NUMBEROFDAYS(date.data(), date.size()); }

// Day 1 is 1 January 2000; blanks count as zeros, only the first eight characters are read, bad or
// short dates give -1, and 30 February numbers the same as 28 February.
TEST(Dates, NumbersDaysOnA365DayCalendar) {
  const struct {
    const char* date;
    int32_t expected;
  } cases[] =
      {
          {"20000101", 1},   {"20000201", 32},   {"20000301", 60},
          {"20010101", 366}, {"20000230", 59},   {"20040301", 1520},  // no leap days
          {"19991231", 0},   {"2000 1 1", 1},    {"200001  ", 0},
          {"2000AB01", -1},  {"20001301", -1},   {"20000001", -1},
          {"2000-101", -1},  {"20000105xyz", 5}, {"2000010", -1},  // shorter than 8 characters
          {"", -1},
      };
  for (const auto& c : cases) EXPECT_EQ(days(c.date), c.expected) << '"' << c.date << '"';
}

struct DateTime {
  int32_t year, month, day, hour, minute, second;
  bool operator==(const DateTime&) const = default;
};

// Hour 0 is 2000-01-01 00:00:00; the six fields are filled through references.
DateTime to_date(double hours) {
  DateTime d{};
  vq2::text::HOURSTODATE(hours, d.year, d.month, d.day, d.hour, d.minute, d.second);
  return d;
}

// Found by gtest through argument-dependent lookup to print a failing DateTime.
void PrintTo(const DateTime& d, std::ostream* os) {
  *os << d.year << '-' << d.month << '-' << d.day << ' ' << d.hour << ':' << d.minute << ':'
      << d.second;
}

// Unlike the day numbers, these dates keep leap years: 2000 has 8784 hours and 1416 hours, 59
// days, is 29 February. Seconds round to the nearest.
TEST(Dates, TurnsHoursIntoDates) {
  const struct {
    double hours;
    DateTime expected;
  } cases[] = {
      {0.0, {2000, 1, 1, 0, 0, 0}},
      {744.0, {2000, 2, 1, 0, 0, 0}},
      {743.5, {2000, 1, 31, 23, 30, 0}},
      {1416.0, {2000, 2, 29, 0, 0, 0}},
      {8783.0, {2000, 12, 31, 23, 0, 0}},
      {8784.0, {2001, 1, 1, 0, 0, 0}},
      {8784.0 + 3 * 8760.0 + 1416.0, {2004, 2, 29, 0, 0, 0}},
      {8784.0 + 8760.0 + 1416.0, {2002, 3, 1, 0, 0, 0}},
      // Rounded seconds carry into the minute, hour and day: never second 60.
      {0.5 + 59.6 / 3600.0, {2000, 1, 1, 0, 31, 0}},
      {24.0 - 0.4 / 3600.0, {2000, 1, 2, 0, 0, 0}},
      {8784.0 - 0.2 / 3600.0, {2001, 1, 1, 0, 0, 0}},
      {1.0 + 1.4 / 3600.0, {2000, 1, 1, 1, 0, 1}},
      // Before 2000 on the same calendar.
      {-1.0, {1999, 12, 31, 23, 0, 0}},
      {-24.0 * 365.0, {1999, 1, 1, 0, 0, 0}},
      {-24.0 * (365.0 * 3 + 366.0), {1996, 1, 1, 0, 0, 0}},
      {std::numeric_limits<double>::quiet_NaN(), {2000, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(to_date(c.hours), c.expected) << c.hours;
  // Infinity gives no failure, only a very large year.
  const DateTime far = to_date(std::numeric_limits<double>::infinity());
  EXPECT_GT(far.year, 100000000);
}

// The # fill shows any character that TIMESTRING leaves unwritten.
std::string time_text(double t, std::string_view form, std::size_t out_len = 14,
                      std::string_view separator = ":") {
  std::string out(out_len, '#');
  vq2::text::TIMESTRING(t, out, form, separator);
  return out;
}

// Hours with two decimals in seven characters led by zeros, 5.5 giving 0005.50; a minus sits after
// the zeros, and big values lose decimals to fit, 12345.67 giving 12345.7.
TEST(Dates, WritesDecimalHours) {
  const struct {
    double t;
    const char* expected;
  } cases[] = {
      {5.5, "0005.50"},          {123.456, "0123.46"},
      {-0.25, "00-0.25"},        {-5.5, "00-5.50"},
      {-1000.0, "0000.00"},      {0.0, "0000.00"},
      {9.996, "0010.00"},        {1234.567, "1234.57"},
      {12345.67, "12345.7"},     {123456.7, "123457."},
      {1234567.0, "  1234567."}, {-123.456, "-123.46"},
      {-1.0, "00-1.00"},         {std::numeric_limits<double>::quiet_NaN(), "0000.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(time_text(c.t, "DECIMAL  "), vq2::padded(c.expected, 14)) << c.t;
}

// Six hour digits, then minutes and seconds joined by the separator's first character or a blank
// when it is empty; other forms give hours only, and hours too large become asterisks.
TEST(Dates, WritesHoursMinutesSeconds) {
  const struct {
    double t;
    const char* form;
    const char* separator;
    const char* expected;
  } cases[] = {
      {5.5, "HHHH:MM:SS", ":", "000005:30:00"},
      {1.2345, "HHHH:MM:SS", ":", "000001:14:04"},
      {-5.5, "HHHH:MM:SS", ":", "0000-5:30:00"},
      {-0.5, "HHHH:MM:SS", ":", "0000-0:30:00"},
      {5.5, "HHHH:MM", ":", "000005:30"},
      {5.5, "hours", ":", "000005"},
      {5.5, "hhhh:mm:ss", ":", "000005"},
      {1.0 / 3600.0, "HHHH:MM:SS", "h-", "000000h00h01"},
      {5.5, "HHHH:MM:SS", "", "000005 30 00"},
      {1.0e7, "HHHH:MM", ":", "******:00"},
      {std::numeric_limits<double>::infinity(), "HHHH:MM:SS", ":", "******:00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(time_text(c.t, c.form, 14, c.separator), vq2::padded(c.expected, 14)) << c.t;
}

// The view starts one character into the buffer, so a write outside its length, even length 0,
// changes a guard.
TEST(Dates, TimeTextNeverWritesPastItsOutput) {
  // Each output sits between guard characters that must stay untouched.
  for (std::size_t len : {0u, 1u, 5u, 7u, 9u}) {
    for (const char* form : {"DECIMAL", "HHHH:MM:SS"}) {
      std::string buffer(len + 2, '#');
      vq2::text::TIMESTRING(1234567.0, vq2::MutableText(buffer.data() + 1, len), form, ":");
      EXPECT_EQ(buffer.front(), '#');
      EXPECT_EQ(buffer.back(), '#');
    }
  }
  // A short output keeps the leading characters of the full text.
  EXPECT_EQ(time_text(5.5, "HHHH:MM:SS", 8), "000005:3");
  EXPECT_EQ(time_text(5.5, "DECIMAL", 3), "000");
}

}  // namespace
