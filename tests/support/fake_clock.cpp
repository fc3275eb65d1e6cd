/*
 * Advance adds `ms` to the monotonic count and ms / kMsPerDay days to the wall clock.
 */
#include "support/fake_clock.h"

namespace lkp::test {

FakeClock::FakeClock(TDateTime now) : now_(now) {}

void FakeClock::Advance(int64_t ms) {
  monotonic_ms_ += ms;
  now_.store(now_.load() + static_cast<double>(ms) / static_cast<double>(kMsPerDay));
}

}  // namespace lkp::test
