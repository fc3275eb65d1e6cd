// The due pass: which tasks run, in what order, and what the file holds when each action goes.
#include <gtest/gtest.h>

#include <map>

#include "console/scheduler/scheduler_fixture.h"
#include "console/scheduler/vs_du_schedulerqueue.h"
#include "platform/exceptions.h"
#include "support/fake_clock.h"

namespace lkp {
namespace {

using test::At;
using test::kMo;
using test::kSu;
using test::OneTime;
using test::Weekly;

const TDateTime k0800 = EncodeTime(8, 0, 0, 0);

class SchedulerPass : public ::testing::Test {
 protected:
  explicit SchedulerPass(TDateTime now = At(2026, 3, 2, 9)) : clock_(now) {
    list_.OnChange = [this] { ++changes_; };
    log_.Attach(list_);
    list_.LoadEvents();
  }

  // The action ids one pass sends.
  std::vector<int32_t> Pass() {
    std::vector<int32_t> sent;
    list_.ProcessDueEvents(
        [&sent](const TMibEventItem& item) { sent.push_back(item.event.action_id); });
    return sent;
  }
  std::vector<int32_t> ActionsInOrder() {
    std::vector<int32_t> actions;
    list_.ForEachEvent(
        [&actions](const TMibEventItem& item) { actions.push_back(item.event.action_id); });
    return actions;
  }
  // What the task file holds, by action id.
  std::map<int32_t, TMibEvent> Stored() const {
    std::map<int32_t, TMibEvent> tasks;
    for (const TMibEvent& task : test::StoredTasks(folder_.FileBytes()))
      tasks[task.action_id] = task;
    return tasks;
  }

  test::FakeClock clock_;
  test::TaskFolder folder_;
  tMibEventList list_{folder_.Path()};
  test::LogLines log_;
  int changes_ = 0;
};

TEST_F(SchedulerPass, DueTasksRunInNextRunOrderEachWrittenBeforeItsAction) {
  list_.AddEvent(OneTime(At(2026, 3, 2, 8, 30), 3, 2));
  list_.AddEvent(OneTime(At(2026, 3, 2, 7), 1));
  list_.AddEvent(Weekly(kMo, k0800, At(2026, 3, 1, 12), 2));
  list_.AddEvent(OneTime(At(2026, 3, 2, 10), 4));
  clock_.Advance(500);
  changes_ = 0;

  std::vector<int32_t> sent;
  list_.ProcessDueEvents([&](const TMibEventItem& item) {
    sent.push_back(item.event.action_id);
    // The action gets the task as it was found due; the file already holds the change.
    const std::map<int32_t, TMibEvent> stored = Stored();
    switch (item.event.action_id) {
      case 1:
        EXPECT_FALSE(stored.contains(1));
        break;
      case 2:
        EXPECT_EQ(item.event.executed, 0);
        EXPECT_EQ(stored.at(2).executed, 1);
        EXPECT_EQ(stored.at(2).last_run, clock_.Now());
        break;
      case 3:
        EXPECT_EQ(item.event.start_time, At(2026, 3, 2, 8, 30));
        EXPECT_EQ(stored.at(3).start_time, At(2026, 3, 2, 10, 30));
        break;
    }
    EXPECT_TRUE(stored.contains(4));
  });
  EXPECT_EQ(sent, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(changes_, 1);  // one sort when the pass ends

  // The repeating task is back with its next start, the weekly one waits for next Monday.
  EXPECT_EQ(ActionsInOrder(), (std::vector<int32_t>{4, 3, 2}));
  EXPECT_TRUE(Pass().empty());
}

TEST_F(SchedulerPass, ActionThatRaisesIsLoggedAndThePassGoesOn) {
  list_.AddEvent(OneTime(At(2026, 3, 2, 7), 1));
  list_.AddEvent(OneTime(At(2026, 3, 2, 8), 2));
  std::vector<int32_t> sent;
  list_.ProcessDueEvents([&sent](const TMibEventItem& item) {
    sent.push_back(item.event.action_id);
    if (item.event.action_id == 1) throw Exception("camera gone");
  });
  EXPECT_EQ(sent, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(log_.lines, (std::vector<std::pair<std::string, uint8_t>>{{"camera gone", 1}}));
  EXPECT_EQ(Stored().size(), 0u);
}

TEST_F(SchedulerPass, PassLeftByAnErrorStillSendsItsTasksEndsSortedAndTheNextOneRuns) {
  list_.AddEvent(OneTime(At(2026, 3, 2, 7), 1));
  list_.AddEvent(OneTime(At(2026, 3, 2, 8), 2));
  list_.AddEvent(OneTime(At(2026, 3, 3, 8), 3));
  changes_ = 0;
  std::vector<int32_t> sent;
  // Their runs are written already: each task is still sent, then the error goes on up.
  EXPECT_THROW(list_.ProcessDueEvents([&sent](const TMibEventItem& item) {
    sent.push_back(item.event.action_id);
    throw 42;
  }),
               int);
  EXPECT_EQ(sent, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(changes_, 1);

  list_.AddEvent(OneTime(At(2026, 3, 2, 12), 4));
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(ActionsInOrder(), (std::vector<int32_t>{4, 3}));
  clock_.SetNow(At(2026, 3, 2, 12, 0, 1));
  EXPECT_EQ(Pass(), (std::vector<int32_t>{4}));
}

TEST_F(SchedulerPass, TickDuringAnActionStartsNoSecondPass) {
  for (int action = 1; action <= 3; ++action)
    list_.AddEvent(OneTime(At(2026, 3, 2, action), action));
  std::vector<int32_t> sent;
  int depth = 0;
  std::function<void(const TMibEventItem&)> send = [&](const TMibEventItem& item) {
    ++depth;
    sent.push_back(item.event.action_id * (depth > 1 ? -1 : 1));
    list_.ProcessDueEvents(send);  // a message loop inside the action handles a tick
    --depth;
  };
  list_.ProcessDueEvents(send);
  EXPECT_EQ(sent, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(SchedulerPass, DueTaskBehindOneThatIsNotRunsAtTheNextPass) {
  // Sorted late on Monday evening, checked after a sleep past midnight.
  clock_.SetNow(At(2026, 3, 2, 22));
  list_.AddEvent(Weekly(kMo, EncodeTime(23, 0, 0, 0), At(2026, 3, 1), 1));
  list_.AddEvent(OneTime(At(2026, 3, 3, 0, 30), 2));
  EXPECT_EQ(ActionsInOrder(), (std::vector<int32_t>{1, 2}));
  clock_.SetNow(At(2026, 3, 3, 0, 31));
  changes_ = 0;
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(ActionsInOrder(), (std::vector<int32_t>{2, 1}));
  clock_.Advance(1000);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{2}));
}

TEST_F(SchedulerPass, MissedStartRunsOnceAndTheSeriesGoesOn) {
  list_.AddEvent(OneTime(At(2026, 2, 27, 8), 5, 2));
  clock_.Advance(500);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{5}));
  EXPECT_EQ(Stored().at(5).start_time, At(2026, 3, 2, 10));
  clock_.Advance(1000);
  EXPECT_TRUE(Pass().empty());
  clock_.SetNow(At(2026, 3, 2, 10, 0, 0, 400));
  EXPECT_EQ(Pass(), (std::vector<int32_t>{5}));
  EXPECT_EQ(Stored().at(5).start_time, At(2026, 3, 2, 12));
}

TEST_F(SchedulerPass, MidnightTaskRunsAndShowsItsTrueNextRun) {
  clock_.SetNow(At(2026, 3, 2));
  list_.AddEvent(Weekly(0x7F, 0, At(2026, 3, 1, 0, 0, 1), 6));
  EXPECT_EQ(NextRunTime(list_.GetEvent(0), list_.ReferenceInstant()),
            NextRunTime(OneTime(At(2026, 3, 2)), 0));
  EXPECT_TRUE(Pass().empty());
  clock_.Advance(1000);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{6}));
  EXPECT_EQ(NextRunTime(list_.GetEvent(0), list_.ReferenceInstant()),
            NextRunTime(OneTime(At(2026, 3, 3)), 0));
}

TEST_F(SchedulerPass, ClockChangesRunEveryTaskOnce) {
  // Spring: the clock jumps from 02:00 to 03:00.
  clock_.SetNow(At(2026, 3, 29, 1, 59, 59));
  list_.AddEvent(Weekly(kSu, EncodeTime(2, 30, 0, 0), At(2026, 3, 22, 3), 1));
  list_.AddEvent(OneTime(At(2026, 3, 29, 2, 15), 2));
  EXPECT_TRUE(Pass().empty());
  clock_.SetNow(At(2026, 3, 29, 3, 0, 0, 500));
  EXPECT_EQ(Pass(), (std::vector<int32_t>{2, 1}));
  clock_.Advance(1000);
  EXPECT_TRUE(Pass().empty());

  // Autumn: from 03:00 the clock goes back to 02:00.
  clock_.SetNow(At(2026, 10, 25, 2, 0, 0, 500));
  list_.AddEvent(OneTime(At(2026, 10, 25, 1), 3, 1));
  EXPECT_EQ(Pass(), (std::vector<int32_t>{3}));
  clock_.SetNow(At(2026, 10, 25, 2, 30, 1));
  EXPECT_EQ(Pass(), (std::vector<int32_t>{1}));
  clock_.SetNow(At(2026, 10, 25, 2, 0, 0, 500));  // the hour again
  EXPECT_TRUE(Pass().empty());
  clock_.SetNow(At(2026, 10, 25, 2, 30, 1));
  EXPECT_TRUE(Pass().empty());
  clock_.SetNow(At(2026, 10, 25, 3, 0, 0, 500));
  EXPECT_EQ(Pass(), (std::vector<int32_t>{3}));
}

// An end request made inside task k's action ends the pass after it: the tasks behind it are
// neither sent nor changed, in the list or in their slots (also where a task sent before them
// or they themselves moved a task), and they run at the next start.
TEST_F(SchedulerPass, AnEndRequestEndsThePassAndTheTasksNotReachedRunAtTheNextStart) {
  constexpr size_t kSlot = tMibEventList::kSlotSize;
  const int32_t placeholder = list_.AddEvent(OneTime(At(2026, 3, 9), 9));
  list_.AddEvent(OneTime(At(2026, 3, 2, 6), 1));
  list_.AddEvent(Weekly(kMo, EncodeTime(6, 30, 0, 0), At(2026, 3, 1, 12), 2));
  list_.AddEvent(OneTime(At(2026, 3, 2, 7), 3, 2));
  list_.AddEvent(OneTime(At(2026, 3, 2, 7, 30), 4));
  list_.AddEvent(Weekly(kMo, k0800, At(2026, 3, 1, 12), 5));
  list_.AddEvent(OneTime(At(2026, 3, 2, 8, 30), 6, 2));
  // A free first slot, which the repeating tasks move into when they are planned again.
  list_.DeleteEvent(placeholder, false);
  const std::string before = folder_.FileBytes();
  ASSERT_EQ(before.size(), 7 * kSlot);
  clock_.Advance(500);

  for (int32_t last_sent = 0; last_sent <= 6; ++last_sent) {
    SCOPED_TRACE(last_sent);
    folder_.Write(before);
    list_.LoadEvents();
    bool end_requested = last_sent == 0;
    std::vector<int32_t> sent;
    list_.ProcessDueEvents(
        [&](const TMibEventItem& item) {
          sent.push_back(item.event.action_id);
          if (item.event.action_id == last_sent) end_requested = true;
        },
        [&] { return end_requested; });
    std::vector<int32_t> reached, not_reached;
    for (int32_t id = 1; id <= 6; ++id) (id <= last_sent ? reached : not_reached).push_back(id);
    EXPECT_EQ(sent, reached);

    const std::string after = folder_.FileBytes();
    for (const int32_t id : not_reached) {
      const size_t slot = static_cast<size_t>(id) * kSlot;
      EXPECT_EQ(after.substr(slot, kSlot), before.substr(slot, kSlot)) << "task " << id;
    }
    // The task sent first is gone and the repeating tasks sent wait for their next start.
    const std::map<int32_t, TMibEvent> stored = Stored();
    EXPECT_EQ(stored.contains(1), last_sent < 1);
    EXPECT_EQ(stored.size(), 6u - (last_sent >= 1) - (last_sent >= 4));
    if (last_sent >= 3) {
      EXPECT_EQ(stored.at(3).start_time, At(2026, 3, 2, 11));
    }

    // Still due in the list, and again after a restart.
    EXPECT_EQ(Pass(), not_reached);
    folder_.Write(after);
    list_.LoadEvents();
    EXPECT_EQ(Pass(), not_reached);
  }
}

TEST_F(SchedulerPass, TaskWhoseChangeCannotBeWrittenIsNotSentAndRunsAfterARestart) {
  list_.AddEvent(OneTime(At(2026, 3, 2, 7), 1, 2));
  list_.AddEvent(Weekly(kMo, k0800, At(2026, 3, 1, 12), 2));
  list_.AddEvent(OneTime(At(2026, 3, 2, 12), 3));
  // A torn tail makes the next write replace the whole file, which the blocked folder refuses.
  const std::string bytes = folder_.FileBytes() + std::string(7, '\x33');
  folder_.Write(bytes);
  list_.LoadEvents();
  log_.lines.clear();
  folder_.Block();
  changes_ = 0;

  EXPECT_TRUE(Pass().empty());
  // The cause, then the pass's one failed write.
  ASSERT_EQ(log_.lines.size(), 2u);
  EXPECT_NE(log_.lines[0].first.find(folder_.Path()), std::string::npos) << log_.lines[0].first;
  EXPECT_EQ(log_.lines[1], (std::pair<std::string, uint8_t>{"File read/write error", 1}));
  EXPECT_EQ(changes_, 1);
  // In memory the repeating task waits for 11:00 and the weekly one for next Monday.
  EXPECT_EQ(ActionsInOrder(), (std::vector<int32_t>{1, 3, 2}));
  clock_.Advance(1000);
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(folder_.FileBytes(), bytes);

  folder_.Unblock();
  EXPECT_EQ(Stored().at(1).start_time, At(2026, 3, 2, 7));  // due again after a restart
  // Written once it runs again: the task's older slot goes, one copy stays.
  clock_.SetNow(At(2026, 3, 2, 11, 0, 0, 500));
  EXPECT_EQ(Pass(), (std::vector<int32_t>{1}));
  const std::map<int32_t, TMibEvent> stored = Stored();
  EXPECT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.at(1).start_time, At(2026, 3, 2, 13));
  EXPECT_EQ(folder_.FileBytes().size(), 150u);
}

}  // namespace
}  // namespace lkp
