/*
 * An event under one mutex: Set and Reset change the flag, Wait and TryWait take it through
 * TakeSignalLocked, which clears it for auto-reset events, and Set runs the OnSet callbacks under
 * the lock while their tokens live.
 */
#include "platform/waitable_event.h"

#include <chrono>

namespace lkp {

TEvent::TEvent(bool manual_reset, bool initially_set)
    : manual_reset_(manual_reset), signalled_(initially_set) {}

void TEvent::Set() {
  std::lock_guard lock(mutex_);
  signalled_ = true;
  changed_.notify_all();
  for (auto& wake : wakes_) wake();
}

void TEvent::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool TEvent::TakeSignalLocked() {
  if (!signalled_) return false;
  if (!manual_reset_) signalled_ = false;
  return true;
}

bool TEvent::Wait(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  if (timeout_ms == kInfinite) {
    changed_.wait(lock, [this] { return signalled_; });
  } else {
    // steady_clock is the monotonic clock; a wall-clock step never stretches this wait.
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return signalled_; });
  }
  // Only the first waiter to relock an auto-reset event finds the flag and clears it; the others'
  // predicates fail and they wait on.
  return TakeSignalLocked();
}

bool TEvent::TryWait() {
  std::lock_guard lock(mutex_);
  return TakeSignalLocked();
}

TEvent::WakeToken TEvent::OnSet(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  return WakeToken(*this, wakes_.insert(wakes_.end(), std::move(wake)));
}

TEvent::WakeToken::~WakeToken() {
  if (!event_) return;
  std::lock_guard lock(event_->mutex_);
  event_->wakes_.erase(entry_);
}

}  // namespace lkp
