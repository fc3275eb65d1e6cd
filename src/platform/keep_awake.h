#pragma once
// Keeping the computer from sleeping, with the execution-state flags the programs were designed
// for: sleep is held off while the last continuous state asks for the system, the display or
// away mode.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace lkp {

inline constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001;
inline constexpr uint32_t ES_DISPLAY_REQUIRED = 0x00000002;
inline constexpr uint32_t ES_AWAYMODE_REQUIRED = 0x00000040;
inline constexpr uint32_t ES_CONTINUOUS = 0x80000000;

// The system service that can hold off sleep.
class TSleepInhibitor {
 public:
  virtual ~TSleepInhibitor() = default;
  // Whether inhibitors can be had at all; asked once.
  virtual bool Available() = 0;
  // True when sleep is now held off.
  virtual bool Hold() = 0;
  virtual void Release() = 0;
};

class TKeepAwake {
 public:
  explicit TKeepAwake(std::unique_ptr<TSleepInhibitor> inhibitor);

  // Returns the previous state: ES_CONTINUOUS before the first continuous request, so that the
  // first call is a probe; 0 when no inhibitor can be had, and then nothing happens. Flags
  // without ES_CONTINUOUS change nothing lasting. A failure to hold is retried at the next call.
  uint32_t Set(uint32_t flags);

 private:
  std::mutex mutex_;
  std::unique_ptr<TSleepInhibitor> inhibitor_;
  std::optional<bool> available_;
  uint32_t state_ = ES_CONTINUOUS;
  bool held_ = false;
};

// The process's keep-awake state, on the system's login manager (see logind_sleep_inhibitor.h).
uint32_t SetKeepAwake(uint32_t flags);

}  // namespace lkp
