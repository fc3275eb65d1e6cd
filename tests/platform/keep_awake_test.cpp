/*
 * Drives TKeepAwake with a fake inhibitor that logs holds and releases. Set returns the previous
 * execution state. ES_CONTINUOUS with more bits takes one inhibitor, while bare ES_CONTINUOUS
 * releases it. With no inhibitor available, every call returns 0.
 */
#include "platform/keep_awake.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/logind_sleep_inhibitor.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

struct InhibitorLog {
  bool available = true;
  bool can_hold = true;
  int holds = 0;
  int releases = 0;
  bool held = false;
};

class FakeInhibitor : public TSleepInhibitor {
 public:
  explicit FakeInhibitor(InhibitorLog& log) : log_(log) {}
  bool Available() override { return log_.available; }
  bool Hold() override {
    ++log_.holds;
    // Records whether the hold succeeded, so a test can make it fail.
    return log_.held = log_.can_hold;
  }
  void Release() override {
    ++log_.releases;
    log_.held = false;
  }

 private:
  InhibitorLog& log_;
};

// The state reported while an inhibitor is held, whatever extra bits the holding request carried.
constexpr uint32_t kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;

TEST(KeepAwakeTest, ProbeSetAndClearReturnThePreviousState) {
  InhibitorLog log;
  TKeepAwake keep_awake(std::make_unique<FakeInhibitor>(log));
  const uint32_t probe = keep_awake.Set(ES_CONTINUOUS);
  EXPECT_EQ(probe, ES_CONTINUOUS);
  EXPECT_FALSE(log.held);

  EXPECT_EQ(keep_awake.Set(probe | 0x41), ES_CONTINUOUS);
  EXPECT_TRUE(log.held);
  EXPECT_EQ(keep_awake.Set(kAwake), kAwake);  // asked again: still one inhibitor
  EXPECT_EQ(log.holds, 1);
  // Without ES_CONTINUOUS the request is not kept, so the inhibitor stays held and the state stays
  // kAwake.
  EXPECT_EQ(keep_awake.Set(ES_SYSTEM_REQUIRED), kAwake);  // a one-off request changes nothing
  EXPECT_TRUE(log.held);

  EXPECT_EQ(keep_awake.Set(ES_CONTINUOUS), kAwake);
  EXPECT_FALSE(log.held);
  EXPECT_EQ(log.releases, 1);
  EXPECT_EQ(keep_awake.Set(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
  EXPECT_TRUE(log.held);
}

// A hold that failed is not remembered as held, so the next Set calls Hold again, making two holds
// in all.
TEST(KeepAwakeTest, AHoldThatFailedIsTriedAgain) {
  InhibitorLog log;
  log.can_hold = false;
  TKeepAwake keep_awake(std::make_unique<FakeInhibitor>(log));
  keep_awake.Set(kAwake);
  EXPECT_FALSE(log.held);
  log.can_hold = true;
  keep_awake.Set(kAwake);
  EXPECT_TRUE(log.held);
  EXPECT_EQ(log.holds, 2);
}

TEST(KeepAwakeTest, WithoutInhibitorsEveryCallReturnsZeroAndDoesNothing) {
  InhibitorLog log;
  log.available = false;
  TKeepAwake keep_awake(std::make_unique<FakeInhibitor>(log));
  EXPECT_EQ(keep_awake.Set(ES_CONTINUOUS), 0u);
  EXPECT_EQ(keep_awake.Set(kAwake), 0u);
  EXPECT_EQ(log.holds, 0);
}

TEST(KeepAwakeTest, WithoutASystemBusTheLoginManagerIsNotAvailable) {
  test::TempDir dir;
  // A bus address naming a socket that does not exist in a fresh directory leaves the real logind
  // inhibitor unavailable.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.File("no-bus")).c_str(), 1);
  TKeepAwake keep_awake(std::make_unique<TLogindSleepInhibitor>());
  EXPECT_EQ(keep_awake.Set(ES_CONTINUOUS), 0u);
  EXPECT_EQ(keep_awake.Set(kAwake), 0u);
}

}  // namespace
}  // namespace lkp
