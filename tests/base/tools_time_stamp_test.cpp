#include <gtest/gtest.h>

#include "base/tools.h"

namespace lkp {
namespace {

TEST(TimeStamp, Anchors) {
  EXPECT_EQ(DateTimeToMilliseconds(EncodeDate(1, 1, 1)), 86'400'000);
  EXPECT_EQ(DateTimeToMilliseconds(EncodeDate(1899, 12, 30)), 59'926'521'600'000);
  // Half a millisecond before midnight belongs to the next day.
  const TDateTime almost_midnight = EncodeDate(2026, 1, 1) - 0.4 / kMsPerDay;
  EXPECT_EQ(DateTimeToMilliseconds(almost_midnight),
            DateTimeToMilliseconds(EncodeDate(2026, 1, 1)));
}

}  // namespace
}  // namespace lkp
