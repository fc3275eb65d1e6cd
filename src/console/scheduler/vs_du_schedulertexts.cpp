/*
 * Builds the scheduler's display strings from a task record and a set of translated texts, using
 * the rules' next-run stamp and the platform's date formatting. Weekly and one-time tasks get
 * different layouts.
 */
#include "console/scheduler/vs_du_schedulertexts.h"

#include "base/tools.h"
#include "console/scheduler/vs_du_schedulerrules.h"
#include "platform/locale_format.h"

namespace lkp {

namespace {

std::string JoinedDays(uint8_t weekdays, const std::array<std::string, 7>& names,
                       const std::string& separator) {
  std::string joined;
  for (int day = 0; day < 7; ++day) {
    // Bit n takes names[n], Monday first. An empty set gives an empty string, and the separator
    // goes only between names.
    if (((weekdays >> day) & 1) == 0) continue;
    if (!joined.empty()) joined += separator;
    joined += names[day];
  }
  return joined;
}

std::string StateText(const TMibEvent& event, const TSchedulerTexts& texts) {
  switch (event.state) {
    case 0:
      return texts.planned;
    case 1:
      return texts.running;
    default:
      // States other than 0 and 1 have no text.
      return {};
  }
}

std::string LastRunText(const TMibEvent& event, const TSchedulerTexts& texts) {
  if (event.executed == 0) return texts.not_executed;
  return texts.last_execution_time + " " + FormatShortDateTime(event.last_run);
}

}  // namespace

std::string TaskTimeText(const TMibEvent& event, const TSchedulerTexts& texts) {
  if (!event.IsWeekly()) return FormatDateTime("dd.mm.yy   hh:nn:ss", event.start_time);
  return JoinedDays(event.weekdays, texts.short_weekdays, ",") + "-" +
         FormatDateTime("hh:nn:ss", event.start_time);
}

std::string NextRunText(const TMibEvent& event, TDateTime reference) {
  // A weekly task's next run today may show a time that has already passed.
  return FormatDateTime("dd.mm.yy   hh:nn:ss",
                        MillisecondsToDateTime(NextRunTime(event, reference)));
}

std::string TaskInformationText(const TMibEvent& event, const std::string& action_name,
                                const TSchedulerTexts& texts) {
  const std::string state = StateText(event, texts);
  if (event.IsWeekly()) {
    // The weekly text ends with a separator after the last-run part.
    return JoinedDays(event.weekdays, texts.weekdays, ", ") + " " +
           FormatDateTime("hh:nn:ss", event.start_time) + " - " + action_name + ", " + state +
           ", " + LastRunText(event, texts) + ", ";
  }
  const std::string start = FormatDateTime("dd.mm.yy hh:nn:ss", event.start_time);
  // Without repeat hours there is no last-run part. With them, an empty field comes before it,
  // followed by the replan text.
  if (event.repeat_hours <= 0) return start + " - " + action_name + ", " + state;
  const int32_t hours = event.repeat_hours;
  // Example: 3 hours takes hour2, and 5 takes hours.
  const std::string& unit = hours == 1 ? texts.hour1 : hours <= 4 ? texts.hour2 : texts.hours;
  return start + " - " + action_name + ", " + state + ", , " + LastRunText(event, texts) + ", " +
         texts.replan + " : " + std::to_string(hours) + " " + unit;
}

std::string RepeatUnitWord(int hours) {
  if (hours <= 0) return {};
  if (hours == 1) return "hodinu";
  if (hours <= 4) return "hodiny";
  return "hodin";
}

}  // namespace lkp
