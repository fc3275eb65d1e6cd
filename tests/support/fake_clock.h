#pragma once
// A clock that moves only when a test says so; installed for its lifetime.

#include <atomic>
#include <chrono>
#include <thread>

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

// Counts the readings of the monotonic clock, so a test knows that a wait has begun.
class CountingClock : public FakeClock {
 public:
  int64_t MonotonicMs() const override {
    ++readings_;
    return FakeClock::MonotonicMs();
  }
  // Waits (10 s at most) until the clock has been read `count` more times.
  void AwaitReadings(int count) const {
    const int target = readings_ + count;
    for (int i = 0; i < 10000 && readings_ < target; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  mutable std::atomic<int> readings_ = 0;
};

// The machine's clocks with the wall clock stepped as a test says (a time service setting it
// back, say) while the monotonic clock runs on; installed for its lifetime.
class SteppedClock : public Clock {
 public:
  TDateTime Now() const override {
    return RealClock().Now() +
           static_cast<double>(step_ms_.load()) / static_cast<double>(kMsPerDay);
  }
  int64_t MonotonicMs() const override { return RealClock().MonotonicMs(); }
  void StepWallClock(int64_t ms) { step_ms_ += ms; }

 private:
  std::atomic<int64_t> step_ms_{0};
  ScopedClock installed_{*this};
};

}  // namespace lkp::test
