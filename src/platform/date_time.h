#pragma once
// The framework's date-time value: days since 30 December 1899, the fraction is the time of day.
// Local time throughout; "now" comes from the injectable clock (platform/clock.h).

#include <cstdint>
#include <ctime>
#include <string>

namespace lkp {

using TDateTime = double;

constexpr int64_t kMsPerDay = 86'400'000;

struct TDateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Raise EConvertError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// Rounds to the nearest millisecond first, so 23:59:59.9996 is the next day's midnight. Raises
// EConvertError "Invalid date" outside the years 1 to 9999.
TDateTimeParts DecodeDateTime(TDateTime value);
// The same range check alone: raises EConvertError "Invalid date" for a value outside the years
// 1 to 9999 or not finite.
void RequireDateInRange(TDateTime value);

// 1 = Sunday .. 7 = Saturday, as the framework counts.
int DayOfWeek(TDateTime value);

TDateTime UnixToDateTime(std::time_t seconds, int millisecond = 0);  // to local time
std::time_t DateTimeToUnix(TDateTime value);                         // from local time

// Patterns: d dd m mm yy yyyy h hh n nn s ss z zzz; text in '...' or "..." and any other
// character are copied. "dd.mm.yy hh:nn:ss" -> "05.03.26 07:09:02".
// Raises as DecodeDateTime.
std::string FormatDateTime(const std::string& pattern, TDateTime value);

}  // namespace lkp
