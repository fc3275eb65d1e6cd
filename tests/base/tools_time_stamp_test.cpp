/*
 * Pins the conversion between TDateTime values and integer millisecond stamps. It covers fixed
 * anchor values, rounding to the nearest millisecond, round trips, and the range of years 1 to
 * 9999. Outside that range both directions raise EConvertError instead of yielding a value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/tools.h"
#include "platform/clock.h"
#include "platform/exceptions.h"

namespace lkp {
namespace {

TEST(TimeStamp, Anchors) {
  // The first day of year 1 maps to exactly one day of milliseconds, so stamp 0 lies one day
  // before it.
  EXPECT_EQ(DateTimeToMilliseconds(EncodeDate(1, 1, 1)), 86'400'000);
  EXPECT_EQ(DateTimeToMilliseconds(EncodeDate(1899, 12, 30)), 59'926'521'600'000);
  // Half a millisecond before midnight belongs to the next day.
  const TDateTime almost_midnight = EncodeDate(2026, 1, 1) - 0.4 / kMsPerDay;
  EXPECT_EQ(DateTimeToMilliseconds(almost_midnight),
            DateTimeToMilliseconds(EncodeDate(2026, 1, 1)));
}

TEST(TimeStamp, RoundTrips) {
  const TDateTime times[] = {EncodeDate(1899, 12, 30),
                             EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999),
                             EncodeDate(2026, 3, 5) + EncodeTime(7, 9, 2, 1), EncodeDate(1, 1, 1)};
  for (TDateTime time : times) {
    const int64_t ms = DateTimeToMilliseconds(time);
    EXPECT_EQ(DateTimeToMilliseconds(MillisecondsToDateTime(ms)), ms);
    // Formatting down to milliseconds checks that the decoded value matches the original, not only
    // that the stamp survives.
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnsszzz", MillisecondsToDateTime(ms)),
              FormatDateTime("yyyymmddhhnnsszzz", time));
  }
}

// Time stamps come from files: one that is no date must raise, not decode into nonsense.
TEST(TimeStamp, ThoseOutsideTheYears1To9999RaiseWhenDecoded) {
  const int64_t first_ms = DateTimeToMilliseconds(EncodeDate(1, 1, 1));
  // after_last_ms is the first stamp past the final millisecond of year 9999.
  const int64_t after_last_ms = DateTimeToMilliseconds(EncodeDate(9999, 12, 31)) + kMsPerDay;
  EXPECT_EQ(FormatDateTime("yyyymmdd", MillisecondsToDateTime(first_ms)), "00010101");
  EXPECT_EQ(FormatDateTime("yyyymmdd", MillisecondsToDateTime(after_last_ms - 1)), "99991231");
  // Zero and negative stamps fall before year 1, and 1 << 62 and INT64_MAX fall far after year
  // 9999; all of them must raise and none counts as a stamp.
  for (const int64_t ms : {INT64_MIN, int64_t{-1}, int64_t{0}, first_ms - 1, after_last_ms,
                           int64_t{1} << 62, INT64_MAX}) {
    EXPECT_THROW(FormatDateTime("yyyymmddhhnnsszzz", MillisecondsToDateTime(ms)), EConvertError)
        << ms;
    EXPECT_FALSE(IsDateTimeStamp(ms)) << ms;
  }
  for (const int64_t ms : {first_ms, after_last_ms - 1, DateTimeToMilliseconds(Now())})
    EXPECT_TRUE(IsDateTimeStamp(ms)) << ms;
}

// Values from damaged files or peers: a cast of an out-of-range double to an integer is undefined.
TEST(TimeStamp, DateTimesOutsideTheYears1To9999OrNotFiniteRaiseWhenEncoded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const auto refusal = [](TDateTime value) -> std::string {
    try {
      return "encoded as " + std::to_string(DateTimeToMilliseconds(value));
    } catch (const EConvertError& error) {
      return error.what();
    }
  };
  // Non-finite values, huge magnitudes and values just outside the range all give the same
  // "Invalid date" refusal instead of converting.
  for (const TDateTime value :
       {nan, infinity, -infinity, 1e300, -1e300, 1.07e8, -693594.0, EncodeDate(9999, 12, 31) + 1.0})
    EXPECT_EQ(refusal(value), "Invalid date") << value;
  // The last millisecond of year 9999 still converts, and lands exactly one below after_last_ms.
  EXPECT_EQ(DateTimeToMilliseconds(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999)),
            DateTimeToMilliseconds(EncodeDate(9999, 12, 31)) + kMsPerDay - 1);
}

}  // namespace
}  // namespace lkp
