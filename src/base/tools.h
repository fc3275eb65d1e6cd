#pragma once
// Plain routines shared by every program: paths, fields, hex text, scrambling, versions, time
// stamps.

#include <cstdint>

#include "platform/date_time.h"

namespace lkp {

// The system's millisecond time stamp of a local date-time: days since 1 January of year 1
// (that day counting as 1) times 86,400,000 plus milliseconds since midnight.
int64_t DateTimeToMilliseconds(TDateTime value);

}  // namespace lkp
