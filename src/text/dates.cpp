#include "text/dates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/fields.h"

namespace vq2::text {

namespace {

constexpr std::array<int32_t, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                      181, 212, 243, 273, 304, 334};
constexpr std::array<int32_t, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int64_t kSecondsPerDay = 86400;
constexpr int32_t kDaysPer4Years = 3 * 365 + 366;
constexpr double kHoursLimit = 1.0e12;

// Floor division for a positive divisor.
constexpr int64_t floor_div(int64_t a, int64_t b) noexcept {
  return a / b - ((a % b != 0 && a < 0) ? 1 : 0);
}

// Writes text at the 1-based position pos of w.
void place(std::string& w, std::size_t pos, std::string_view text) {
  w.replace(pos - 1, text.size(), text);
}

}  // namespace

int32_t NUMBEROFDAYS(std::string_view date) {
  if (date.size() < 8) return -1;
  int32_t year = 0, month = 0, day = 0;
  if (!platform::read_i(date.substr(0, 4), year) || !platform::read_i(date.substr(4, 2), month) ||
      !platform::read_i(date.substr(6, 2), day))
    return -1;
  if (month < 1 || month > 12) return -1;
  if (month == 2 && day > 28) day = 28;
  return (year - 2000) * 365 + kDaysBeforeMonth[month - 1] + day;
}

void HOURSTODATE(double hours, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                 int32_t& minute, int32_t& second) {
  // Rounding the whole time to a second first carries a rounded-up second into the minute,
  // hour, day and so on.
  const double h = std::isnan(hours) ? 0.0 : std::clamp(hours, -kHoursLimit, kHoursLimit);
  const auto total = static_cast<int64_t>(std::round(h * 3600.0));
  int64_t days = floor_div(total, kSecondsPerDay);  // days since 2000-01-01
  const int64_t seconds = total - days * kSecondsPerDay;
  hour = static_cast<int32_t>(seconds / 3600);
  minute = static_cast<int32_t>(seconds % 3600 / 60);
  second = static_cast<int32_t>(seconds % 60);

  // Whole four-year cycles, each starting with a leap year (2000 is one), then the years.
  const int64_t cycles = floor_div(days, kDaysPer4Years);
  days -= cycles * kDaysPer4Years;
  int64_t y = 2000 + 4 * cycles;
  for (int32_t length = 366; days >= length; length = 365) {
    days -= length;
    ++y;
  }
  year = static_cast<int32_t>(y);
  const bool leap = y % 4 == 0;
  int32_t m = 0;
  for (;; ++m) {
    const int32_t length = kMonthLength[m] + (m == 1 && leap ? 1 : 0);
    if (days < length) break;
    days -= length;
  }
  month = m + 1;
  day = static_cast<int32_t>(days) + 1;
}

void TIMESTRING(double t, MutableText out, std::string_view form, std::string_view separator) {
  // Built in a text long enough for every fixed position, then cut to the length of out.
  constexpr std::size_t kWidth = 12;
  std::string w;
  const std::string_view f = trimmed(form);
  if (f == "DECIMAL") {
    w = padded("0000.00", std::max(out.size(), kWidth));
    if (t <= -1.0 || t >= 0.0) {
      // The first band that t falls in gives the layout and where it goes.
      struct Band {
        double above;  // t > above, or t >= above for the band that includes its bound
        bool includes_bound;
        int width, decimals;
        std::size_t pos;
      };
      static constexpr Band kBands[] = {
          {999999.5, false, 10, 0, 1}, {99999.5, false, 7, 0, 1}, {9999.95, false, 7, 1, 1},
          {999.995, false, 7, 2, 1},   {99.995, false, 6, 2, 2},  {9.995, false, 5, 2, 3},
          {0.0, true, 4, 2, 4},        {-9.995, false, 5, 2, 3},  {-99.995, false, 6, 2, 2},
          {-999.995, false, 7, 2, 1},
      };
      for (const Band& b : kBands) {
        if (t > b.above || (b.includes_bound && t == b.above)) {
          place(w, b.pos, platform::format_f(t, b.width, b.decimals));
          break;
        }
      }
    } else if (t > -1.0 && t < 0.0) {
      place(w, 1, "00-");
      place(w, 4, platform::format_f(-t, 4, 2));
    }
  } else {
    w = std::string(std::max(out.size(), kWidth), ' ');
    const double tr = t >= 0.0 ? t + 1.0 / 72000.0 : t - 1.0 / 72000.0;
    const double whole = std::trunc(tr);
    if (t > -1.0 && t < 0.0) {
      place(w, 1, "    -0");
    } else if (std::abs(whole) < 1.0e9) {
      place(w, 1, platform::format_i(static_cast<int64_t>(whole), 6));
    } else {
      place(w, 1, "******");  // too wide for six characters, or not a number
    }
    for (std::size_t i = 0; i < w.size() && w[i] == ' '; ++i) w[i] = '0';

    const bool minutes = f == "HHHH:MM:SS" || f == "HHHH:MM";
    if (minutes) {
      const double fraction = std::isfinite(tr) ? std::abs(tr - whole) : 0.0;
      const double s = fraction * 3600.0;
      const auto mm = static_cast<int64_t>(s / 60.0);
      const auto ss = static_cast<int64_t>(s) - 60 * mm;
      const char sep = separator.empty() ? ' ' : separator[0];
      w[6] = sep;
      place(w, 8, platform::format_i(mm, 2, 2));
      if (f == "HHHH:MM:SS") {
        w[9] = sep;
        place(w, 11, platform::format_i(ss, 2, 2));
      }
    }
  }
  put(out, w);
}

}  // namespace vq2::text
