#include "console/engine/lkpcon_status_mail_rate.h"

#include <gtest/gtest.h>

namespace lkp {
namespace {

// 3 mails a minute: the first event opens the minute, the first one after it opens the next.
TEST(StatusMailRate, AtMostTheCountInEachPeriod) {
  struct Step {
    int64_t at_ms;
    bool admitted;
  };
  const Step steps[] = {
      {1000, true},  {1001, true},  {30000, true},  {60999, false}, {61000, true},
      {61001, true}, {61002, true}, {61003, false}, {200000, true},
  };
  TStatusMailRate rate;
  for (const Step& step : steps)
    EXPECT_EQ(rate.Admit(step.at_ms, 3, 60000), step.admitted) << step.at_ms;
}

TEST(StatusMailRate, AMonotonicClockStartingAtZeroStillOpensAPeriod) {
  TStatusMailRate rate;
  EXPECT_TRUE(rate.Admit(0, 1, 1000));
  EXPECT_FALSE(rate.Admit(999, 1, 1000));
  EXPECT_TRUE(rate.Admit(1000, 1, 1000));
}

}  // namespace
}  // namespace lkp
