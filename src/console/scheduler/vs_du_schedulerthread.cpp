#include "console/scheduler/vs_du_schedulerthread.h"

namespace lkp {

TSchedulerThread::TSchedulerThread(HWND window, uint32_t tick_message)
    : window_(window), tick_message_(tick_message), last_tick_ms_(MonotonicMs()) {}

void TSchedulerThread::Execute() {
  do {
    const int64_t now_ms = MonotonicMs();
    if (now_ms > last_tick_ms_ + kTickIntervalMs) {
      PostMessage(window_, tick_message_);
      last_tick_ms_ = now_ms;
    }
  } while (!SleepUnlessTerminated(kPollIntervalMs));
}

}  // namespace lkp
