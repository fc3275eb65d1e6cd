#pragma once
// A clock that moves only when a test says so; installed for its lifetime.

#include <atomic>

#include "platform/clock.h"

namespace lkp::test {

class FakeClock : public Clock {
 public:
  explicit FakeClock(TDateTime now = EncodeDate(2026, 1, 15) + EncodeTime(12, 0, 0, 0));

  TDateTime Now() const override { return now_.load(); }
  int64_t MonotonicMs() const override { return monotonic_ms_.load(); }

  // Moves both clocks forward.
  void Advance(int64_t ms);
  // Steps only the wall clock, as a user or time service would.
  void SetNow(TDateTime now) { now_.store(now); }

 private:
  std::atomic<TDateTime> now_;
  std::atomic<int64_t> monotonic_ms_{1'000'000};
  ScopedClock installed_{*this};
};

}  // namespace lkp::test
