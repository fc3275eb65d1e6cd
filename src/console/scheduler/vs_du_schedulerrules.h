#pragma once
// When a scheduler task is due and when it runs next. Every instant is local wall-clock time, so
// a task set for 08:00 runs at 08:00 on the clock whatever the daylight-saving offset.
//
// A one-time task is due once its start time has come. A weekly task is due on a selected
// weekday once the time of day is past its start's time of day, unless it already ran that day;
// a day the console did not run is not caught up.

#include <cstdint>

#include "console/scheduler/vs_du_schedulerevent.h"

namespace lkp {

// The next run of a weekly task without a weekday: 13 October 2173, which sorts last.
inline constexpr TDateTime kNeverRuns = 99999.0;

// Monday 0 .. Sunday 6; bit n of the weekday set stands for index n.
int WeekdayIndex(TDateTime value);

bool IsOneTimeDue(const TMibEvent& event, TDateTime instant);
bool IsWeeklyDue(const TMibEvent& event, TDateTime instant);

// The millisecond time stamp of the task's next run seen from `reference`: a one-time task's
// start; for a weekly task today's time when today is selected and it has not run today (which
// may lie before `reference`: the task is still due), else the first selected day after today.
int64_t NextRunTime(const TMibEvent& event, TDateTime reference);
// -1, 0 or 1 by ascending NextRunTime.
int CompareByNextRun(const TMibEvent& a, const TMibEvent& b, TDateTime reference);

// Moves the start of a repeating task forward by whole steps of `hours` (0 or less counts as 1)
// to the first start of its series that is later than `now`. A start already later stays.
void AdvanceStart(TMibEvent& event, int32_t hours, TDateTime now);

}  // namespace lkp
