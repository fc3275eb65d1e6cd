#pragma once
// What the scheduler tests share: local dates, task records, a task folder whose writes can be
// made to fail, the tasks a file holds and the log lines the list reports.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/scheduler/vs_du_schedulerqueue.h"
#include "platform/date_time.h"
#include "support/temp_dir.h"

namespace lkp::test {

inline TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                    int millisecond = 0) {
  return EncodeDateTime({year, month, day, hour, minute, second, millisecond});
}

// Weekday bits.
inline constexpr uint8_t kMo = 1, kTu = 2, kWe = 4, kTh = 8, kFr = 16, kSa = 32, kSu = 64;

inline TMibEvent OneTime(TDateTime start, int32_t action_id = 1, int32_t repeat_hours = 0) {
  TMibEvent event;
  event.start_time = start;
  event.action_id = action_id;
  event.repeat_hours = repeat_hours;
  event.last_run = start - 1;
  return event;
}

inline TMibEvent Weekly(uint8_t weekdays, TDateTime time_of_day, TDateTime last_run,
                        int32_t action_id = 1) {
  TMibEvent event;
  event.start_time = At(2026, 1, 5) + time_of_day;  // only its time of day counts
  event.action_id = action_id;
  event.weekdays = weekdays;
  event.last_run = last_run;
  return event;
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// A folder for the task file inside a temporary one. Block() makes every later replacement of
// the whole file fail, as a full or broken disk would (also for root): the folder moves away and
// a plain file takes its place; FileBytes() still reads the task file where it went.
class TaskFolder {
 public:
  const std::string& Path() const { return path_; }
  // The folder as the scheduler window asks for it.
  std::function<std::string()> Source() const {
    return [path = path_] { return path; };
  }
  std::string FilePath() const { return (blocked_ ? moved_ : path_) + "/" + "lkp.wtl"; }
  std::string FileBytes() const { return ReadFileBytes(FilePath()); }
  void Write(const std::string& bytes) const {
    std::ofstream(FilePath(), std::ios::binary) << bytes;
  }

  void Block() {
    std::filesystem::rename(path_, moved_);
    std::ofstream(path_) << "not a folder";
    blocked_ = true;
  }
  void Unblock() {
    std::filesystem::remove(path_);
    std::filesystem::rename(moved_, path_);
    blocked_ = false;
  }

 private:
  TempDir dir_;
  std::string path_ = dir_.File("data");
  std::string moved_ = dir_.File("moved");
  bool created_ = std::filesystem::create_directory(path_);
  bool blocked_ = false;
};

// The tasks a task file's bytes hold, slot by slot, read without a list (whose lock a list under
// test holds): the used slots' records in file order.
inline std::vector<TMibEvent> StoredTasks(const std::string& bytes) {
  std::vector<TMibEvent> tasks;
  for (size_t offset = 0; offset + tMibEventList::kSlotSize <= bytes.size();
       offset += tMibEventList::kSlotSize) {
    const auto* slot = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    if (slot[0] != 0) tasks.push_back(TMibEvent::FromBytes(slot + 1));
  }
  return tasks;
}

// The list's log lines.
struct LogLines {
  std::vector<std::pair<std::string, uint8_t>> lines;
  void Attach(tMibEventList& list) {
    list.OnLog = [this](const std::string& text, uint8_t kind) { lines.emplace_back(text, kind); };
  }
};

}  // namespace lkp::test
