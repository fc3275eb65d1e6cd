/*
 * Date rules of the scheduler: Split turns an instant into a calendar day number and milliseconds
 * of the day, and TimeStamp packs the two into one millisecond count. The due tests, the next-run
 * order and AdvanceStart compare these counts or day numbers, never raw date values.
 */
#include "console/scheduler/vs_du_schedulerrules.h"

namespace lkp {

namespace {

constexpr int64_t kDaysBefore18991230 = 693'594;  // the time stamp's day number of day 0
constexpr int64_t kMsPerHour = 3'600'000;

// A date-time as its day (days since 30 December 1899) and milliseconds since midnight, the way
// the calendar reads it also before 1899.
struct TDayAndTime {
  int64_t day = 0;
  int64_t ms = 0;
};

// Re-encoding the calendar date gives the day number also for values before day 0, whose fraction
// is counted the other way.
TDayAndTime Split(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return {static_cast<int64_t>(EncodeDate(p.year, p.month, p.day)),
          ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond};
}

int64_t TimeStamp(int64_t day, int64_t ms) {
  return (day + kDaysBefore18991230) * kMsPerDay + ms;
}

TDateTime FromTimeStamp(int64_t stamp) {
  const int64_t day = stamp / kMsPerDay - kDaysBefore18991230;
  const double time = static_cast<double>(stamp % kMsPerDay) / kMsPerDay;
  // For a day before 0 the time of day is subtracted: day -1 at 06:00 gives -1.25.
  return day >= 0 ? day + time : day - time;
}

bool Selected(const TMibEvent& event, int64_t day) {
  // Day 0 was a Saturday.
  const int index = static_cast<int>(((day + 5) % 7 + 7) % 7);
  return (event.weekdays >> index) & 1;
}

}  // namespace

int WeekdayIndex(TDateTime value) {
  return (DayOfWeek(value) + 5) % 7;
}

bool IsOneTimeDue(const TMibEvent& event, TDateTime instant) {
  return !event.IsWeekly() && event.start_time <= instant;
}

bool IsWeeklyDue(const TMibEvent& event, TDateTime instant) {
  if (!event.IsWeekly()) return false;
  const TDayAndTime now = Split(instant);
  // The time of day must be strictly past the start's: at exactly 08:00:00.000 a task set for
  // 08:00 is not yet due.
  return Selected(event, now.day) && Split(event.last_run).day != now.day &&
         now.ms > Split(event.start_time).ms;
}

int64_t NextRunTime(const TMibEvent& event, TDateTime reference) {
  if (!event.IsWeekly()) {
    const TDayAndTime start = Split(event.start_time);
    return TimeStamp(start.day, start.ms);
  }
  const int64_t today = Split(reference).day;
  const int64_t time_of_day = Split(event.start_time).ms;
  if (Selected(event, today) && Split(event.last_run).day != today)
    return TimeStamp(today, time_of_day);
  // k reaches 7, so a task whose only day is today and which already ran today comes next week.
  for (int k = 1; k <= 7; ++k) {
    if (Selected(event, today + k)) return TimeStamp(today + k, time_of_day);
  }
  return TimeStamp(static_cast<int64_t>(kNeverRuns), 0);
}

int CompareByNextRun(const TMibEvent& a, const TMibEvent& b, TDateTime reference) {
  const int64_t next_a = NextRunTime(a, reference);
  const int64_t next_b = NextRunTime(b, reference);
  return next_a < next_b ? -1 : next_a > next_b ? 1 : 0;
}

void AdvanceStart(TMibEvent& event, int32_t hours, TDateTime now) {
  const TDayAndTime start_parts = Split(event.start_time);
  const TDayAndTime now_parts = Split(now);
  const int64_t start = TimeStamp(start_parts.day, start_parts.ms);
  const int64_t until = TimeStamp(now_parts.day, now_parts.ms);
  if (start > until) return;
  // Whole steps at once: a start years back must not take millions of rounds.
  const int64_t step = (hours > 0 ? hours : 1) * kMsPerHour;
  // Example: start 08:00, hours 6, now 19:30 the same day. 11.5 h / 6 h gives 1, plus 1 makes 2
  // steps, so the start becomes 20:00. A start equal to now moves one whole step.
  event.start_time = FromTimeStamp(start + ((until - start) / step + 1) * step);
}

}  // namespace lkp
