#include "console/engine/lkpcon_recording_names.h"

#include <filesystem>
#include <system_error>

#include "base/tools.h"

namespace lkp {

std::string FreeRecordingName(const std::string& folder, TDateTime time,
                              const std::string& extension) {
  for (int64_t ms = DateTimeToMilliseconds(time);; ++ms) {
    const std::filesystem::path name =
        std::filesystem::path(folder) /
        ("LKP" + FormatDateTime("yyyymmddhhnnsszzz", MillisecondsToDateTime(ms)) + extension);
    std::error_code error;
    if (!std::filesystem::exists(name, error)) return name.string();
  }
}

}  // namespace lkp
