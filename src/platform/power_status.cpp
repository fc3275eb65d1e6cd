/*
 * Reads the kernel's power-supply folder, which has one subfolder per supply, and folds mains
 * adapters and system batteries into an AC state and an average charge percent. The watcher keeps
 * the last reading and reads again on a Qt timer it owns. It calls back only when the folded
 * status differs from the last one. The timer is created in the constructor, so it fires on the
 * event loop of the creating thread.
 */
#include "platform/power_status.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace lkp {
namespace {

std::optional<std::string> ReadAttribute(const std::filesystem::path& supply, const char* name) {
  std::ifstream file(supply / name);
  std::string value;
  if (!file || !std::getline(file, value)) return std::nullopt;
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  return value;
}

std::optional<long> ReadNumber(const std::filesystem::path& supply, const char* name) {
  const std::optional<std::string> text = ReadAttribute(supply, name);
  if (!text) return std::nullopt;
  try {
    // stol raises invalid_argument or out_of_range for text such as "abc", and both become
    // nullopt.
    return std::stol(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<long> BatteryPercent(const std::filesystem::path& supply) {
  // capacity comes first; otherwise a ratio is used, e.g. energy_now 30000000 and energy_full
  // 40000000 give 75.
  if (std::optional<long> capacity = ReadNumber(supply, "capacity")) return capacity;
  for (const auto& [now, full] :
       {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
    const std::optional<long> have = ReadNumber(supply, now);
    const std::optional<long> most = ReadNumber(supply, full);
    // A full value of zero or less is skipped, so the division never divides by zero.
    if (have && most && *most > 0) return *have * 100 / *most;
  }
  return std::nullopt;
}

bool IsExternalSupply(const std::string& type) {
  return type == "Mains" || type.starts_with("USB");
}

}  // namespace

TSystemPowerStatus ReadPowerStatus(const std::string& folder) {
  bool any_supply = false;
  bool supply_online = false;
  bool any_battery = false;
  bool discharging = false;
  bool battery_state_known = false;
  long percent_sum = 0;
  int percent_count = 0;

  std::error_code error;
  // The error_code form leaves a missing folder with no entries instead of throwing, which gives
  // the no-battery result.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::filesystem::path& supply = entry.path();
    const std::string type = ReadAttribute(supply, "type").value_or("");
    if (IsExternalSupply(type)) {
      any_supply = true;
      supply_online = supply_online || ReadNumber(supply, "online").value_or(0) == 1;
    } else if (type == "Battery") {
      // Batteries of devices (scope "Device") do not count.
      if (ReadAttribute(supply, "scope").value_or("") == "Device") continue;
      // A supply without a "present" file counts as present.
      if (ReadNumber(supply, "present").value_or(1) == 0) continue;
      any_battery = true;
      if (const std::optional<std::string> status = ReadAttribute(supply, "status")) {
        battery_state_known = battery_state_known || *status != "Unknown";
        discharging = discharging || *status == "Discharging";
      }
      if (const std::optional<long> percent = BatteryPercent(supply)) {
        // Each value is clamped before averaging: 40 and 100 give 70.
        percent_sum += std::clamp(*percent, 0L, 100L);
        ++percent_count;
      }
    }
  }

  TSystemPowerStatus status;
  // An online supply wins. An offline supply or a discharging battery means offline. With neither,
  // no battery means online, and a battery with a known status means online. A battery reporting
  // only "Unknown" leaves 255.
  if (supply_online) {
    status.ACLineStatus = 1;
  } else if (any_supply || discharging) {
    status.ACLineStatus = 0;
  } else if (!any_battery || battery_state_known) {
    status.ACLineStatus = 1;
  }
  if (percent_count > 0)
    status.BatteryLifePercent = static_cast<uint8_t>(percent_sum / percent_count);
  return status;
}

TPowerStatusWatcher::TPowerStatusWatcher(TOnChange on_change, std::chrono::milliseconds interval,
                                         std::string folder)
    : on_change_(std::move(on_change)),
      folder_(std::move(folder)),
      current_(ReadPowerStatus(folder_)),
      timer_(std::make_unique<QTimer>()) {
  // timer_ is declared last, so it is destroyed first, and Check cannot run after on_change_ or
  // current_ are gone.
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Check(); });
  timer_->start(interval);
}

// Defined here, where QTimer is complete, as the destruction of unique_ptr<QTimer> requires.
TPowerStatusWatcher::~TPowerStatusWatcher() = default;

void TPowerStatusWatcher::Check() {
  const TSystemPowerStatus status = ReadPowerStatus(folder_);
  // An unchanged reading calls nothing.
  if (status == current_) return;
  current_ = status;
  on_change_(current_);
}

}  // namespace lkp
