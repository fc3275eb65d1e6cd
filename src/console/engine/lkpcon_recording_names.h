#pragma once
// Names of recording files: "LKP" + local time "yyyymmddhhnnsszzz" + ".jfw" while written and
// ".jfs" once closed.

#include <functional>
#include <string>

#include "platform/date_time.h"

namespace lkp {

inline constexpr char kOpenRecordingExtension[] = ".jfw";
inline constexpr char kClosedRecordingExtension[] = ".jfs";

// Offers `take` the name for `time` in `folder` with `extension`, then that of each next
// millisecond, until it takes one (true: created or renamed to without replacing anything), and
// returns that name. A recording never replaces another; what `take` raises passes through.
std::string TakeRecordingName(const std::string& folder, TDateTime time,
                              const std::string& extension,
                              const std::function<bool(const std::string& name)>& take);

}  // namespace lkp
