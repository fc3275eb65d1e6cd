/*
 * Polls until terminated, posting tick_message_ to window_ whenever more than kTickIntervalMs has
 * passed since the previous post.
 */
#include "console/vs_du_schedulerthread.h"

#include "platform/clock.h"

namespace lkp {

void TSchedulerThread::Execute() {
  int64_t last_tick_ms = MonotonicMs();
  do {
    const int64_t now_ms = MonotonicMs();
    if (now_ms > last_tick_ms + kTickIntervalMs) {
      PostMessage(window_, tick_message_);
      last_tick_ms = now_ms;
    }
  } while (!SleepUnlessTerminated(kPollIntervalMs));
}

}  // namespace lkp
