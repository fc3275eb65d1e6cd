/*
 * Turns each power status reading into a decision. On battery, three cases each add a notice:
 * losing mains, a changed percent at or below 20, and a drop to 5 or below, which also stops an
 * active engine. On mains, the first reading after another state logs the return and may ask for a
 * restart. TPowerMemory carries what was last seen between calls, so each notice comes once per
 * change.
 */
#include "console/engine/lkpcon_power_rule.h"

namespace lkp {
namespace {

enum : int {
  stLogLowBattery = 63,
  stLogPowerDisconnected = 64,
  stLogPowerConnected = 65,
  stLogPowerCriticalBatteryStopped = 66,
  stLogPowerMotionResumed = 67,
};

enum : int {
  kMailPowerConnected = 1,
  kMailPowerDisconnected = 2,
  kMailLowBattery = 3,
};

void OnBattery(TPowerMemory& memory, uint8_t percent, bool engine_active, bool recording_open,
               TPowerDecision& decision) {
  if (memory.last_ac_line != 0) {
    decision.notices.push_back({stLogPowerDisconnected, "", 0, kMailPowerDisconnected});
    memory.last_ac_line = 0;
  }
  // The low-battery line needs a new percent: readings of 19 then 19 log once, 19 then 18 log
  // twice.
  if (percent != memory.last_battery_percent) {
    if (percent <= kLowBatteryPercent) {
      decision.notices.push_back(
          {stLogLowBattery, " (" + std::to_string(percent) + " %)", 7, kMailLowBattery});
    }
    memory.last_battery_percent = percent;
  }
  // battery_stop keeps later critical readings from stopping again until mains returns and clears
  // it.
  if (engine_active && !memory.battery_stop && percent <= kCriticalBatteryPercent) {
    memory.battery_stop = true;
    memory.was_recording = recording_open;
    decision.stop_engine = true;
    decision.notices.push_back({stLogPowerCriticalBatteryStopped, "", 1, kMailPowerDisconnected});
  }
}

void OnMains(TPowerMemory& memory, bool engine_active, TPowerDecision& decision) {
  if (memory.last_ac_line == 1) return;
  decision.notices.push_back({stLogPowerConnected, "", 0, kMailPowerConnected});
  memory.last_ac_line = 1;
  // Setting 100 makes the first battery reading after mains always count as a changed percent.
  memory.last_battery_percent = 100;
  if (memory.battery_stop && !engine_active) {
    decision.restart_engine = true;
    decision.reopen_recording = memory.was_recording;
    decision.restart_notice = {stLogPowerMotionResumed, "", 1, kMailPowerConnected};
  }
  // Once mains power is back, a battery stop is over even when the user restarted by hand;
  // otherwise the next critical battery would no longer stop monitoring.
  memory.battery_stop = false;
  memory.was_recording = false;
}

}  // namespace

TPowerDecision DecidePower(TPowerMemory& memory, const TSystemPowerStatus& status,
                           bool engine_active, bool recording_open) {
  TPowerDecision decision;
  // Any other ACLineStatus leaves the memory untouched and yields an empty decision.
  if (status.ACLineStatus == 0) {
    OnBattery(memory, status.BatteryLifePercent, engine_active, recording_open, decision);
  } else if (status.ACLineStatus == 1) {
    OnMains(memory, engine_active, decision);
  }
  return decision;
}

}  // namespace lkp
