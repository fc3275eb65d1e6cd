#pragma once
// Pending answers: a sender that expects an answer takes a numbered item, sends its number with
// the request and waits, with a time limit, until another party completes the item with a result
// or an error. Numbers are small and reused lowest first as soon as their item is gone.
//
// An item completed before its wait starts keeps its answer. Completion goes through the table
// (CompleteAnswer), under the table's lock, so a wait that times out and frees its item can never
// free it under a thread that is completing it.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/exceptions.h"
#include "platform/waitable_event.h"

namespace lkp {

class tAnswList;

class tAnswItem {
 public:
  tAnswItem(tAnswList& table, int answer_id);
  // Empties its slot in the owning table.
  virtual ~tAnswItem();
  tAnswItem(const tAnswItem&) = delete;
  tAnswItem& operator=(const tAnswItem&) = delete;

  int AnswerId() const { return answer_id_; }
  bool Done();
  // Waits until the item is completed or `timeout_ms` has passed; on the main thread window
  // messages keep flowing meanwhile and a quit request ends the wait. Completed with an error:
  // raises it. Completed with a result: the result. Otherwise nullptr.
  std::any* WaitDone(uint32_t timeout_ms);
  std::any& Result() { return result_; }

 private:
  friend class tAnswList;

  // The first completion wins; false for any later one.
  bool Complete(std::any result, std::string error_text);

  TCriticalSection lock_;
  std::any result_;
  std::string error_text_;
  TEvent done_;
  const int answer_id_;
  tAnswList* table_;  // null once the table is gone (a handed-out item may outlive it)
};

class tAnswList {
 public:
  tAnswList() = default;
  // Frees the items still waiting; items already handed out by WaitAnswer are let go.
  ~tAnswList();
  tAnswList(const tAnswList&) = delete;
  tAnswList& operator=(const tAnswList&) = delete;

  // A new item of `Item` (a tAnswItem or a descendant) in the lowest free slot; its answer id.
  template <typename Item = tAnswItem>
  int NewAnswer() {
    std::lock_guard guard(lock_);
    const int answer_id = FreeSlot();
    slots_[static_cast<size_t>(answer_id)].item = new Item(*this, answer_id);
    return answer_id;
  }

  // Raises "Invalid index of answer" for an id outside the table or a free slot.
  tAnswItem& GetAnswer(int answer_id);
  // Completes the item `answer_id` (a non-empty `error_text` makes its wait raise). False when
  // there is no such item any more (its wait has given up) or it was completed already.
  bool CompleteAnswer(int answer_id, std::any result, std::string error_text = {});
  // Waits up to `timeout_ms` for the item. With a result the caller receives the item; otherwise
  // (time-out, quit request, no result, or a raised error) the item is freed first.
  std::unique_ptr<tAnswItem> WaitAnswer(int answer_id, uint32_t timeout_ms);

  // Frees an item nobody will wait for (its request never left).
  void FreeAnswer(int answer_id);

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

 private:
  friend class tAnswItem;

  struct Slot {
    tAnswItem* item = nullptr;
    bool handed_out = false;  // owned by a WaitAnswer or its caller, not by the table
  };

  int FreeSlot();
  Slot& CheckedSlot(int answer_id);
  void Release(int answer_id);

  TCriticalSection lock_;
  std::vector<Slot> slots_;
};

// The error text an item was completed with.
LKP_DECLARE_EXCEPTION(EAnswerError, Exception)

}  // namespace lkp
