#include "console/scheduler/vs_du_schedulerthread.h"

#include <algorithm>

namespace lkp {

TSchedulerThread::TSchedulerThread(HWND window, uint32_t tick_message)
    : window_(window), tick_message_(tick_message), last_tick_ms_(MonotonicMs()) {}

void TSchedulerThread::Execute() {
  for (;;) {
    const int64_t now_ms = MonotonicMs();
    if (now_ms > last_tick_ms_ + kTickIntervalMs) {
      PostMessage(window_, tick_message_);
      last_tick_ms_ = now_ms;
    }
    // Asleep until the tick is due, rather than waking ten times a second to look; a test's
    // clock that jumps is seen within a second.
    const int64_t due_in_ms =
        std::clamp<int64_t>(last_tick_ms_ + kTickIntervalMs + 1 - now_ms, 1, kTickIntervalMs);
    if (SleepUnlessTerminated(static_cast<uint32_t>(due_in_ms))) return;
  }
}

}  // namespace lkp
