// Which frames a recording takes by their time stamps.
#include <gtest/gtest.h>

#include <optional>

#include "console/engine/lkpcon_frame_processor.h"

namespace lkp {
namespace {

// A clock set back (a time sync) is recorded from its first picture on: only the last recorded
// stamp again is a repeat.
TEST(RecordedFrameTimes, EveryTimeButARepeatOfTheLastRecordedOne) {
  constexpr int64_t kLastMs = 63'908'042'400'000;
  const struct {
    std::optional<int64_t> last_ms;
    int64_t time_ms;
    bool recorded;
  } cases[] = {
      {std::nullopt, kLastMs, true},  // the recording's first frame
      {kLastMs, kLastMs + 1, true},
      {kLastMs, kLastMs, false},  // a repeat: a stalled server's burst, a still server
      {kLastMs, kLastMs - 1, true},
      {kLastMs, kLastMs - 30'000, true},  // a time sync
      {kLastMs, kLastMs - 60'000, true},
      {kLastMs, kLastMs - 3'600'000, true},  // summer time's end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNewFrameTime(c.last_ms, c.time_ms), c.recorded)
        << c.last_ms.value_or(-1) << " then " << c.time_ms;
  }
}

}  // namespace
}  // namespace lkp
