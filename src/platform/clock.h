#pragma once
// The one source of time: local "now" for stored and sent times, and a monotonic clock for every
// duration, time-out and deadline. Tests install a fake with ScopedClock.

#include <cstdint>

#include "platform/date_time.h"

namespace lkp {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateTime Now() const = 0;        // local date and time, millisecond resolution
  virtual int64_t MonotonicMs() const = 0;  // never steps; origin is arbitrary
};

const Clock& CurrentClock();
// The machine's own clocks, whatever clock is installed.
const Clock& RealClock();
TDateTime Now();
int64_t MonotonicMs();

// Installs `clock` for its lifetime (tests); the previous clock returns afterwards.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

}  // namespace lkp
