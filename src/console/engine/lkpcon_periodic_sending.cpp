/*
 * Wraps a message handle whose WM_TIMER calls the tick callback only while sending is on. Start
 * and Stop switch that flag and arm or kill the handle's single timer.
 */
#include "console/engine/lkpcon_periodic_sending.h"

namespace lkp {

TPeriodicSending::TPeriodicSending(std::function<void()> on_tick) : on_tick_(std::move(on_tick)) {
  handle_ = AllocateHWnd([this](TMessage& message) -> LRESULT {
    if (message.message == WM_TIMER && message.wparam == kTimerId && on_ && on_tick_) on_tick_();
    return 0;
  });
}

TPeriodicSending::~TPeriodicSending() {
  DeallocateHWnd(handle_);
}

void TPeriodicSending::Start(bool engine_active, int interval_ms) {
  if (on_ || !engine_active || interval_ms < 0) return;
  on_ = true;
  // A zero interval turns sending on with no timer, so only motion sends and TimerIntervalMs stays
  // 0.
  if (interval_ms > 0) {
    SetTimer(handle_, kTimerId, static_cast<uint32_t>(interval_ms));
    timer_interval_ms_ = interval_ms;
  }
}

void TPeriodicSending::Stop() {
  if (!on_) return;
  on_ = false;
  KillTimer(handle_, kTimerId);
  timer_interval_ms_ = 0;
}

}  // namespace lkp
