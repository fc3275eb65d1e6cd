#include "console/scheduler/vs_du_schedulerqueue.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "base/file_tools.h"
#include "platform/clock.h"
#include "platform/exceptions.h"

namespace lkp {

namespace {

bool HasTaskDates(const TMibEvent& event) {
  return IsTaskDate(event.start_time) && IsTaskDate(event.last_run);
}

// Whether a used slot holds a task as this program writes them.
bool IsSoundTask(uint8_t used, const TMibEvent& event,
                 const tMibEventList::TActionCheck& is_registered) {
  constexpr uint8_t kEveryWeekday = 0x7F;
  return used == 1 && (!is_registered || is_registered(event.action_id)) && event.state <= 1 &&
         (event.weekdays & ~kEveryWeekday) == 0 && event.repeat_hours >= 0 && event.executed <= 1 &&
         HasTaskDates(event);
}

void CheckTaskDates(const TMibEvent& event) {
  if (!HasTaskDates(event)) throw EConvertError("Invalid task date");
}

[[noreturn]] void RaiseUnknownId() {
  throw EListError("Event index is out of range");
}

void Patch(std::string& image, int32_t offset, const std::string& bytes) {
  const auto at = static_cast<size_t>(offset);
  if (at + bytes.size() > image.size()) image.resize(at + bytes.size());
  image.replace(at, bytes.size(), bytes);
}

}  // namespace

tMibEventList::tMibEventList(const std::string& folder)
    : tMibEventList(std::make_unique<TLockedFile>(JoinPath(folder, kFileName), kMaxFileBytes)) {}

tMibEventList::tMibEventList(std::unique_ptr<TLockedFile> file) : file_(std::move(file)) {}

void tMibEventList::LoadEvents() {
  std::vector<std::string> problems;
  try {
    std::lock_guard lock(lock_);
    items_.clear();
    ++revision_;
    index_of_id_.clear();
    free_.clear();
    largest_id_ = -1;
    image_.clear();
    // Until the file is read, what the list knows of it is no ground to write on.
    unread_ = true;
    std::string bytes = file_->ReadAll();
    const size_t whole = bytes.size() - bytes.size() % kSlotSize;
    const size_t tail = bytes.size() - whole;
    if (tail > 0) CheckTornTail(bytes, whole);
    unread_ = false;
    bytes.resize(whole);
    image_ = std::move(bytes);
    needs_repair_ = tail > 0;
    int32_t next_id = 0;
    for (size_t offset = 0; offset < whole; offset += kSlotSize) {
      const auto* slot = reinterpret_cast<const uint8_t*>(image_.data() + offset);
      if (slot[0] == 0) {
        free_.insert(static_cast<int32_t>(offset));
        continue;
      }
      TMibEvent event = TMibEvent::FromBytes(slot + 1);
      if (!HasTaskDates(event)) {
        problems.push_back("The task at offset " + std::to_string(offset) + " of " + kFileName +
                           " has no valid date; it is left in the file and not run");
        continue;
      }
      event.state = 0;
      Append({static_cast<int32_t>(offset), next_id++, event});
    }
    if (tail > 0) {
      problems.push_back(std::string(kFileName) + " ends in " + std::to_string(tail) +
                         " bytes of an incomplete task; they are dropped at the next change");
    }
  } catch (...) {
    Changed();
    throw;
  }
  for (const std::string& problem : problems) Log(problem, kLogError);
  Changed();
}

void tMibEventList::CheckTornTail(const std::string& bytes, size_t whole) const {
  // A crash during an append tears the last slot only: every whole slot before it is as this
  // program wrote it. Bytes lost or added elsewhere shift every slot after them, which then hold
  // no task; such a file is no ground to run or rewrite tasks on.
  for (size_t offset = 0; offset < whole; offset += kSlotSize) {
    const auto* slot = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    if (slot[0] == 0 || IsSoundTask(slot[0], TMibEvent::FromBytes(slot + 1), IsRegisteredAction))
      continue;
    throw EReadError("File read/write error: " + FileName() + " is damaged (" +
                     std::to_string(bytes.size()) + " bytes, no whole number of " +
                     std::to_string(kSlotSize) + "-byte slots, and the slot at offset " +
                     std::to_string(offset) + " holds no task); it is left as it is");
  }
}

int32_t tMibEventList::AddEvent(const TMibEvent& event) {
  CheckTaskDates(event);
  TMibEventItem item{0, 0, event};
  {
    std::lock_guard lock(lock_);
    item.id = NextId();
    item.event.state = 0;
    item.file_offset = FreeSlot();
    Store({{item.file_offset, SlotBytes(1, item.event)}});
    Append(item);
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

void tMibEventList::ProcessDueEvents(const TItemCallback& send_action,
                                     const TEndRequest& end_requested) {
  if (!send_action) return;
  const auto ending = [&end_requested] { return end_requested && end_requested(); };
  if (ending()) return;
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
    const TDuePass pass = StoreDueChanges();
    // Every task's run is written: each is sent, whatever an earlier one raised.
    std::exception_ptr escaped;
    for (size_t index = 0; index < pass.due.size(); ++index) {
      if (!pass.written[index]) continue;
      if (ending()) {
        PutBackUnsent(pass, index);
        break;
      }
      try {
        send_action(pass.due[index]);
      } catch (const std::exception& error) {
        Log(error.what(), kLogError);
      } catch (...) {
        if (!escaped) escaped = std::current_exception();
      }
    }
    if (escaped) std::rethrow_exception(escaped);
  } catch (...) {
    end_pass();
    throw;
  }
  end_pass();
}

tMibEventList::TDuePass tMibEventList::StoreDueChanges() {
  std::lock_guard lock(lock_);
  TDuePass pass;
  for (const TMibEventItem& item : items_) {
    // The list is in next-run order.
    if (!IsWeeklyDue(item.event, pass_instant_) && !IsOneTimeDue(item.event, pass_instant_)) break;
    pass.due.push_back(item);
  }
  if (pass.due.empty()) return pass;
  pass.before = {items_, image_, free_, largest_id_};
  collected_.clear();
  collecting_ = true;
  for (const TMibEventItem& task : pass.due) {
    try {
      ApplyRun(task, true);
      pass.written.push_back(true);
    } catch (const std::exception& error) {
      Log(error.what(), kLogError);
      ApplyRun(task, false);
      pass.written.push_back(false);
    }
  }
  collecting_ = false;
  try {
    if (!collected_.empty()) WriteCollected();
  } catch (const EWriteError& error) {
    // Nothing of the pass may count as written: the tasks wait in memory only and run again
    // after a restart.
    Log(error.what(), kLogError);
    items_ = pass.before.items;
    image_ = pass.before.image;
    free_ = pass.before.free;
    largest_id_ = pass.before.largest_id;
    IndexItems();
    for (const TMibEventItem& task : pass.due) ApplyRun(task, false);
    pass.written.assign(pass.due.size(), false);
  }
  pass.revision = revision_;
  return pass;
}

void tMibEventList::PutBackUnsent(const TDuePass& pass, size_t unsent) {
  std::lock_guard lock(lock_);
  // An action changed the list: putting it back would undo that too.
  if (revision_ != pass.revision) return;
  const std::string on_disk = image_;
  items_ = pass.before.items;
  image_ = pass.before.image;
  free_ = pass.before.free;
  largest_id_ = pass.before.largest_id;
  IndexItems();
  collecting_ = true;
  for (size_t index = 0; index < unsent; ++index) {
    try {
      ApplyRun(pass.due[index], pass.written[index]);
    } catch (const std::exception&) {
      ApplyRun(pass.due[index], false);
    }
  }
  collecting_ = false;
  // A pass never adds slots: a task planned again takes a free slot before its own, or its own.
  collected_.clear();
  for (size_t offset = 0; offset < image_.size(); offset += kSlotSize) {
    const std::string written = on_disk.substr(offset, kSlotSize);
    if (written != std::string_view(image_).substr(offset, kSlotSize))
      collected_.emplace(static_cast<int32_t>(offset), written);
  }
  // A task going back to the slot it had left is on the disk before its new slot is cleared.
  moved_ = true;
  try {
    WriteCollected();
  } catch (const EWriteError&) {
    // Logged with its cause; the file may hold these tasks' runs, and they wait for the repair.
  }
}

void tMibEventList::ApplyRun(const TMibEventItem& task, bool write) {
  if (task.event.IsWeekly() && IsWeeklyDue(task.event, pass_instant_)) {
    TMibEvent after_run = task.event;
    after_run.last_run = Now();
    after_run.executed = 1;
    Replace(task.id, after_run, write);
  } else {
    Remove(task.id, task.event.repeat_hours > 0, write);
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
    IndexItems();
  }
  if (OnChange) OnChange();
}

TDateTime tMibEventList::ReferenceInstant() const {
  std::lock_guard lock(lock_);
  return reference_;
}

size_t tMibEventList::IndexOf(int32_t id) const {
  const auto found = index_of_id_.find(id);
  return found == index_of_id_.end() ? items_.size() : found->second;
}

void tMibEventList::Append(const TMibEventItem& item) {
  ++revision_;
  index_of_id_[item.id] = items_.size();
  items_.push_back(item);
  largest_id_ = std::max(largest_id_, item.id);
}

void tMibEventList::EraseAt(size_t index) {
  ++revision_;
  const int32_t id = items_[index].id;
  index_of_id_.erase(id);
  if (index + 1 != items_.size()) {
    items_[index] = std::move(items_.back());
    index_of_id_[items_[index].id] = index;
  }
  items_.pop_back();
  if (id == largest_id_) {
    largest_id_ = -1;
    for (const TMibEventItem& item : items_) largest_id_ = std::max(largest_id_, item.id);
  }
}

void tMibEventList::IndexItems() {
  index_of_id_.clear();
  for (size_t index = 0; index < items_.size(); ++index) index_of_id_[items_[index].id] = index;
}

std::string tMibEventList::SlotBytes(uint8_t used, const TMibEvent& event) {
  const TMibEvent::TBytes bytes = event.ToBytes();
  std::string slot(1, static_cast<char>(used));
  slot.append(bytes.begin(), bytes.end());
  return slot;
}

int32_t tMibEventList::FreeSlot(int32_t also_free) const {
  int32_t offset = free_.empty() ? static_cast<int32_t>(image_.size()) : *free_.begin();
  if (also_free >= 0) offset = std::min(offset, also_free);
  return offset;
}

void tMibEventList::Store(const std::vector<TSlotWrite>& writes) {
  if (unread_) throw EWriteError("File read/write error");
  for (const TSlotWrite& write : writes)
    if (write.offset + kSlotSize > kMaxFileBytes) throw EWriteError("File read/write error");
  for (const TSlotWrite& write : writes)
    collected_.try_emplace(write.offset,
                           image_.substr(static_cast<size_t>(write.offset), kSlotSize));
  if (collecting_) {
    ApplyToImage(writes);
    return;
  }
  const std::string image = image_;
  const std::set<int32_t> free = free_;
  ApplyToImage(writes);
  try {
    WriteCollected();
  } catch (const EWriteError&) {
    image_ = image;
    free_ = free;
    throw;
  }
}

void tMibEventList::WriteCollected() {
  // Only the slots whose bytes change; taken slots before cleared ones.
  std::vector<TSlotWrite> taken, cleared;
  for (const auto& [offset, on_disk] : collected_) {
    std::string now = image_.substr(static_cast<size_t>(offset), kSlotSize);
    if (now == on_disk) continue;
    (now[0] == 0 ? cleared : taken).push_back({offset, std::move(now)});
  }
  collected_.clear();
  const bool moved = std::exchange(moved_, false);
  if (taken.empty() && cleared.empty() && !needs_repair_) return;
  try {
    if (needs_repair_) {
      file_->ReplaceAll(image_);
      needs_repair_ = false;
      return;
    }
    // A moved task's new slot is on the disk before its old one is cleared: a crash between
    // the two keeps it twice rather than losing it. Otherwise one data sync for all the slots.
    WriteSlots(taken);
    if (moved && !cleared.empty()) file_->Sync();
    WriteSlots(cleared);
    file_->Sync();
  } catch (const EOSError& error) {
    // Some slots may have been written: the next write replaces the whole file.
    needs_repair_ = true;
    Log(error.Message(), kLogError);
    throw EWriteError("File read/write error");
  }
}

void tMibEventList::WriteSlots(const std::vector<TSlotWrite>& slots) {
  // Neighbouring slots go in one write.
  for (size_t first = 0; first < slots.size();) {
    size_t last = first;
    while (last + 1 < slots.size() && slots[last + 1].offset == slots[last].offset + kSlotSize)
      ++last;
    const auto from = static_cast<size_t>(slots[first].offset);
    const size_t length = (last - first + 1) * kSlotSize;
    file_->WriteAt(slots[first].offset, std::string_view(image_).substr(from, length));
    first = last + 1;
  }
}

void tMibEventList::ApplyToImage(const std::vector<TSlotWrite>& writes) {
  for (const TSlotWrite& write : writes) {
    Patch(image_, write.offset, write.bytes);
    if (write.bytes[0] == 0)
      free_.insert(write.offset);
    else
      free_.erase(write.offset);
  }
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
    // The next start is written before the old slot is cleared: a crash between the two keeps
    // the task twice rather than losing it.
    std::vector<TSlotWrite> writes;
    if (replanned) {
      replanned->file_offset = FreeSlot(removed.file_offset);
      writes.push_back({replanned->file_offset, SlotBytes(1, replanned->event)});
    }
    if (!replanned || replanned->file_offset != removed.file_offset)
      writes.push_back({removed.file_offset, std::string(kSlotSize, '\0')});
    moved_ = moved_ || (replanned && replanned->file_offset != removed.file_offset);
    Store(writes);
  }
  EraseAt(index);
  if (replanned) Append(*replanned);
}

void tMibEventList::Replace(int32_t id, const TMibEvent& event, bool write) {
  CheckTaskDates(event);
  std::lock_guard lock(lock_);
  const size_t index = IndexOf(id);
  if (index == items_.size()) RaiseUnknownId();
  TMibEventItem& item = items_[index];
  if (write) {
    const auto used = static_cast<uint8_t>(image_[static_cast<size_t>(item.file_offset)]);
    Store({{item.file_offset, SlotBytes(used, event)}});
  }
  item.event = event;
  ++revision_;
}

void tMibEventList::Log(const std::string& text, uint8_t kind) const {
  if (OnLog) OnLog(text, kind);
}

}  // namespace lkp
