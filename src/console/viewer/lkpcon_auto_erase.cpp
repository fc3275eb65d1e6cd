/*
 * Decides whether a due auto-erase request does nothing, asks first or erases at once, and deletes
 * the closed recordings whose age in whole calendar days is above the limit.
 */
#include "console/viewer/lkpcon_auto_erase.h"

#include <cmath>

#include "base/file_tools.h"
#include "console/engine/lkpcon_recordings.h"
#include "platform/clock.h"
#include "platform/exceptions.h"

namespace lkp {

TAutoEraseAction AutoEraseAction(int days, bool ask, bool viewer_visible) {
  if (days < 1 || viewer_visible) return TAutoEraseAction::kNothing;
  return ask ? TAutoEraseAction::kAsk : TAutoEraseAction::kEraseNow;
}

int RecordingAgeDays(TDateTime write_time, TDateTime today) {
  // Flooring both values drops the time of day. For example, written at 10.9 with today at 12.1
  // gives 12 − 10 = 2.
  return static_cast<int>(std::floor(today) - std::floor(write_time));
}

int EraseOldRecordings(const std::string& folder, int days, const TEraseLogProc& log,
                       const TDeleteFileProc& delete_file) {
  if (days < 1) return 0;
  // Read once, so every file is measured against the same date even if the erase runs past
  // midnight.
  const TDateTime today = Now();
  int deleted = 0;
  for (const TRecordingFile& recording : ListRecordings(folder, TRecordingLinks::kPassOver)) {
    // The test is strictly above. With days = 7, a recording 7 days old stays and one 8 days old
    // goes.
    if (RecordingAgeDays(recording.write_time, today) <= days) continue;
    const std::string path = JoinPath(folder, recording.name);
    try {
      delete_file(path);
      ++deleted;
    } catch (const EOSError& error) {
      // Only EOSError is caught here, so the loop goes on with the next file.
      if (log) log(path + ": " + SysErrorMessage(error.ErrorCode()), kEraseFailureLogKind);
    }
  }
  return deleted;
}

}  // namespace lkp
