#pragma once
// The rule that erases closed recordings once they are older than a number of days: what an
// auto-erase request does, and the erase itself. The main window owns the daily trigger, the
// wait notice around the erase and the question window (lkpcon_fm_autoerase).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/date_time.h"
#include "platform/file_entries.h"

namespace lkp {

enum class TAutoEraseAction { kNothing, kEraseNow, kAsk };

// Nothing while the rule is off (days < 1) or the record viewer is visible, so that a recording
// open there is never deleted under it; otherwise erase at once, or after the question.
TAutoEraseAction AutoEraseAction(int days, bool ask, bool viewer_visible);

// Calendar days from the local date of `write_time` to the local date of `today`; negative for a
// time after today.
int RecordingAgeDays(TDateTime write_time, TDateTime today);

// Raises EOSError when the file cannot be deleted.
using TDeleteFileProc = std::function<void(const std::string& path)>;
using TEraseLogProc = std::function<void(const std::string& text, uint8_t kind)>;
// Failed deletes go to the console's log as warnings.
constexpr uint8_t kEraseFailureLogKind = 1;

// Deletes, in listing order, every closed recording of `folder` (ListRecordings) whose age
// (RecordingAgeDays against today's date from platform/clock.h) is above `days`. A file that
// cannot be deleted is logged with its path and the system's text, and the others are still
// deleted. Does nothing when days < 1. Returns how many were deleted.
int EraseOldRecordings(const std::string& folder, int days, const TEraseLogProc& log,
                       const TDeleteFileProc& delete_file = DeleteFile);

}  // namespace lkp
