/*
 * Every time query goes through one atomic clock pointer, which starts at the system clock.
 * ScopedClock swaps another clock in and later puts back the one it found, so Now and MonotonicMs
 * follow whichever clock is installed.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace lkp {

namespace {

class SystemClock : public Clock {
 public:
  TDateTime Now() const override {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // Whole milliseconds are split into seconds and remainder: 12,345 ms gives 12 s and 345 ms.
    return UnixToDateTime(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
  }
  int64_t MonotonicMs() const override {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
  }
};

const SystemClock kSystemClock;
std::atomic<const Clock*> g_clock{&kSystemClock};

}  // namespace

const Clock& CurrentClock() {
  return *g_clock.load(std::memory_order_acquire);
}
const Clock& RealClock() {
  return kSystemClock;
}
TDateTime Now() {
  return CurrentClock().Now();
}
int64_t MonotonicMs() {
  return CurrentClock().MonotonicMs();
}

// exchange returns the clock it replaced, so nested scopes that end in reverse order each restore
// the clock they found.
ScopedClock::ScopedClock(const Clock& clock) : previous_(g_clock.exchange(&clock)) {}
ScopedClock::~ScopedClock() {
  g_clock.store(previous_);
}

}  // namespace lkp
