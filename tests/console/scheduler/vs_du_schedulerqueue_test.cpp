/*
 * Exercises tMibEventList against a real task folder and a fake clock. Tasks are stored as fixed
 * 50-byte slots: a leading byte that is 1 for a taken slot, followed by the record. Tasks are
 * loaded back from those slots, rewritten in place and freed by zeroing. The byte constants build
 * whole files slot by slot, so the tests can compare exact disk contents. Each test creates its
 * FakeClock before the list, so planning and due checks see a fixed now, and calls LoadEvents
 * before adding, reading or changing tasks. Log lines and OnChange calls are captured to check
 * what is reported and when.
 */
#include "console/scheduler/vs_du_schedulerqueue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>

#include "console/scheduler/scheduler_fixture.h"
#include "platform/exceptions.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"

namespace lkp {
namespace {

using test::At;
using test::Bytes;
using test::kMo;
using test::kWe;
using test::OneTime;
using test::TaskFolder;

// 2026-03-01 12:00 and 2026-03-02 08:00 as stored doubles.
const std::string k0301_1200 = Bytes({0x00, 0x00, 0x00, 0x00, 0x50, 0x80, 0xe6, 0x40});
const std::string k0302_0800 = Bytes({0xab, 0xaa, 0xaa, 0xaa, 0x6a, 0x80, 0xe6, 0x40});

// A task started at 2026-03-02 08:00 for action 1 on Monday and Wednesday, last run 2026-03-01
// 12:00, in its slot.
const std::string kGoldenSlot = Bytes({0x01}) + k0302_0800 + Bytes({0x01, 0x00, 0x00, 0x00}) +
                                std::string(5, '\0') + Bytes({0x05}) + std::string(7, '\0') +
                                k0301_1200 + std::string(16, '\0');

// A one-time task (marked running, action 7), a free slot, a weekly Monday and Wednesday 08:00
// task (action 2) with 0xEE in every byte nothing reads, and 23 bytes a crash left.
const std::string kOneTimeSlot = Bytes({0x01}) + k0301_1200 + Bytes({0x07, 0, 0, 0, 0x01}) +
                                 std::string(8, '\0') + std::string(4, '\0') + k0301_1200 +
                                 std::string(16, '\0');
const std::string kWeeklySlot = Bytes({0x01}) + k0302_0800 + Bytes({0x02, 0, 0, 0, 0x00}) +
                                std::string(4, '\xEE') + Bytes({0x05}) + std::string(3, '\xEE') +
                                std::string(4, '\0') + k0301_1200 + Bytes({0x00}) +
                                std::string(15, '\xEE');
const std::string kTornTail = Bytes({0x01}) + std::string(22, '\x33');
// The fixture is 173 bytes. It holds slots at offsets 0, 50 and 100, with the free one at 50, then
// a 23-byte tail too short to be a slot.
const std::string kFixture = kOneTimeSlot + std::string(50, '\0') + kWeeklySlot + kTornTail;

// Collects (id, file offset) pairs in the order ForEachEvent visits them, which the tests below
// show is next-run order, not file order.
std::vector<std::pair<int32_t, int32_t>> IdsAndOffsets(tMibEventList& list) {
  std::vector<std::pair<int32_t, int32_t>> found;
  list.ForEachEvent(
      [&found](const TMibEventItem& item) { found.emplace_back(item.id, item.file_offset); });
  return found;
}

TEST(SchedulerFile, NewTaskIsStoredAsItsSlot) {
  test::FakeClock clock(At(2026, 3, 1, 12));
  TaskFolder folder;
  // Constructing the list on an empty folder creates the task file with no bytes.
  tMibEventList list(folder.Path());
  EXPECT_EQ(folder.FileBytes(), "");  // created empty
  list.LoadEvents();

  TMibEvent event;
  event.start_time = At(2026, 3, 2, 8);
  event.action_id = 1;
  event.state = 1;
  event.weekdays = kMo | kWe;
  event.last_run = At(2026, 3, 1, 12);
  EXPECT_EQ(list.AddEvent(event), 0);
  EXPECT_EQ(folder.FileBytes(), kGoldenSlot);

  // State is not kept on disk: the stored record matches the event only once state is set back to
  // 0.
  event.state = 0;
  EXPECT_EQ(test::StoredTasks(folder.FileBytes()).at(0).ToBytes(), event.ToBytes());
}

TEST(SchedulerFile, LoadsWholeSlotsAndDropsATornTailAtTheNextWrite) {
  test::FakeClock clock(At(2026, 3, 2, 7));
  TaskFolder folder;
  folder.Write(kFixture);
  tMibEventList list(folder.Path());
  test::LogLines log;
  log.Attach(list);
  list.LoadEvents();

  // The free slot at 50 gets no id, so ids stay dense (0 and 1) while the offsets keep the real
  // file positions.
  EXPECT_EQ(IdsAndOffsets(list), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 100}}));
  EXPECT_EQ(list.GetEvent(0).action_id, 7);
  EXPECT_EQ(list.GetEvent(0).state, 0);  // a task is planned when it loads
  EXPECT_EQ(list.GetEvent(1).weekdays, kMo | kWe);
  ASSERT_EQ(log.lines.size(), 1u);
  // The torn tail is reported once, with its size in the message and level 1.
  EXPECT_NE(log.lines[0].first.find("23 bytes"), std::string::npos) << log.lines[0].first;
  EXPECT_EQ(log.lines[0].second, 1);
  EXPECT_EQ(folder.FileBytes(), kFixture);  // loading writes nothing

  // The new task takes the first free slot, 50, and gets id 2. This first write also trims the
  // file back to 150 bytes, dropping the tail.
  EXPECT_EQ(list.AddEvent(OneTime(At(2026, 3, 3, 10), 3)), 2);
  const std::string bytes = folder.FileBytes();
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(bytes.substr(0, 50), kOneTimeSlot);
  EXPECT_EQ(bytes[50], 1);
  EXPECT_EQ(bytes.substr(100), kWeeklySlot);
}

TEST(SchedulerFile, WeeklyRunRewritesItsSlotKeepingWhatNothingReads) {
  test::FakeClock clock(At(2026, 3, 2, 9));
  TaskFolder folder;
  folder.Write(kFixture);
  tMibEventList list(folder.Path());
  list.LoadEvents();
  std::vector<int32_t> sent;
  list.ProcessDueEvents(
      [&sent](const TMibEventItem& item) { sent.push_back(item.event.action_id); });
  // At 09:00 on Monday both tasks are due. The one-time action 7 is sent and its slot cleared; the
  // weekly action 2 is sent and keeps its slot.
  EXPECT_EQ(sent, (std::vector<int32_t>{7, 2}));

  // Last run 2026-03-02 09:00, executed.
  std::string weekly_after_run = kWeeklySlot;
  // The slot's leading byte shifts every record offset by one, so last_run fills slot bytes 26 to
  // 33 and executed is slot byte 34.
  weekly_after_run.replace(26, 8, Bytes({0x00, 0x00, 0x00, 0x00, 0x6c, 0x80, 0xe6, 0x40}));
  weekly_after_run[34] = 1;
  // Slots 0 and 50 are all zero and the tail is gone. The weekly slot changes only in last_run and
  // executed, so its 0xEE filler survives the rewrite.
  EXPECT_EQ(folder.FileBytes(), std::string(100, '\0') + weekly_after_run);
}

TEST(SchedulerFile, DeletedTaskLeavesAFreeSlotThatTheNextTaskTakes) {
  test::FakeClock clock;
  TaskFolder folder;
  tMibEventList list(folder.Path());
  list.LoadEvents();
  for (int action = 1; action <= 3; ++action)
    list.AddEvent(OneTime(At(2026, 3, 2, action), action));
  // Deleting zeroes the slot but leaves its 50 bytes in the file.
  list.DeleteEvent(1, false);
  std::string bytes = folder.FileBytes();
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(bytes.substr(50, 50), std::string(50, '\0'));

  // The next id follows the largest in use (2, so 3), while the slot reuses the freed offset 50.
  EXPECT_EQ(list.AddEvent(OneTime(At(2026, 3, 2, 4), 4)), 3);
  // Listed by next run (01:00, 03:00, 04:00), so the task at offset 50 comes last.
  EXPECT_EQ(IdsAndOffsets(list),
            (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {2, 100}, {3, 50}}));
  list.DeleteEvent(2, false);
  EXPECT_EQ(folder.FileBytes().size(), 150u);  // never shrinks

  bytes = folder.FileBytes();
  // An unknown id is ignored: nothing is thrown, nothing is written and the count stays 2.
  list.DeleteEvent(42, false);
  EXPECT_EQ(folder.FileBytes(), bytes);
  EXPECT_EQ(list.Count(), 2);
}

TEST(SchedulerFile, ReplannedTaskComesBackInTheSameWrite) {
  test::FakeClock clock(At(2026, 3, 2, 13, 30));
  TaskFolder folder;
  tMibEventList list(folder.Path());
  list.LoadEvents();
  list.AddEvent(OneTime(At(2026, 3, 2, 8), 5, 2));
  // With replan true the task returns with its start advanced past now: 08:00, 10:00, 12:00,
  // 14:00, the first after 13:30. It comes back as id 1 in the same slot, so the file stays one
  // slot long.
  list.DeleteEvent(0, true);

  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(IdsAndOffsets(list), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
  EXPECT_EQ(list.GetEvent(1).start_time, At(2026, 3, 2, 14));
  EXPECT_EQ(test::StoredTasks(folder.FileBytes()).at(0).start_time, At(2026, 3, 2, 14));
  EXPECT_EQ(folder.FileBytes().size(), 50u);
}

TEST(SchedulerFile, FailedWriteLeavesFileAndList) {
  test::FakeClock clock(At(2026, 3, 2, 13, 30));
  TaskFolder folder;
  tMibEventList list(folder.Path());
  list.LoadEvents();
  list.AddEvent(OneTime(At(2026, 3, 2, 8), 5, 2));
  list.AddEvent(test::Weekly(kMo, EncodeTime(8, 0, 0, 0), At(2026, 3, 1)));
  const std::string bytes = folder.FileBytes();
  const auto items = IdsAndOffsets(list);
  // Each refused write must throw EWriteError and leave the file bytes, the ids and offsets, and
  // task 1's last_run unchanged.
  const auto expect_refused = [&](const std::function<void()>& write) {
    try {
      write();
      ADD_FAILURE() << "the write went through";
    } catch (const EWriteError& error) {
      EXPECT_EQ(error.Message(), "File read/write error");
    }
    EXPECT_EQ(folder.FileBytes(), bytes);
    EXPECT_EQ(IdsAndOffsets(list), items);
    EXPECT_EQ(list.GetEvent(1).last_run, At(2026, 3, 1));
  };

  // A slot written in place: the disk is full.
  {
    // The limit sits at the current 100 bytes, so the third slot, which would be appended, cannot
    // be written.
    test::FileSizeLimit full(bytes.size());
    expect_refused([&] { list.AddEvent(OneTime(At(2026, 3, 3, 8))); });
  }
  // Since then the whole file is replaced at the next write, which the blocked folder refuses.
  folder.Block();
  TMibEvent changed = list.GetEvent(1);
  changed.last_run = At(2026, 3, 2, 13, 30);
  const std::function<void()> writes[] = {
      [&] { list.AddEvent(OneTime(At(2026, 3, 3, 8))); },
      [&] { list.DeleteEvent(0, false); },
      [&] { list.DeleteEvent(0, true); },
      [&] { list.UpdateEvent(1, changed, true); },
  };
  // Add, delete, delete with replan and update are each refused while the folder is blocked.
  for (const auto& write : writes) expect_refused(write);

  folder.Unblock();
  // Once unblocked, the same update goes through and the file is still two slots.
  list.UpdateEvent(1, changed, true);
  const std::vector<TMibEvent> stored = test::StoredTasks(folder.FileBytes());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].last_run, changed.last_run);
  EXPECT_EQ(folder.FileBytes().size(), 100u);
}

TEST(SchedulerFile, SlotWithoutUsableDatesStaysInTheFileButNeverRuns) {
  test::FakeClock clock(At(2026, 3, 2, 9));
  TaskFolder folder;
  // Builds a taken slot from any record, including records with dates that AddEvent would refuse.
  const auto slot = [](const TMibEvent& event) {
    const TMibEvent::TBytes bytes = event.ToBytes();
    return Bytes({0x01}) + std::string(bytes.begin(), bytes.end());
  };
  TMibEvent no_start = OneTime(At(2026, 3, 2, 8), 2);
  no_start.start_time = std::numeric_limits<double>::quiet_NaN();
  TMibEvent far_last_run = test::Weekly(kMo, 0, At(2026, 3, 1), 3);
  far_last_run.last_run = 1e300;
  const std::string bytes =
      slot(OneTime(At(2026, 3, 3, 8), 1)) + slot(no_start) + slot(far_last_run);
  folder.Write(bytes);

  tMibEventList list(folder.Path());
  test::LogLines log;
  log.Attach(list);
  list.LoadEvents();
  // Only the first slot loads. The NaN start at offset 50 and the 1e300 last_run at offset 100 are
  // each skipped with a log line naming their offset.
  EXPECT_EQ(IdsAndOffsets(list), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].first.find("offset 50"), std::string::npos) << log.lines[0].first;
  EXPECT_NE(log.lines[1].first.find("offset 100"), std::string::npos) << log.lines[1].first;

  TMibEvent bad = OneTime(At(2026, 3, 4, 8));
  bad.last_run = -std::numeric_limits<double>::infinity();
  // An unusable date is refused with EConvertError before anything is written, for add and update
  // alike.
  EXPECT_THROW(list.AddEvent(bad), EConvertError);
  EXPECT_THROW(list.UpdateEvent(0, bad, false), EConvertError);
  EXPECT_EQ(folder.FileBytes(), bytes);

  list.AddEvent(OneTime(At(2026, 3, 4, 8)));
  // The skipped slots are never reused: the new task is appended at 150, and the first three slots
  // keep their bytes.
  EXPECT_EQ(folder.FileBytes().substr(0, 150), bytes);
  EXPECT_EQ(folder.FileBytes().size(), 200u);
}

TEST(SchedulerFile, UnknownIdsAndUnusableFolders) {
  test::FakeClock clock;
  TaskFolder folder;
  tMibEventList list(folder.Path());
  list.LoadEvents();
  try {
    // An empty list refuses id 0 with EListError and that exact message.
    list.GetEvent(0);
    ADD_FAILURE();
  } catch (const EListError& error) {
    EXPECT_EQ(error.Message(), "Event index is out of range");
  }
  EXPECT_THROW(list.UpdateEvent(0, OneTime(At(2026, 3, 2)), true), EListError);
  EXPECT_EQ(folder.FileBytes(), "");

  folder.Block();  // the folder is now a plain file
  // A folder path that is a plain file makes the constructor itself throw EOSError.
  EXPECT_THROW(tMibEventList{folder.Path()}, EOSError);
}

TEST(SchedulerList, KeepsNextRunOrderAndAnnouncesChangesOutsideABracket) {
  test::FakeClock clock(At(2026, 3, 2, 9));
  TaskFolder folder;
  tMibEventList list(folder.Path());
  int changes = 0;
  list.OnChange = [&changes] { ++changes; };
  list.LoadEvents();
  // LoadEvents announces one change.
  EXPECT_EQ(changes, 1);

  list.AddEvent(OneTime(At(2026, 3, 5, 8)));
  list.AddEvent(test::Weekly(kWe, EncodeTime(7, 0, 0, 0), At(2026, 3, 1)));  // Wednesday 07:00
  list.AddEvent(OneTime(At(2026, 3, 2, 10)));
  EXPECT_EQ(changes, 4);
  // Ordered by next run from 09:00 Monday: 10:00 today (id 2), Wednesday 07:00 (id 1), Thursday
  // 08:00 (id 0). The offsets follow the order the tasks were added.
  EXPECT_EQ(IdsAndOffsets(list),
            (std::vector<std::pair<int32_t, int32_t>>{{2, 100}, {1, 50}, {0, 0}}));
  EXPECT_EQ(list.ReferenceInstant(), At(2026, 3, 2, 9));

  list.BeginUpdate();
  list.DeleteEvent(2, false);
  list.AddEvent(OneTime(At(2026, 3, 1, 8)));
  // Inside the BeginUpdate/EndUpdate bracket, OnChange is not called.
  EXPECT_EQ(changes, 4);
  list.EndUpdate();
  list.Changed();
  // The two bracketed changes come out as one announcement once EndUpdate and Changed have run.
  EXPECT_EQ(changes, 5);
  // The largest id was deleted, so it is handed out again.
  EXPECT_EQ(IdsAndOffsets(list),
            (std::vector<std::pair<int32_t, int32_t>>{{2, 100}, {1, 50}, {0, 0}}));
}

TEST(SchedulerList, ForEachEventReportsAnEmptyListAndStopsAtAnError) {
  test::FakeClock clock;
  TaskFolder folder;
  tMibEventList list(folder.Path());
  test::LogLines log;
  log.Attach(list);
  list.LoadEvents();
  // ForEachEvent returns false for an empty list.
  EXPECT_FALSE(list.ForEachEvent([](const TMibEventItem&) {}));

  list.AddEvent(OneTime(At(2026, 3, 2, 8)));
  list.AddEvent(OneTime(At(2026, 3, 2, 9)));
  int calls = 0;
  EXPECT_TRUE(list.ForEachEvent([&calls](const TMibEventItem&) { ++calls; }));
  EXPECT_EQ(calls, 2);
  calls = 0;
  // A callback that throws stops the walk after its first item. The exception's message is logged
  // at level 1, and false is returned.
  EXPECT_FALSE(list.ForEachEvent([&calls](const TMibEventItem&) {
    ++calls;
    throw Exception("row gone");
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.lines, (std::vector<std::pair<std::string, uint8_t>>{{"row gone", 1}}));
}

}  // namespace
}  // namespace lkp
