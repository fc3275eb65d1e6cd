#pragma once
// One channel of the console's periodic sending (e-mail or FTP): whether it is on, and the timer
// that sends the live picture at the configured interval. An interval of 0 sends on motion
// only, so no timer runs; a negative interval means the channel is not configured. The timer
// runs on the creating thread, which must dispatch messages.

#include <cstdint>
#include <functional>

#include "platform/messages.h"

namespace lkp {

class TPeriodicSending {
 public:
  explicit TPeriodicSending(std::function<void()> on_tick);
  ~TPeriodicSending();
  TPeriodicSending(const TPeriodicSending&) = delete;
  TPeriodicSending& operator=(const TPeriodicSending&) = delete;

  // Turns sending on when it is off, the engine is active and the interval is not negative.
  void Start(bool engine_active, int interval_ms);
  void Stop();
  bool IsOn() const { return on_; }
  // The running timer's interval, 0 when none runs.
  int TimerIntervalMs() const { return timer_interval_ms_; }

 private:
  static constexpr uintptr_t kTimerId = 1;

  std::function<void()> on_tick_;
  HWND handle_ = 0;
  bool on_ = false;
  int timer_interval_ms_ = 0;
};

}  // namespace lkp
