// The answers to power-supply changes, step by step through a discharge and the return of mains
// power.
#include "console/engine/lkpcon_power_rule.h"

#include <gtest/gtest.h>

namespace lkp {
namespace {

// These are the AC line values fed to DecidePower; kPowerUnknown is a third value.
constexpr uint8_t kOffline = 0, kOnline = 1;

// A step holds the power reading, the engine and recording state, and the decision expected from
// it. The action flags are false unless a step sets them.
struct Step {
  uint8_t ac_line;
  uint8_t percent;
  bool engine_active;
  bool recording;
  std::vector<TPowerNotice> notices;
  bool stop_engine = false;
  bool restart_engine = false;
  bool reopen_recording = false;
};

// One TPowerMemory runs through all the steps, so each decision depends on the steps before it.
// The restart notice is checked only for steps that restart the engine.
void RunSteps(TPowerMemory& memory, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    const TPowerDecision decision =
        DecidePower(memory, {step.ac_line, step.percent}, step.engine_active, step.recording);
    EXPECT_EQ(decision.notices, step.notices);
    EXPECT_EQ(decision.stop_engine, step.stop_engine);
    EXPECT_EQ(decision.restart_engine, step.restart_engine);
    EXPECT_EQ(decision.reopen_recording, step.reopen_recording);
    if (step.restart_engine) {
      EXPECT_EQ(decision.restart_notice, (TPowerNotice{67, "", 1, 1}));
    }
  }
}

const TPowerNotice kDisconnected{64, "", 0, 2};
const TPowerNotice kConnected{65, "", 0, 1};
const TPowerNotice kCriticalStop{66, "", 1, 2};
// The low-battery notice carries the percentage in its text, for example " (20 %)".
TPowerNotice LowBattery(int percent) {
  return {63, " (" + std::to_string(percent) + " %)", 7, 3};
}

// Going offline is reported once. A low-battery notice comes at 20 % and below, but only when the
// percentage changes. At 5 % with the engine active, the engine is stopped once. When mains power
// returns, the engine restarts and the recording reopens, because one was running at the stop.
TEST(PowerRule, ADischargeStopsMonitoringOnceAndMainsPowerRestartsItWithTheRecording) {
  TPowerMemory memory;
  memory.last_ac_line = kOnline;
  RunSteps(memory, {
                       {kOffline, 21, true, true, {kDisconnected}},
                       {kOffline, 21, true, true, {}},
                       {kOffline, 20, true, true, {LowBattery(20)}},
                       {kOffline, 5, true, true, {LowBattery(5), kCriticalStop}, true},
                       // The stop is under way or done: no second one.
                       {kOffline, 5, true, false, {}},
                       {kOffline, 4, false, false, {LowBattery(4)}},
                       {kPowerUnknown, 4, false, false, {}},
                       {kOnline, 255, false, false, {kConnected}, false, true, true},
                       {kOnline, 255, true, false, {}},
                   });
}

// A critical level with the engine already stopped gives no stop. A stop made while nothing was
// recording restarts without reopening a recording.
TEST(PowerRule, AStopWithoutARecordingRestartsWithoutOneAndAStoppedEngineIsLeftAlone) {
  TPowerMemory memory;
  memory.last_ac_line = kOnline;
  RunSteps(memory,
           {
               {kOffline, 3, false, false, {kDisconnected, LowBattery(3)}},
               {kOnline, 255, false, false, {kConnected}},
               {kOffline, 2, true, false, {kDisconnected, LowBattery(2), kCriticalStop}, true},
               {kOnline, 255, false, false, {kConnected}, false, true, false},
           });
}

// The user restarted the engine by hand before mains power returned, so mains power gives only the
// connected notice. It still clears the stop from memory, so the next critical level stops the
// engine again.
TEST(PowerRule, MainsPowerEndsABatteryStopAlsoWhenMonitoringWasRestartedByHand) {
  TPowerMemory memory;
  memory.last_ac_line = kOffline;
  memory.last_battery_percent = 6;
  RunSteps(memory,
           {
               {kOffline, 5, true, false, {LowBattery(5), kCriticalStop}, true},
               {kOnline, 255, true, false, {kConnected}},
               // The next critical battery stops monitoring again.
               {kOffline, 5, true, false, {kDisconnected, LowBattery(5), kCriticalStop}, true},
           });
}

}  // namespace
}  // namespace lkp
