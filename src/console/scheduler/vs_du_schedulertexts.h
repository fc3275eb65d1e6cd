#pragma once
// What the scheduler windows write about a task: the time column of the task list, the next run
// and the information text, in the language of the texts handed in.

#include <array>
#include <string>

#include "console/scheduler/vs_du_schedulerevent.h"

namespace lkp {

struct TSchedulerTexts {
  std::array<std::string, 7> weekdays;        // Monday first
  std::array<std::string, 7> short_weekdays;  // "Po", "Út", ... / "Mo", "Tu", ...
  std::string not_executed;
  std::string last_execution_time;
  std::string hour1;  // after 1
  std::string hour2;  // after 2 to 4
  std::string hours;  // otherwise
  std::string replan;
  std::string planned;
  std::string running;
};

// A one-time task's start "dd.mm.yy   hh:nn:ss"; a weekly task's short day names, time
// "Po,St-08:00:00".
std::string TaskTimeText(const TMibEvent& event, const TSchedulerTexts& texts);
// The task's next run seen from `reference`, "dd.mm.yy   hh:nn:ss".
std::string NextRunText(const TMibEvent& event, TDateTime reference);
// The text of the task information box.
std::string TaskInformationText(const TMibEvent& event, const std::string& action_name,
                                const TSchedulerTexts& texts);
// The task editor's word after the repeat hours; Czech in every language, empty for 0.
std::string RepeatUnitWord(int hours);

}  // namespace lkp
