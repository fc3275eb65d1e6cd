/*
 * Admits events into a counted window that restarts with the first event after it expires.
 */
#include "console/engine/lkpcon_status_mail_rate.h"

namespace lkp {

bool TStatusMailRate::Admit(int64_t now_ms, int max_count, int64_t period_ms) {
  // With max 2 and period 60000, events at 0, 10 and 20 give yes, yes, no; one at 60000 starts
  // over.
  if (!window_start_ms_ || now_ms >= *window_start_ms_ + period_ms) {
    window_start_ms_ = now_ms;
    count_ = 0;
  }
  ++count_;
  return count_ <= max_count;
}

}  // namespace lkp
