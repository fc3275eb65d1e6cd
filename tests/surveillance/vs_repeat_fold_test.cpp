#include "surveillance/vs_repeat_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lkp {
namespace {

// Step by step on a clock of the test's own: the failure at once, its repeats once the 10 s since
// the last told line are over, with their count (one alone as it stands), and another failure
// first telling the repeats still untold.
TEST(RepeatFold, ARepeatedFailureIsToldOnceEveryTenSecondsWithItsCount) {
  struct Step {
    int64_t at_ms;
    const char* failure;
    std::vector<std::string> told;
  };
  const Step steps[] = {
      {0, "A", {"A"}},     {1, "A", {}},
      {9999, "A", {}},     {10000, "A", {"A (3 times)"}},
      {19999, "A", {}},    {20000, "B", {"A", "B"}},
      {20001, "A", {"A"}}, {30001, "A", {"A"}},
      {30002, "A", {}},    {30003, "A", {}},
  };
  TRepeatFold fold;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at_ms);
    std::vector<std::string> told;
    for (const TRepeatFold::Line& line : fold.Failed(step.failure, 1, step.at_ms)) {
      EXPECT_EQ(line.level, 1);
      told.push_back(line.text);
    }
    EXPECT_EQ(told, step.told);
  }
  EXPECT_EQ(fold.TakeUntold(), (TRepeatFold::Line{"A (2 times)", 1}));
  EXPECT_EQ(fold.TakeUntold(), std::nullopt);
  EXPECT_EQ(fold.Failed("A", 1, 30004).size(), 1u) << "told at once again after the untold";
}

}  // namespace
}  // namespace lkp
