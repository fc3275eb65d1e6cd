/*
 * Builds a recording's file name from a time, stepping one millisecond at a time until the
 * caller's callback claims a name.
 */
#include "console/engine/lkpcon_recording_names.h"

#include <filesystem>

#include "base/tools.h"

namespace lkp {

std::string TakeRecordingName(const std::string& folder, TDateTime time,
                              const std::string& extension,
                              const std::function<bool(const std::string& name)>& take) {
  // The loop has no bound: it ends only when take returns true or raises.
  for (int64_t ms = DateTimeToMilliseconds(time);; ++ms) {
    const std::string name =
        (std::filesystem::path(folder) /
         ("LKP" + FormatDateTime("yyyymmddhhnnsszzz", MillisecondsToDateTime(ms)) + extension))
            .string();
    if (take(name)) return name;
  }
}

}  // namespace lkp
