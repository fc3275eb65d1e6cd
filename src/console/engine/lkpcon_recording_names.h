#pragma once
// Names of recording files: "LKP" + local time "yyyymmddhhnnsszzz" + ".jfw" while written and
// ".jfs" once closed.

#include <string>

#include "platform/date_time.h"

namespace lkp {

inline constexpr char kOpenRecordingExtension[] = ".jfw";
inline constexpr char kClosedRecordingExtension[] = ".jfs";

// The name for `time` in `folder` with `extension`, or of the next millisecond that no file of
// the folder has taken: a recording never replaces another.
std::string FreeRecordingName(const std::string& folder, TDateTime time,
                              const std::string& extension);

}  // namespace lkp
