#include "console/scheduler/vs_du_schedulerqueue.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/file_tools.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/exceptions.h"

namespace lkp {

namespace {

bool HasTaskDates(const TMibEvent& event) {
  return IsTaskDate(event.start_time) && IsTaskDate(event.last_run);
}

void CheckTaskDates(const TMibEvent& event) {
  if (!HasTaskDates(event)) throw EConvertError("Invalid task date");
}

[[noreturn]] void RaiseUnknownId() {
  throw EListError("Event index is out of range");
}

}  // namespace

tMibEventList::tMibEventList(const std::string& folder) : path_(JoinPath(folder, kFileName)) {
  if (!ReadWholeFile(path_)) WriteFileAtomically(path_, {});
}

void tMibEventList::LoadEvents() {
  std::vector<std::string> problems;
  try {
    std::lock_guard lock(lock_);
    items_.clear();
    image_ = ReadWholeFile(path_).value_or(std::string{});
    const size_t whole = image_.size() - image_.size() % kSlotSize;
    int32_t next_id = 0;
    for (size_t offset = 0; offset < whole; offset += kSlotSize) {
      const auto* slot = reinterpret_cast<const uint8_t*>(image_.data() + offset);
      if (slot[0] == 0) continue;
      TMibEvent event = TMibEvent::FromBytes(slot + 1);
      if (!HasTaskDates(event)) {
        problems.push_back("The task at offset " + std::to_string(offset) + " of " + kFileName +
                           " has no valid date; it is left in the file and not run");
        continue;
      }
      event.state = 0;
      items_.push_back({static_cast<int32_t>(offset), next_id++, event});
    }
    if (whole < image_.size()) {
      problems.push_back(std::string(kFileName) + " ends in " +
                         std::to_string(image_.size() - whole) +
                         " bytes of an incomplete task; they are dropped at the next change");
    }
  } catch (...) {
    Changed();
    throw;
  }
  for (const std::string& problem : problems) Log(problem, kLogError);
  Changed();
}

int32_t tMibEventList::AddEvent(const TMibEvent& event) {
  CheckTaskDates(event);
  TMibEventItem item{0, 0, event};
  {
    std::lock_guard lock(lock_);
    item.id = NextId();
    item.event.state = 0;
    std::string image = WholeSlots();
    item.file_offset = PlaceInFreeSlot(image, item.event);
    Store(std::move(image));
    items_.push_back(item);
  }
  Changed();
  return item.id;
}

void tMibEventList::DeleteEvent(int32_t id, bool replan) {
  Remove(id, replan, true);
  Changed();
}

void tMibEventList::UpdateEvent(int32_t id, const TMibEvent& event, bool write_to_file) {
  Replace(id, event, write_to_file);
  Changed();
}

TMibEvent tMibEventList::GetEvent(int32_t id) const {
  std::lock_guard lock(lock_);
  const size_t index = IndexOf(id);
  if (index == items_.size()) RaiseUnknownId();
  return items_[index].event;
}

int tMibEventList::Count() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(items_.size());
}

bool tMibEventList::ForEachEvent(const TItemCallback& callback) {
  bool any = false;
  try {
    for (size_t index = 0;; ++index) {
      std::optional<TMibEventItem> item;
      {
        std::lock_guard lock(lock_);
        if (index >= items_.size()) break;
        item = items_[index];
      }
      any = true;
      callback(*item);
    }
  } catch (const std::exception& error) {
    Log(error.what(), kLogError);
    return false;
  }
  return any;
}

bool tMibEventList::AnyEventDue() {
  std::lock_guard lock(lock_);
  pass_instant_ = Now();
  return std::any_of(items_.begin(), items_.end(), [this](const TMibEventItem& item) {
    return IsOneTimeDue(item.event, pass_instant_) || IsWeeklyDue(item.event, pass_instant_);
  });
}

void tMibEventList::ProcessDueEvents(const TItemCallback& send_action) {
  if (!send_action) return;
  {
    std::lock_guard lock(lock_);
    if (passing_ || !AnyEventDue()) return;
    passing_ = true;
    updating_ = true;
  }
  // Also when something raises: an open bracket or a stuck pass would stop every task.
  const auto end_pass = [this] {
    {
      std::lock_guard lock(lock_);
      passing_ = false;
      updating_ = false;
    }
    Changed();
  };
  try {
    RunDueTasks(send_action);
  } catch (...) {
    end_pass();
    throw;
  }
  end_pass();
}

void tMibEventList::RunDueTasks(const TItemCallback& send_action) {
  size_t index = 0;
  for (;;) {
    TMibEventItem task;
    bool weekly = false;
    {
      std::lock_guard lock(lock_);
      if (index >= items_.size()) break;
      task = items_[index];
      if (IsWeeklyDue(task.event, pass_instant_))
        weekly = true;
      else if (!IsOneTimeDue(task.event, pass_instant_))
        break;  // the list is in next-run order
    }
    RunDueTask(task, weekly, send_action);
    // A removed task's successor has moved into its place.
    if (weekly) ++index;
  }
}

void tMibEventList::RunDueTask(const TMibEventItem& task, bool weekly,
                               const TItemCallback& send_action) {
  TMibEvent after_run = task.event;
  after_run.last_run = Now();
  after_run.executed = 1;
  const bool replan = task.event.repeat_hours > 0;
  try {
    if (weekly)
      Replace(task.id, after_run, true);
    else
      Remove(task.id, replan, true);
  } catch (const std::exception& error) {
    Log(error.what(), kLogError);
    if (weekly)
      Replace(task.id, after_run, false);
    else
      Remove(task.id, replan, false);
    return;
  }
  try {
    send_action(task);
  } catch (const std::exception& error) {
    Log(error.what(), kLogError);
  }
}

void tMibEventList::BeginUpdate() {
  std::lock_guard lock(lock_);
  updating_ = true;
}

void tMibEventList::EndUpdate() {
  std::lock_guard lock(lock_);
  updating_ = false;
}

void tMibEventList::Changed() {
  {
    std::lock_guard lock(lock_);
    if (updating_) return;
    reference_ = Now();
    std::vector<std::pair<int64_t, TMibEventItem>> keyed;
    keyed.reserve(items_.size());
    for (TMibEventItem& item : items_)
      keyed.emplace_back(NextRunTime(item.event, reference_), item);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) items_[i] = std::move(keyed[i].second);
  }
  if (OnChange) OnChange();
}

TDateTime tMibEventList::ReferenceInstant() const {
  std::lock_guard lock(lock_);
  return reference_;
}

size_t tMibEventList::IndexOf(int32_t id) const {
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [id](const TMibEventItem& item) { return item.id == id; });
  return static_cast<size_t>(found - items_.begin());
}

int32_t tMibEventList::NextId() const {
  int32_t largest = -1;
  for (const TMibEventItem& item : items_) largest = std::max(largest, item.id);
  return largest + 1;
}

std::string tMibEventList::WholeSlots() const {
  return image_.substr(0, image_.size() - image_.size() % kSlotSize);
}

int32_t tMibEventList::PlaceInFreeSlot(std::string& image, const TMibEvent& event) {
  size_t offset = 0;
  while (offset < image.size() && image[offset] != 0) offset += kSlotSize;
  if (offset == image.size()) image.resize(offset + kSlotSize);
  WriteSlot(image, static_cast<int32_t>(offset), 1, event);
  return static_cast<int32_t>(offset);
}

void tMibEventList::WriteSlot(std::string& image, int32_t offset, uint8_t used,
                              const TMibEvent& event) {
  image[static_cast<size_t>(offset)] = static_cast<char>(used);
  const TMibEvent::TBytes bytes = event.ToBytes();
  std::copy(bytes.begin(), bytes.end(), image.begin() + offset + 1);
}

void tMibEventList::Store(std::string image) {
  if (image == image_) return;
  try {
    WriteFileAtomically(path_, image);
  } catch (const EOSError&) {
    throw EWriteError("File read/write error");
  }
  image_ = std::move(image);
}

void tMibEventList::Remove(int32_t id, bool replan, bool write) {
  std::lock_guard lock(lock_);
  const size_t index = IndexOf(id);
  if (index == items_.size()) return;
  const TMibEventItem removed = items_[index];
  std::optional<TMibEventItem> replanned;
  if (replan && removed.event.repeat_hours > 0) {
    TMibEventItem next{removed.file_offset, NextId(), removed.event};
    AdvanceStart(next.event, removed.event.repeat_hours, Now());
    next.event.state = 0;
    // A series that would run past the calendar ends.
    if (IsTaskDate(next.event.start_time)) replanned = next;
  }
  if (write) {
    std::string image = WholeSlots();
    std::fill_n(image.begin() + removed.file_offset, kSlotSize, '\0');
    if (replanned) replanned->file_offset = PlaceInFreeSlot(image, replanned->event);
    Store(std::move(image));
  }
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  if (replanned) items_.push_back(*replanned);
}

void tMibEventList::Replace(int32_t id, const TMibEvent& event, bool write) {
  CheckTaskDates(event);
  std::lock_guard lock(lock_);
  const size_t index = IndexOf(id);
  if (index == items_.size()) RaiseUnknownId();
  TMibEventItem& item = items_[index];
  if (write) {
    std::string image = WholeSlots();
    WriteSlot(image, item.file_offset, static_cast<uint8_t>(image[item.file_offset]), event);
    Store(std::move(image));
  }
  item.event = event;
}

void tMibEventList::Log(const std::string& text, uint8_t kind) const {
  if (OnLog) OnLog(text, kind);
}

}  // namespace lkp
