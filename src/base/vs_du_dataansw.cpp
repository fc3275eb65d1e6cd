/*
 * tAnswList holds numbered tAnswItem objects in slots. CompleteAnswer fills an item under the
 * table's lock, and WaitAnswer moves an item out of the table into a unique_ptr before it waits.
 * An item's destructor empties its slot through Release, which makes its number free for reuse. A
 * slot's handed_out flag marks an item the table no longer owns, so the table's destructor cuts
 * that item's back pointer instead of deleting it. After NewAnswer, each number should end in
 * exactly one WaitAnswer or FreeAnswer.
 */
#include "base/vs_du_dataansw.h"

#include "base/message_wait.h"

namespace lkp {

tAnswItem::tAnswItem(tAnswList& table, int answer_id) : answer_id_(answer_id), table_(&table) {}

tAnswItem::~tAnswItem() {
  // The table is null once the table is gone, and the slot is then left alone.
  if (table_ != nullptr) table_->Release(answer_id_);
}

bool tAnswItem::Done() {
  return done_.TryWait();
}

bool tAnswItem::Complete(std::any result, std::string error_text) {
  std::lock_guard guard(lock_);
  // A set event means an earlier completion already won, so the first result and text stay.
  if (done_.TryWait()) return false;
  result_ = std::move(result);
  error_text_ = std::move(error_text);
  done_.Set();
  return true;
}

std::any* tAnswItem::WaitDone(uint32_t timeout_ms) {
  // A time-out or a quit request returns nullptr without looking at the result.
  if (WaitWithMessages(done_, timeout_ms) != kWaitSignalled) return nullptr;
  std::lock_guard guard(lock_);
  // A non-empty error text wins over any result stored with it.
  if (!error_text_.empty()) throw EAnswerError(error_text_);
  return result_.has_value() ? &result_ : nullptr;
}

tAnswList::~tAnswList() {
  std::lock_guard guard(lock_);
  for (Slot& slot : slots_) {
    if (slot.item == nullptr) continue;
    // Clearing the back pointer before deleting keeps the item's destructor from calling Release
    // on the table being destroyed. Handed-out items outlive the table this way.
    slot.item->table_ = nullptr;
    if (!slot.handed_out) delete slot.item;
  }
}

// The caller must hold lock_. It returns the lowest empty slot, so with slots [item, empty, item]
// it returns 1; with no empty slot it appends one.
int tAnswList::FreeSlot() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].item == nullptr) return static_cast<int>(i);
  }
  slots_.emplace_back();
  return static_cast<int>(slots_.size() - 1);
}

tAnswList::Slot& tAnswList::CheckedSlot(int answer_id) {
  if (answer_id < 0 || static_cast<size_t>(answer_id) >= slots_.size() ||
      slots_[static_cast<size_t>(answer_id)].item == nullptr) {
    throw EListError("Invalid index of answer");
  }
  return slots_[static_cast<size_t>(answer_id)];
}

tAnswItem& tAnswList::GetAnswer(int answer_id) {
  std::lock_guard guard(lock_);
  return *CheckedSlot(answer_id).item;
}

bool tAnswList::CompleteAnswer(int answer_id, std::any result, std::string error_text) {
  std::lock_guard guard(lock_);
  // An unknown number returns false rather than raising, because the waiter may already have given
  // up and freed its item.
  if (answer_id < 0 || static_cast<size_t>(answer_id) >= slots_.size()) return false;
  Slot& slot = slots_[static_cast<size_t>(answer_id)];
  return slot.item != nullptr && slot.item->Complete(std::move(result), std::move(error_text));
}

std::unique_ptr<tAnswItem> tAnswList::WaitAnswer(int answer_id, uint32_t timeout_ms) {
  // From here the item is freed whatever way the wait ends, unless it goes to the caller.
  std::unique_ptr<tAnswItem> owned;
  {
    std::lock_guard guard(lock_);
    Slot& slot = CheckedSlot(answer_id);
    // A second wait or a free on the same number is refused, so an item is never owned twice.
    if (slot.handed_out) throw EListError("Invalid index of answer");
    slot.handed_out = true;
    // From here the slot still points at the item, but the item belongs to `owned`. If WaitDone
    // raises or returns nullptr, `owned` deletes the item, and its destructor empties the slot.
    owned.reset(slot.item);
  }
  if (owned->WaitDone(timeout_ms) == nullptr) return nullptr;
  return owned;
}

void tAnswList::FreeAnswer(int answer_id) {
  std::lock_guard guard(lock_);
  Slot& slot = CheckedSlot(answer_id);
  if (slot.handed_out) throw EListError("Invalid index of answer");
  // The item's destructor empties the slot through Release.
  delete slot.item;
}

void tAnswList::Release(int answer_id) {
  std::lock_guard guard(lock_);
  // Resets both the pointer and handed_out, so the number can be reused.
  slots_[static_cast<size_t>(answer_id)] = Slot{};
}

}  // namespace lkp
