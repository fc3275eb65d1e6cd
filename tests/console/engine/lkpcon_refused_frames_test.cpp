#include "console/engine/lkpcon_refused_frames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lkp {
namespace {

// A disk that keeps refusing frames: the first refusal is told at once, then at most one line
// every 10 s while refusals go on, and the rest when a frame is written again; every refused
// frame is counted in exactly one line, under the latest reason.
TEST(RefusedFrames, RepeatsFoldIntoALineEveryTenSecondsAndNoFrameGoesUncounted) {
  struct Step {
    const char* what;  // "refused <reason>" at `at_ms`, or "written"
    int64_t at_ms;
    std::optional<TRefusedFramesLine> told;
  };
  const Step steps[] = {
      {"written", 0, std::nullopt},
      {"refused full", 1000, TRefusedFramesLine{"full", 1}},
      {"refused full", 1200, std::nullopt},
      {"refused full", 10999, std::nullopt},
      {"refused failing", 11000, TRefusedFramesLine{"failing", 3}},
      {"refused full", 11200, std::nullopt},
      {"written", 11400, TRefusedFramesLine{"full", 1}},
      {"written", 11600, std::nullopt},
      // A new run of refusals is told at once, however soon.
      {"refused full", 11800, TRefusedFramesLine{"full", 1}},
      {"refused full", 50000, TRefusedFramesLine{"full", 1}},
      {"written", 50200, std::nullopt},
  };
  TRefusedFrames refused;
  for (const Step& step : steps) {
    const std::string what = step.what;
    SCOPED_TRACE(what + " at " + std::to_string(step.at_ms));
    const std::optional<TRefusedFramesLine> told =
        what == "written" ? refused.Ended() : refused.Refused(what.substr(8), step.at_ms);
    ASSERT_EQ(told.has_value(), step.told.has_value());
    if (!told) continue;
    EXPECT_EQ(told->reason, step.told->reason);
    EXPECT_EQ(told->lost, step.told->lost);
  }
}

}  // namespace
}  // namespace lkp
