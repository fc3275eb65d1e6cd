/*
 * Checks the pure scheduling rules on fixed dates. These are weekday numbering, which dates a task
 * may hold, when one-time and weekly tasks are due, the next run used to order the list, how a
 * repeating start is advanced, and that the record's byte form keeps bytes no field covers. Each
 * rule is tested with a table of named cases run in one loop, with the case name streamed into any
 * failure. Cases around the 2026 clock changes pin how skipped and doubled wall-clock hours are
 * handled.
 */
#include "console/scheduler/vs_du_schedulerrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/tools.h"
#include "console/scheduler/scheduler_fixture.h"

namespace lkp {
namespace {

using test::At;
using test::kMo;
using test::kSu;
using test::kWe;
using test::OneTime;
using test::Weekly;

// 2 March 2026 is a Monday; the clocks go forward on 29 March and back on 25 October 2026.
const TDateTime k0800 = EncodeTime(8, 0, 0, 0);
// 02:30 falls in the hour skipped on 29 March and in the hour repeated on 25 October.
const TDateTime k0230 = EncodeTime(2, 30, 0, 0);

TEST(SchedulerRules, WeekdayIndexCountsFromMonday) {
  EXPECT_EQ(WeekdayIndex(At(2026, 3, 2, 23, 59)), 0);
  EXPECT_EQ(WeekdayIndex(At(2026, 3, 4)), 2);
  EXPECT_EQ(WeekdayIndex(At(2026, 3, 7)), 5);
  EXPECT_EQ(WeekdayIndex(At(2026, 3, 8, 12)), 6);
  // Day zero of TDateTime, 30 December 1899, is a Saturday, so it gets index 5; 1 January of year
  // 1 is a Monday.
  EXPECT_EQ(WeekdayIndex(At(1899, 12, 30)), 5);
  EXPECT_EQ(WeekdayIndex(At(1, 1, 1)), 0);
}

TEST(SchedulerRules, TaskDatesAreFiniteDatesOfYearsOneTo9999) {
  EXPECT_TRUE(IsTaskDate(At(1, 1, 1)));
  EXPECT_TRUE(IsTaskDate(At(9999, 12, 31, 23, 59, 59)));
  EXPECT_TRUE(IsTaskDate(0));
  // Non-finite values and values outside years 1 to 9999 are all rejected.
  for (TDateTime bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300,
        1e300, 2'958'466.0, -693'594.0}) {
    EXPECT_FALSE(IsTaskDate(bad)) << bad;
  }
}

// One row of the due table: the task, the instant checked, and whether either due rule should
// fire.
struct DueCase {
  const char* name;
  TMibEvent event;
  TDateTime instant;
  bool due;
};

TEST(SchedulerRules, DueRules) {
  // Its last run, Sunday noon, lies before any selected day this week.
  const TMibEvent mo_we = Weekly(kMo | kWe, k0800, At(2026, 3, 1, 12));
  // A last run one second past Monday 08:00 marks Monday's run as done.
  const TMibEvent ran_monday = Weekly(kMo | kWe, k0800, At(2026, 3, 2, 8, 0, 1));
  // A weekly task is due only strictly after its time (08:00:01 is due, 08:00:00 is not), while a
  // one-time task is due at its start exactly. A mask of only 0x80 is never due.
  const DueCase cases[] = {
      {"one-time at its start", OneTime(At(2026, 3, 2, 8)), At(2026, 3, 2, 8), true},
      {"one-time before its start", OneTime(At(2026, 3, 2, 8)), At(2026, 3, 2, 7, 59, 59), false},
      {"one-time long past", OneTime(At(2026, 2, 20, 8)), At(2026, 3, 2, 8), true},
      {"selected day past its time", mo_we, At(2026, 3, 2, 8, 0, 1), true},
      {"selected day at its time exactly", mo_we, At(2026, 3, 2, 8), false},
      {"selected day before its time", mo_we, At(2026, 3, 2, 7, 59, 59), false},
      {"selected day late in the evening", mo_we, At(2026, 3, 2, 23, 59, 59), true},
      {"already ran today", ran_monday, At(2026, 3, 2, 12), false},
      {"day not selected", mo_we, At(2026, 3, 3, 9), false},
      {"next selected day", ran_monday, At(2026, 3, 4, 8, 0, 1), true},
      {"Monday only, one week on", Weekly(kMo, k0800, At(2026, 3, 2, 8, 0, 1)),
       At(2026, 3, 9, 8, 0, 1), true},
      {"midnight task a second after midnight", Weekly(kMo, 0, At(2026, 3, 1, 12)),
       At(2026, 3, 2, 0, 0, 1), true},
      {"spring change: past a time the clock skipped", Weekly(kSu, k0230, At(2026, 3, 22, 3)),
       At(2026, 3, 29, 3), true},
      {"autumn change: the hour again", Weekly(kSu, k0230, At(2026, 10, 25, 2, 30, 1)),
       At(2026, 10, 25, 2, 30, 1), false},
      {"no weekday bit that counts", Weekly(0x80, k0800, At(2026, 3, 1)), At(2026, 3, 2, 9), false},
  };
  for (const DueCase& c : cases) {
    const bool due = IsOneTimeDue(c.event, c.instant) || IsWeeklyDue(c.event, c.instant);
    EXPECT_EQ(due, c.due) << c.name;
    // No case may be due under both rules at once, so a task is never sent twice for one instant.
    EXPECT_FALSE(IsOneTimeDue(c.event, c.instant) && IsWeeklyDue(c.event, c.instant)) << c.name;
  }
}

// The expected next run is compared in whole milliseconds, so the quarter second in the first case
// must survive.
struct NextRunCase {
  const char* name;
  TMibEvent event;
  TDateTime reference;
  TDateTime next_run;
};

TEST(SchedulerRules, NextRunTime) {
  const TMibEvent mo_we = Weekly(kMo | kWe, k0800, At(2026, 3, 1, 12));
  const TMibEvent ran_monday = Weekly(kMo | kWe, k0800, At(2026, 3, 2, 8, 0, 1));
  // An overdue weekly run gives today's past time, not the following one, so overdue tasks sort
  // ahead. After a run in the first 02:30 of 25 October, the repeated hour does not bring it back,
  // and the next run is a week on.
  const NextRunCase cases[] = {
      {"one-time: its start, also when past", OneTime(At(2026, 3, 2, 8, 0, 0, 250)), At(2026, 3, 5),
       At(2026, 3, 2, 8, 0, 0, 250)},
      {"today, time ahead", mo_we, At(2026, 3, 2, 6), At(2026, 3, 2, 8)},
      {"today, time passed and not run: still due", mo_we, At(2026, 3, 2, 13), At(2026, 3, 2, 8)},
      {"ran today: next selected day", ran_monday, At(2026, 3, 2, 13), At(2026, 3, 4, 8)},
      {"day not selected", mo_we, At(2026, 3, 3, 9), At(2026, 3, 4, 8)},
      {"Wednesday done: Monday next week", Weekly(kMo | kWe, k0800, At(2026, 3, 4, 8, 0, 1)),
       At(2026, 3, 4, 9), At(2026, 3, 9, 8)},
      {"single day that ran today: a week on", Weekly(kMo, k0800, At(2026, 3, 2, 8, 0, 1)),
       At(2026, 3, 2, 9), At(2026, 3, 9, 8)},
      {"Sunday to Monday", Weekly(kMo, k0800, At(2026, 3, 2, 8, 0, 1)), At(2026, 3, 8, 23),
       At(2026, 3, 9, 8)},
      {"midnight task that ran: tomorrow midnight", Weekly(0x7F, 0, At(2026, 3, 2, 0, 0, 1)),
       At(2026, 3, 2, 10), At(2026, 3, 3)},
      {"midnight task not run yet: today", Weekly(0x7F, 0, At(2026, 3, 1, 0, 0, 1)),
       At(2026, 3, 2, 10), At(2026, 3, 2)},
      {"across a year's end", Weekly(kMo, k0800, At(2026, 12, 28, 9)), At(2026, 12, 31, 9),
       At(2027, 1, 4, 8)},
      {"spring change: a time the clock skips", Weekly(kSu, k0230, At(2026, 3, 22, 3)),
       At(2026, 3, 29, 1), At(2026, 3, 29, 2, 30)},
      {"autumn change: ran in the first of the two hours",
       Weekly(kSu, k0230, At(2026, 10, 25, 2, 30, 1)), At(2026, 10, 25, 2, 10),
       At(2026, 11, 1, 2, 30)},
      {"no weekday bit that counts", Weekly(0x80, k0800, At(2026, 3, 1)), At(2026, 3, 2),
       kNeverRuns},
  };
  for (const NextRunCase& c : cases) {
    // NextRunTime returns milliseconds, so the expected TDateTime is converted with
    // DateTimeToMilliseconds before comparing.
    EXPECT_EQ(NextRunTime(c.event, c.reference), DateTimeToMilliseconds(c.next_run)) << c.name;
  }
}

TEST(SchedulerRules, CompareByNextRun) {
  const TDateTime reference = At(2026, 3, 2, 13);
  const TMibEvent overdue_weekly = Weekly(kMo, k0800, At(2026, 3, 1, 12));
  const TMibEvent later_one_time = OneTime(At(2026, 3, 2, 9));
  // Returns -1, 0 or 1. The weekly task that missed 08:00 today sorts before a one-time task at
  // 09:00, and ties with one at 08:00.
  EXPECT_EQ(CompareByNextRun(overdue_weekly, later_one_time, reference), -1);
  EXPECT_EQ(CompareByNextRun(later_one_time, overdue_weekly, reference), 1);
  EXPECT_EQ(CompareByNextRun(OneTime(At(2026, 3, 2, 8)), overdue_weekly, reference), 0);
}

struct AdvanceCase {
  const char* name;
  TDateTime start;
  int32_t hours;
  TDateTime now;
  TDateTime advanced;
};

TEST(SchedulerRules, AdvanceStartGoesToTheFirstStartAfterNow) {
  // The start moves in whole repeat steps to the first start strictly after now. From 08:00 every
  // 2 hours at 13:30, the starts are 10:00, 12:00 and 14:00, so the result is 14:00. A start still
  // ahead is kept, 0 hours steps as 1, and steps are counted in wall-clock hours across the clock
  // changes.
  const AdvanceCase cases[] = {
      {"every 2 h from 08:00, at 13:30", At(2026, 3, 2, 8), 2, At(2026, 3, 2, 13, 30),
       At(2026, 3, 2, 14)},
      {"every 3 h from 23:00, at 23:00:01", At(2026, 3, 2, 23), 3, At(2026, 3, 2, 23, 0, 1),
       At(2026, 3, 3, 2)},
      {"on a start of the series: the next one", At(2026, 3, 2, 8), 2, At(2026, 3, 2, 10),
       At(2026, 3, 2, 12)},
      {"start still ahead stays", At(2026, 3, 2, 10), 2, At(2026, 3, 2, 9), At(2026, 3, 2, 10)},
      {"0 hours counts as 1", At(2026, 3, 2, 8), 0, At(2026, 3, 2, 8, 30), At(2026, 3, 2, 9)},
      {"across a month's end", At(2026, 3, 31, 22), 5, At(2026, 3, 31, 23), At(2026, 4, 1, 3)},
      {"years behind", At(2000, 1, 1), 1, At(2026, 3, 2, 12, 0, 0, 500), At(2026, 3, 2, 13)},
      {"spring change: wall-clock hours", At(2026, 3, 29, 1), 1, At(2026, 3, 29, 3, 0, 0, 500),
       At(2026, 3, 29, 4)},
      {"autumn change: wall-clock hours", At(2026, 10, 25, 1), 1, At(2026, 10, 25, 2, 0, 0, 500),
       At(2026, 10, 25, 3)},
  };
  for (const AdvanceCase& c : cases) {
    TMibEvent event = OneTime(c.start, 1, c.hours);
    AdvanceStart(event, c.hours, c.now);
    EXPECT_EQ(DateTimeToMilliseconds(event.start_time), DateTimeToMilliseconds(c.advanced))
        << c.name;
  }
}

TEST(SchedulerRecord, KeepsTheBytesNoFieldCovers) {
  TMibEvent::TBytes bytes;
  // Every byte gets a distinct value, 0xC0 plus its index, so a round trip through FromBytes and
  // ToBytes must reproduce the input exactly.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xC0 + i);
  TMibEvent event = TMibEvent::FromBytes(bytes.data());
  EXPECT_EQ(event.ToBytes(), bytes);

  event.action_id = -2;
  event.weekdays = 0x41;
  event.repeat_hours = 0x01020304;
  event.executed = 1;
  const TMibEvent::TBytes changed = event.ToBytes();
  // These offsets lie in none of the fields just set and must keep their original bytes.
  for (int offset : {13, 14, 15, 16, 18, 19, 20, 34, 40, 48})
    EXPECT_EQ(changed[offset], bytes[offset]) << offset;
  // Multibyte fields are little-endian. Action -2 spans bytes 8 to 11, from 0xFE to 0xFF, and
  // repeat_hours 0x01020304 spans bytes 21 to 24, low byte first.
  EXPECT_EQ(changed[8], 0xFE);
  EXPECT_EQ(changed[11], 0xFF);
  EXPECT_EQ(changed[17], 0x41);
  EXPECT_EQ(changed[21], 0x04);
  EXPECT_EQ(changed[24], 0x01);
  EXPECT_EQ(changed[33], 1);
}

}  // namespace
}  // namespace lkp
