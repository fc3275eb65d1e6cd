#pragma once
// Mains and battery state from the kernel's power-supply folder, and a watcher that reports
// changes of it on the thread that created it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace lkp {

inline constexpr uint8_t kPowerUnknown = 255;
inline constexpr char kPowerSupplyFolder[] = "/sys/class/power_supply";

struct TSystemPowerStatus {
  uint8_t ACLineStatus = kPowerUnknown;        // 0 offline, 1 online, 255 unknown
  uint8_t BatteryLifePercent = kPowerUnknown;  // 0..100, 255 unknown or no battery
  bool operator==(const TSystemPowerStatus&) const = default;
};

// A machine without a battery reports mains online and the battery unknown. Batteries of
// devices such as mice do not count.
TSystemPowerStatus ReadPowerStatus(const std::string& folder = kPowerSupplyFolder);

class TPowerStatusWatcher {
 public:
  using TOnChange = std::function<void(const TSystemPowerStatus&)>;

  // Reads the status now and then every `interval`; `on_change` runs when it differs from the
  // last one, on the creating thread's event loop.
  TPowerStatusWatcher(TOnChange on_change, std::chrono::milliseconds interval,
                      std::string folder = kPowerSupplyFolder);
  ~TPowerStatusWatcher();
  TPowerStatusWatcher(const TPowerStatusWatcher&) = delete;
  TPowerStatusWatcher& operator=(const TPowerStatusWatcher&) = delete;

  const TSystemPowerStatus& Current() const { return current_; }

 private:
  void Check();

  TOnChange on_change_;
  std::string folder_;
  TSystemPowerStatus current_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace lkp
