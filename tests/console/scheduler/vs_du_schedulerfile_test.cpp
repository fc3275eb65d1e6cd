// Who may hold the task file: one list at a time and no other program that honours the lock;
// only a regular file of a sane size. What is refused is left as it is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "console/scheduler/scheduler_fixture.h"
#include "console/scheduler/vs_du_schedulerqueue.h"
#include "platform/exceptions.h"
#include "support/fake_clock.h"
#include "support/peer_process.h"

namespace lkp {
namespace {

using test::At;
using test::Bytes;
using test::OneTime;
using test::TaskFolder;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    hex += kDigits[static_cast<uint8_t>(byte) >> 4];
    hex += kDigits[static_cast<uint8_t>(byte) & 15];
  }
  return hex;
}

// The message the list is refused with, empty when it opens.
std::string RefusalOf(const std::string& folder) {
  try {
    tMibEventList list(folder);
  } catch (const EOSError& error) {
    return error.Message();
  }
  return {};
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SchedulerFileOwner, OneHolderAtATimeAndNoTaskIsLost) {
  test::FakeClock clock(At(2026, 3, 2, 9));
  TaskFolder folder;
  test::PeerProcess writer("file_writer.py", {folder.FilePath()});
  const TMibEvent::TBytes record = OneTime(At(2026, 3, 3, 8), 2).ToBytes();
  const std::string slot = std::string(1, '\1') + std::string(record.begin(), record.end());
  folder.Write("torn");
  {
    tMibEventList list(folder.Path());
    list.LoadEvents();
    list.AddEvent(OneTime(At(2026, 3, 2, 14), 1));  // replaces the torn file whole
    const std::string bytes = folder.FileBytes();
    ASSERT_EQ(bytes.size(), 50u);
    // The lock came along: a second console cannot run the same tasks, another program cannot
    // write them.
    EXPECT_TRUE(Contains(RefusalOf(folder.Path()), "in use by another program"));
    EXPECT_EQ(writer.Ask("lock"), "refused");
    EXPECT_EQ(writer.Ask("append " + Hex(slot)), "refused");
    list.DeleteEvent(0, false);
    list.AddEvent(OneTime(At(2026, 3, 2, 15), 3));
    EXPECT_EQ(folder.FileBytes().size(), bytes.size());
  }
  // Once the list has let go, the other program may add a task, and no list opens meanwhile.
  EXPECT_EQ(writer.Ask("lock"), "locked");
  EXPECT_EQ(writer.Ask("append " + Hex(slot)), "appended");
  EXPECT_TRUE(Contains(RefusalOf(folder.Path()), "in use by another program"));
  EXPECT_EQ(writer.Ask("unlock"), "unlocked");

  tMibEventList list(folder.Path());
  list.LoadEvents();
  ASSERT_EQ(list.Count(), 2);
  // A change rewrites its own slot only: the other program's task stays.
  list.DeleteEvent(0, false);
  list.AddEvent(OneTime(At(2026, 3, 4, 8), 4));
  std::vector<int32_t> stored;
  for (const TMibEvent& task : test::StoredTasks(folder.FileBytes()))
    stored.push_back(task.action_id);
  EXPECT_EQ(stored, (std::vector<int32_t>{4, 2}));
}

struct TRefusedFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* reason;
};

TEST(SchedulerFileOwner, RefusesWhatIsNoTaskFileAndLeavesItAsItIs) {
  const TRefusedFile cases[] = {
      {"a link to /dev/zero",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "is not a regular file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "is not a regular file"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "is not a regular file"},
      {"one byte over 16 MB",
       [](const std::string& path) {
         std::ofstream(path) << "\1";
         std::filesystem::resize_file(path, tMibEventList::kMaxFileBytes + 1);
       },
       "is larger than 16777216 bytes"},
  };
  for (const TRefusedFile& c : cases) {
    SCOPED_TRACE(c.name);
    TaskFolder folder;
    c.make(folder.FilePath());
    const auto before = std::filesystem::symlink_status(folder.FilePath());
    const std::string refusal = RefusalOf(folder.Path());
    EXPECT_TRUE(Contains(refusal, c.reason)) << refusal;
    EXPECT_TRUE(Contains(refusal, folder.FilePath())) << refusal;
    const auto after = std::filesystem::symlink_status(folder.FilePath());
    EXPECT_EQ(after.type(), before.type());
    if (after.type() == std::filesystem::file_type::regular) {
      EXPECT_EQ(std::filesystem::file_size(folder.FilePath()),
                static_cast<uintmax_t>(tMibEventList::kMaxFileBytes + 1));
    }
  }
}

TEST(SchedulerFileOwner, AFileThatCannotBeReadIsNeverWrittenOver) {
  test::FakeClock clock(At(2026, 3, 2, 9));
  TaskFolder folder;
  tMibEventList list(folder.Path());
  list.LoadEvents();
  list.AddEvent(OneTime(At(2026, 3, 2, 14), 1));
  // Grown past the limit by a writer that ignores the lock.
  std::filesystem::resize_file(folder.FilePath(), tMibEventList::kMaxFileBytes + 50);
  EXPECT_THROW(list.LoadEvents(), EOSError);
  EXPECT_THROW(list.AddEvent(OneTime(At(2026, 3, 2, 15), 2)), EWriteError);
  EXPECT_EQ(test::StoredTasks(folder.FileBytes().substr(0, 50)).at(0).action_id, 1);
  EXPECT_EQ(std::filesystem::file_size(folder.FilePath()),
            static_cast<uintmax_t>(tMibEventList::kMaxFileBytes + 50));
}

std::string Slot(const TMibEvent& event, uint8_t used = 1) {
  const TMibEvent::TBytes record = event.ToBytes();
  return std::string(1, static_cast<char>(used)) + std::string(record.begin(), record.end());
}

// A task file as a crash, a bad disk or a careless hand leaves it, loaded by a list that knows
// actions 1-8: what loads, what runs, and what the file then holds.
TEST(SchedulerFileOwner, ADamagedFileIsRefusedUntouchedWhileATornLastSlotIsRepaired) {
  test::FakeClock clock(At(2026, 3, 2, 9));  // a Monday
  const TDateTime k0800 = EncodeTime(8, 0, 0, 0);
  // Due now: a one-time task (action 1) and a weekly one (2); not yet: tasks 3 and 4.
  const std::string due = Slot(OneTime(At(2026, 3, 2, 8), 1));
  const std::string weekly = Slot(test::Weekly(test::kMo, k0800, At(2026, 2, 23, 8), 2));
  const std::string free(50, '\0');
  const std::string later =
      Slot(OneTime(At(2026, 3, 4, 8, 20), 3)) + Slot(OneTime(At(2026, 3, 9, 16, 40), 4));
  const std::string sound = due + weekly + free + later;
  // Junk that would be a due task of action 5 if its slot were used.
  const std::string junk_free = '\0' + Slot(OneTime(At(2026, 3, 2, 7), 5)).substr(1);
  const std::string torn = Slot(OneTime(At(2026, 3, 5, 9), 6)).substr(0, 23);
  // The due task with one field as this program never writes it.
  const auto due_with = [&due](size_t at, const std::string& bytes) {
    return due.substr(0, at) + bytes + due.substr(at + bytes.size());
  };
  const size_t middle = 70;  // inside the weekly task

  const struct {
    const char* name;
    std::string bytes;
    std::vector<int32_t> runs;
    bool refused;
  } cases[] = {
      {"a torn last slot", sound + torn, {1, 2}, false},
      {"junk in a free slot, a torn last slot",
       due + weekly + junk_free + later + torn,
       {1, 2},
       false},
      {"junk in a free slot of a sound file", due + weekly + junk_free + later, {1, 2}, false},
      {"a byte removed mid-file", sound.substr(0, middle) + sound.substr(middle + 1), {}, true},
      {"a byte inserted mid-file", sound.substr(0, middle) + "x" + sound.substr(middle), {}, true},
      {"a used byte of 2", due_with(0, "\2") + weekly + torn, {}, true},
      {"an action no one registered", due_with(9, Bytes({9})) + weekly + torn, {}, true},
      {"a state of 2", due_with(13, "\2") + weekly + torn, {}, true},
      {"weekday bit 7", due_with(18, "\x80") + weekly + torn, {}, true},
      {"repeat hours below 0", due_with(22, std::string(4, '\xff')) + weekly + torn, {}, true},
      {"executed of 2", due_with(34, "\2") + weekly + torn, {}, true},
      {"a start that is no date", due_with(1, std::string(8, '\xff')) + weekly + torn, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskFolder folder;
    folder.Write(c.bytes);
    tMibEventList list(folder.Path());
    list.IsRegisteredAction = [](int32_t id) { return id >= 1 && id <= 8; };
    std::vector<int32_t> runs;
    const auto pass = [&list, &runs] {
      list.ProcessDueEvents(
          [&runs](const TMibEventItem& item) { runs.push_back(item.event.action_id); });
    };
    if (!c.refused) {
      list.LoadEvents();
      EXPECT_EQ(list.Count(), 4);
      pass();
      EXPECT_EQ(runs, c.runs);
      // The pass's write drops a torn tail; what a free slot holds stays until a task takes it.
      EXPECT_EQ(folder.FileBytes().size(), 250u);
      EXPECT_EQ(folder.FileBytes().substr(100), c.bytes.substr(100, 150));
      continue;
    }
    try {
      list.LoadEvents();
      ADD_FAILURE() << "loaded";
    } catch (const EReadError& error) {
      EXPECT_TRUE(Contains(error.Message(), "File read/write error: " + folder.FilePath()))
          << error.Message();
    }
    EXPECT_EQ(list.Count(), 0);
    pass();
    EXPECT_TRUE(runs.empty());
    EXPECT_THROW(list.AddEvent(OneTime(At(2026, 3, 6, 9), 7)), EWriteError);
    EXPECT_EQ(folder.FileBytes(), c.bytes);
  }
}

TEST(SchedulerFileOwner, SixteenMegabytesStillLoad) {
  test::FakeClock clock(At(2026, 3, 2, 9));
  TaskFolder folder;
  const TMibEvent::TBytes record = OneTime(At(2026, 3, 3, 8), 2).ToBytes();
  folder.Write(std::string(1, '\1') + std::string(record.begin(), record.end()));
  std::filesystem::resize_file(folder.FilePath(), tMibEventList::kMaxFileBytes);
  tMibEventList list(folder.Path());
  test::LogLines log;
  log.Attach(list);
  list.LoadEvents();
  EXPECT_EQ(list.Count(), 1);
  ASSERT_EQ(log.lines.size(), 1u);  // 16 MB are no whole number of slots
  EXPECT_TRUE(Contains(log.lines[0].first, "16 bytes of an incomplete task"));
  // The next task takes the first free slot.
  list.AddEvent(OneTime(At(2026, 3, 3, 9), 3));
  EXPECT_EQ(folder.FileBytes().substr(50, 1), "\1");
}

}  // namespace
}  // namespace lkp
