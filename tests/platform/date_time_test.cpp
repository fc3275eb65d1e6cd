/*
 * Checks the date and time helpers. It covers encoding parts to a TDateTime and back across
 * calendar edges, the refusal of impossible dates and times, format patterns, weekdays and the
 * Unix round trip.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace lkp {
namespace {

TEST(DateTime, EncodeDecodeRoundTripsAcrossCalendarEdges) {
  const TDateTimeParts cases[] = {
      {1899, 12, 30, 0, 0, 0, 0}, {1900, 3, 1, 12, 30, 15, 500}, {2000, 2, 29, 23, 59, 59, 999},
      {2026, 12, 31, 6, 7, 8, 9}, {1, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 23, 59, 59, 0},
  };
  for (const auto& c : cases) {
    const TDateTimeParts back = DecodeDateTime(EncodeDateTime(c));
    EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second,
                       back.millisecond),
              std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond))
        << c.year << "-" << c.month << "-" << c.day;
  }
  // 2023 has no 29 February and hour 24 is out of range, so both calls throw EConvertError.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, FormatPatternsOfTheSystem) {
  const TDateTime t = EncodeDateTime({2026, 3, 5, 7, 9, 2, 45});
  EXPECT_EQ(FormatDateTime("dd.mm.yy hh:nn:ss", t), "05.03.26 07:09:02");
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss:zzz", t), "05.03.2026 07:09:02:045");
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnsszzz", t), "20260305070902045");
  EXPECT_EQ(FormatDateTime("dd.mm.yy hh.nn.ss", t), "05.03.26 07.09.02");
  // Single letters drop the leading zero, and quoted text is copied as it stands.
  EXPECT_EQ(FormatDateTime("d.m. 'at' h", t), "5.3. at 7");
}

TEST(DateTime, DayOfWeekAndUnixRoundTrip) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
  // Both dates are Saturdays, so DayOfWeek counts Sunday as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
  const std::time_t when = 1'781'234'567;
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(when)), when);
}

}  // namespace
}  // namespace lkp
