#pragma once
// The scheduler's clock: a thread that posts a tick message to the scheduler's window about once
// a second, so the due pass runs on the window's thread. Ticks are measured on the monotonic
// clock: setting the wall clock back (by hand or at the end of summer time) never holds them up.
// The thread touches nothing but the window handle, which may be gone; stop it with StopThread
// (platform/thread.h).

#include <cstdint>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/thread.h"

namespace lkp {

class TSchedulerThread : public TThread {
 public:
  static constexpr int64_t kTickIntervalMs = 1000;

  // The first tick comes a second after the thread is made.
  TSchedulerThread(HWND window, uint32_t tick_message);

 protected:
  void Execute() override;

 private:
  const HWND window_;
  const uint32_t tick_message_;
  int64_t last_tick_ms_;
};

}  // namespace lkp
