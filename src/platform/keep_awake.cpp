/*
 * Keeps one continuous execution state and holds the sleep inhibitor while that state asks for the
 * system, the display or away mode. It releases the inhibitor once a later continuous state asks
 * for none. Availability is asked on the first call only, under the mutex.
 */
#include "platform/keep_awake.h"

#include "platform/logind_sleep_inhibitor.h"

namespace lkp {
namespace {

constexpr uint32_t kAwakeFlags = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED;

}  // namespace

TKeepAwake::TKeepAwake(std::unique_ptr<TSleepInhibitor> inhibitor)
    : inhibitor_(std::move(inhibitor)) {}

uint32_t TKeepAwake::Set(uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (!available_) available_ = inhibitor_->Available();
  if (!*available_) return 0;
  const uint32_t previous = state_;
  // Flags without ES_CONTINUOUS are not stored, so only the stored state decides.
  if ((flags & ES_CONTINUOUS) != 0) state_ = flags;
  const bool wanted = (state_ & kAwakeFlags) != 0;
  if (wanted && !held_) {
    // A failed Hold leaves held_ false, so the next call tries again.
    held_ = inhibitor_->Hold();
  } else if (!wanted && held_) {
    inhibitor_->Release();
    held_ = false;
  }
  return previous;
}

uint32_t SetKeepAwake(uint32_t flags) {
  static TKeepAwake keep_awake(std::make_unique<TLogindSleepInhibitor>());
  return keep_awake.Set(flags);
}

}  // namespace lkp
