#include "base/tools.h"

#include <cmath>

namespace lkp {

int64_t DateTimeToMilliseconds(TDateTime value) {
  // Ties to even, and the day split follows the rounded count.
  const auto n = static_cast<int64_t>(std::nearbyint(value * static_cast<double>(kMsPerDay)));
  const int64_t day = (n >= 0 ? n / kMsPerDay : -((-n + kMsPerDay - 1) / kMsPerDay)) + 693'594;
  const int64_t ms = n - (day - 693'594) * kMsPerDay;
  return day * kMsPerDay + ms;
}

}  // namespace lkp
