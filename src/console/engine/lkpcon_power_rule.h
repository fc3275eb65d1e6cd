#pragma once
// How the console answers a change of the power supply: log lines and status mails for mains
// and battery changes, a stop of monitoring on a critical battery, and its restart when mains
// power returns. The rule only decides; the main window carries the decision out.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/power_status.h"

namespace lkp {

// What the rule remembers between changes.
struct TPowerMemory {
  uint8_t last_ac_line = kPowerUnknown;
  uint8_t last_battery_percent = 0;
  bool battery_stop = false;
  bool was_recording = false;
};

// A log line (main-window text `text`, then `suffix`) that also goes out as a status mail.
struct TPowerNotice {
  int text = 0;
  std::string suffix;
  int log_kind = 0;
  int mail_code = 0;
  bool operator==(const TPowerNotice&) const = default;
};

struct TPowerDecision {
  // Logged and mailed in this order.
  std::vector<TPowerNotice> notices;
  // Stop monitoring without a reconnect.
  bool stop_engine = false;
  // Start monitoring again, recording too when `reopen_recording`; `restart_notice` follows a
  // successful restart.
  bool restart_engine = false;
  bool reopen_recording = false;
  TPowerNotice restart_notice;
};

inline constexpr int kLowBatteryPercent = 20;
inline constexpr int kCriticalBatteryPercent = 5;

TPowerDecision DecidePower(TPowerMemory& memory, const TSystemPowerStatus& status,
                           bool engine_active, bool recording_open);

}  // namespace lkp
