// What reaches the task file and in what order: only slots whose bytes change, a moved task's
// new slot before its old one is cleared, one data sync per change, and a repair that keeps a
// linked file linked, with the mode and group the user gave it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "base/file_tools.h"
#include "console/scheduler/scheduler_fixture.h"
#include "console/scheduler/vs_du_schedulerqueue.h"
#include "platform/exceptions.h"
#include "platform/locked_file.h"
#include "support/fake_clock.h"

namespace lkp {
namespace {

using test::At;
using test::kMo;
using test::OneTime;
using test::Weekly;

// The task file as a disk shows it: every write and sync is noted, and the disk can die at a
// chosen write, so that nothing from that write on reaches it.
class WatchedFile : public TLockedFile {
 public:
  struct Step {
    int64_t offset;  // -1: a data sync
    size_t length;
  };
  struct Record {
    std::vector<Step> steps;
    std::optional<size_t> dies_at_write;
    size_t writes = 0;
  };

  WatchedFile(const std::string& path, Record& record)
      : TLockedFile(path, tMibEventList::kMaxFileBytes), record_(record) {}

  void WriteAt(int64_t offset, std::string_view bytes) override {
    if (record_.dies_at_write && record_.writes >= *record_.dies_at_write)
      throw EOSError("the disk died", EIO);
    ++record_.writes;
    record_.steps.push_back({offset, bytes.size()});
    TLockedFile::WriteAt(offset, bytes);
  }
  void Sync() override {
    record_.steps.push_back({-1, 0});
    TLockedFile::Sync();
  }

 private:
  Record& record_;
};

class SchedulerWrites : public ::testing::Test {
 protected:
  SchedulerWrites() { Open(); }

  void Open() {
    list_.reset();
    list_ =
        std::make_unique<tMibEventList>(std::make_unique<WatchedFile>(folder_.FilePath(), record_));
    list_->LoadEvents();
    record_ = {};
  }
  std::vector<int32_t> Pass() {
    std::vector<int32_t> sent;
    list_->ProcessDueEvents(
        [&sent](const TMibEventItem& item) { sent.push_back(item.event.action_id); });
    return sent;
  }
  std::map<int32_t, int> StoredCounts() const {
    std::map<int32_t, int> counts;
    for (const TMibEvent& task : test::StoredTasks(folder_.FileBytes())) ++counts[task.action_id];
    return counts;
  }
  int Syncs() const {
    int syncs = 0;
    for (const WatchedFile::Step& step : record_.steps) syncs += step.offset < 0;
    return syncs;
  }
  // The slot offsets the writes covered.
  std::vector<int64_t> WrittenSlots() const {
    std::vector<int64_t> slots;
    for (const WatchedFile::Step& step : record_.steps)
      for (size_t at = 0; step.offset >= 0 && at < step.length; at += tMibEventList::kSlotSize)
        slots.push_back(step.offset + static_cast<int64_t>(at));
    return slots;
  }

  test::FakeClock clock_{At(2026, 3, 2, 9)};  // a Monday
  test::TaskFolder folder_;
  WatchedFile::Record record_;
  std::unique_ptr<tMibEventList> list_;
};

TEST_F(SchedulerWrites, OnlySlotsWhoseBytesChangeAreWritten) {
  for (int action = 1; action <= 6; ++action)
    list_->AddEvent(OneTime(At(2026, 3, 3, action), action));
  list_->AddEvent(Weekly(kMo, EncodeTime(8, 0, 0, 0), At(2026, 3, 1), 7));
  record_ = {};

  // The same record again writes nothing.
  const int32_t weekly = 6;
  list_->UpdateEvent(weekly, list_->GetEvent(weekly), true);
  list_->UpdateEvent(2, list_->GetEvent(2), true);
  EXPECT_TRUE(record_.steps.empty());

  // A pass writes its one due task's slot, not its neighbours.
  EXPECT_EQ(Pass(), (std::vector<int32_t>{7}));
  EXPECT_EQ(WrittenSlots(), (std::vector<int64_t>{300}));

  // Deleting the third task clears its slot alone; the next task takes it.
  record_ = {};
  list_->DeleteEvent(2, false);
  list_->AddEvent(OneTime(At(2026, 3, 4, 8), 8));
  EXPECT_EQ(WrittenSlots(), (std::vector<int64_t>{100, 100}));
}

TEST_F(SchedulerWrites, APassOfManyTasksSyncsOnceAndWritesNeighboursTogether) {
  // Nine due one-time tasks and three weekly ones, all in place: one sync for the lot.
  for (int action = 1; action <= 9; ++action)
    list_->AddEvent(OneTime(At(2026, 3, 2, 7, action), action));
  for (int action = 10; action <= 12; ++action)
    list_->AddEvent(Weekly(kMo, EncodeTime(8, 0, 0, 0), At(2026, 3, 1), action));
  record_ = {};
  EXPECT_EQ(Pass().size(), 12u);
  EXPECT_EQ(Syncs(), 1);
  // The cleared slots 0..8 are one write, the weekly slots 9..11 another.
  EXPECT_EQ(record_.steps.size(), 3u);
  EXPECT_EQ(StoredCounts(), (std::map<int32_t, int>{{10, 1}, {11, 1}, {12, 1}}));
}

TEST_F(SchedulerWrites, AMovedTaskIsNeverMissingFromTheFileWhereverTheDiskDies) {
  // A free slot before a repeating task: its next run moves there and its old slot is cleared.
  list_->AddEvent(OneTime(At(2026, 3, 4, 8), 1));
  list_->AddEvent(OneTime(At(2026, 3, 2, 8), 2, 2));
  list_->AddEvent(Weekly(kMo, EncodeTime(8, 30, 0, 0), At(2026, 3, 1), 3));
  list_->DeleteEvent(0, false);
  const std::string before = folder_.FileBytes();

  // The first run counts the writes; then the disk dies at each of them in turn.
  record_ = {};
  EXPECT_EQ(Pass(), (std::vector<int32_t>{2, 3}));
  const size_t writes = record_.writes;
  ASSERT_GE(writes, 2u);
  EXPECT_EQ(StoredCounts(), (std::map<int32_t, int>{{2, 1}, {3, 1}}));
  for (size_t dies_at = 0; dies_at < writes; ++dies_at) {
    SCOPED_TRACE("the disk dies at write " + std::to_string(dies_at));
    folder_.Write(before);
    Open();
    record_.dies_at_write = dies_at;
    EXPECT_TRUE(Pass().empty());  // nothing is sent unless written
    const std::map<int32_t, int> stored = StoredCounts();
    EXPECT_GE(stored.count(2) ? stored.at(2) : 0, 1);
    EXPECT_EQ(stored.count(3), 1u);
  }
}

TEST_F(SchedulerWrites, ARepairWritesThroughALinkedFile) {
  // The user keeps the task file on another disk and links it into the data folder.
  test::TaskFolder elsewhere;
  const TMibEvent::TBytes record = OneTime(At(2026, 3, 3, 8), 2).ToBytes();
  elsewhere.Write(std::string(1, '\1') + std::string(record.begin(), record.end()) + "torn");
  // Shared with the user's group there.
  constexpr gid_t kGroup = 4242;
  ASSERT_EQ(chmod(elsewhere.FilePath().c_str(), 0640), 0);
  const bool group_given = chown(elsewhere.FilePath().c_str(), static_cast<uid_t>(-1), kGroup) == 0;
  list_.reset();
  std::filesystem::remove(folder_.FilePath());
  std::filesystem::create_symlink(elsewhere.FilePath(), folder_.FilePath());
  Open();
  ASSERT_EQ(list_->Count(), 1);
  list_->AddEvent(OneTime(At(2026, 3, 3, 9), 3));  // drops the torn tail: the whole file

  EXPECT_TRUE(std::filesystem::is_symlink(folder_.FilePath()));
  EXPECT_EQ(test::StoredTasks(elsewhere.FileBytes()).size(), 2u);
  EXPECT_EQ(elsewhere.FileBytes().size(), 100u);
  struct stat replaced {};
  ASSERT_EQ(stat(elsewhere.FilePath().c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0640u) << "the new file keeps the mode the user gave";
  if (group_given) {
    EXPECT_EQ(replaced.st_gid, kGroup) << "and its group";
  }
  // The lock came along to the new file.
  EXPECT_THROW(tMibEventList{folder_.Path()}, EOSError);

  // A link that now leads elsewhere is refused with a line, and neither file changes.
  test::TaskFolder third;
  third.Write("");
  folder_.Write(folder_.FileBytes() + "x");  // torn again, so the next write is a repair
  list_->LoadEvents();
  std::filesystem::remove(folder_.FilePath());
  std::filesystem::create_symlink(third.FilePath(), folder_.FilePath());
  test::LogLines log;
  log.Attach(*list_);
  EXPECT_THROW(list_->AddEvent(OneTime(At(2026, 3, 3, 10), 4)), EWriteError);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].first.find("now links to another file"), std::string::npos);
  EXPECT_EQ(third.FileBytes(), "");
  EXPECT_EQ(elsewhere.FileBytes().size(), 101u);

  // A link to a file that is gone is refused, not replaced by a new file.
  list_.reset();
  std::filesystem::remove(third.FilePath());
  EXPECT_THROW(tMibEventList{folder_.Path()}, EOSError);
  EXPECT_TRUE(std::filesystem::is_symlink(folder_.FilePath()));
}

}  // namespace
}  // namespace lkp
