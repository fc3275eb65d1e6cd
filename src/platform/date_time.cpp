/*
 * Converts between calendar parts and the framework's double day count, built on a proleptic
 * Gregorian day number that is shifted so that 30 December 1899 is zero. Encoding checks each part
 * and throws EConvertError on a bad one. Decoding checks the range, rounds to the millisecond, and
 * then finds the year and month by search. DayOfWeek, the Unix conversions (through the C
 * library's local time) and FormatDateTime all decode first, so they throw as DecodeDateTime does.
 */
#include "platform/date_time.h"

#include <cmath>
#include <cstdio>

#include "platform/exceptions.h"

namespace lkp {

namespace {

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, because it indexes kDays directly; EncodeDate checks this before
  // calling, and the decoder's month walk stops by December.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January of year 1 (day 1) in the proleptic Gregorian calendar.
int64_t DayNumber(int year, int month, int day) {
  const int64_t y = year - 1;
  // Days in all earlier years: 365 each, plus the leap days the 4/100/400 rule gives. For year 1,
  // y is 0, so 1 January of year 1 comes out as day 1.
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day;
}

// This is DayNumber(1899, 12, 30); subtracting it makes that day 0 and 1 January of year 1 equal
// to -693593, the lower bound RequireDateInRange checks.
constexpr int64_t kDayOf18991230 = 693'594;

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DayNumber(year, month, day) - kDayOf18991230);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  // Whole milliseconds of the day over kMsPerDay: 12:00 is 43200000 / 86400000 = 0.5. The largest
  // sum, 86399999, still fits an int.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) /
         static_cast<double>(kMsPerDay);
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
  const TDateTime date = EncodeDate(p.year, p.month, p.day);
  const TDateTime time = EncodeTime(p.hour, p.minute, p.second, p.millisecond);
  // Before 1899-12-30 the fraction still counts forward from midnight.
  return date >= 0 ? date + time : date - time;
}

void RequireDateInRange(TDateTime value) {
  // 1 January 0001 to 31 December 9999, as the framework's dates go; NaN fails both comparisons.
  if (!(value >= -693593.0 && value < 2958466.0)) throw EConvertError("Invalid date");
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  RequireDateInRange(value);
  // The rounding is done on the absolute value, so whole days and the fraction are split
  // symmetrically around zero. For example, -1.25 gives 108000000 ms: day 1, negated to
  // 1899-12-29, and 21600000 ms left, which is 06:00, matching EncodeDateTime.
  const auto total_ms = static_cast<int64_t>(std::nearbyint(std::fabs(value) * kMsPerDay));
  int64_t day = total_ms / kMsPerDay * (value < 0 ? -1 : 1) + kDayOf18991230;
  int64_t ms = total_ms % kMsPerDay;

  TDateTimeParts parts;
  // Year from the day number, then walk the months.
  int64_t year = (day * 400) / 146097 + 1;
  while (DayNumber(static_cast<int>(year), 1, 1) > day) --year;
  while (DayNumber(static_cast<int>(year + 1), 1, 1) <= day) ++year;
  // The estimate assumes 146097 days per 400 years, and the two loops correct it. Day 693594
  // estimates 1899, and 1899 is kept because its 1 January is day 693231 and 1900's is 693596.
  parts.year = static_cast<int>(year);
  // The day of the year is zero-based. For day 693594 it is 363; the walk takes off January to
  // November (334) and leaves 29, so the month is 12 and the day is 30.
  int64_t day_of_year = day - DayNumber(parts.year, 1, 1);
  parts.month = 1;
  while (day_of_year >= DaysInMonth(parts.year, parts.month)) {
    day_of_year -= DaysInMonth(parts.year, parts.month);
    ++parts.month;
  }
  parts.day = static_cast<int>(day_of_year) + 1;
  parts.hour = static_cast<int>(ms / 3'600'000);
  parts.minute = static_cast<int>(ms / 60'000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.millisecond = static_cast<int>(ms % 1000);
  return parts;
}

int DayOfWeek(TDateTime value) {
  // Working the rule through: 30 December 1899 is day 693594, and 693594 % 7 = 6, plus 1 gives 7,
  // Saturday.
  const TDateTimeParts p = DecodeDateTime(value);
  // Day 1 (1 January of year 1) was a Monday.
  return static_cast<int>((DayNumber(p.year, p.month, p.day) % 7) + 1);
}

TDateTime UnixToDateTime(std::time_t seconds, int millisecond) {
  std::tm local{};
  // The seconds are split in the process's time zone, so the result is wall-clock time there.
  localtime_r(&seconds, &local);
  // A leap second (tm_sec 60) is clamped because EncodeTime rejects 60. A `millisecond` outside 0
  // to 999 makes EncodeTime throw.
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, millisecond});
}

std::time_t DateTimeToUnix(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  // The -1 lets mktime decide for itself whether daylight saving applies; the milliseconds are
  // dropped.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::string FormatDateTime(const std::string& pattern, TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::string out;
  char buffer[16];
  auto put = [&](const char* format, int number) {
    std::snprintf(buffer, sizeof buffer, format, number);
    out += buffer;
  };
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // Quoted text is copied without its quotes. An unclosed quote copies the rest of the pattern.
    if (c == '\'' || c == '"') {
      const size_t close = pattern.find(c, i + 1);
      const size_t stop = close == std::string::npos ? pattern.size() : close;
      out += pattern.substr(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    // Each run of one letter is one field: "yyy" still gives two digits, and "mmmm" gives the
    // month once. "m" is always the month and "n" the minutes. Other letters, uppercase included,
    // are copied unchanged.
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case 'y':
        if (run >= 4)
          put("%04d", p.year);
        else
          put("%02d", p.year % 100);
        break;
      case 'm':
        put(run >= 2 ? "%02d" : "%d", p.month);
        break;
      case 'd':
        put(run >= 2 ? "%02d" : "%d", p.day);
        break;
      case 'h':
        put(run >= 2 ? "%02d" : "%d", p.hour);
        break;
      case 'n':
        put(run >= 2 ? "%02d" : "%d", p.minute);
        break;
      case 's':
        put(run >= 2 ? "%02d" : "%d", p.second);
        break;
      case 'z':
        put(run >= 3 ? "%03d" : "%d", p.millisecond);
        break;
      default:
        out.append(run, c);
    }
    i += run;
  }
  return out;
}

}  // namespace lkp
