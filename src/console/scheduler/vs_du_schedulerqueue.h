#pragma once
// The scheduler's task list and its task file "lkp.wtl".
//
// The file is a plain sequence of 50-byte slots: a used byte (1 holds a task, 0 is free) and the
// 49-byte task record. A deleted task leaves a free slot of zeros in place, an added task takes
// the first free slot or goes at the end; slots never move and the file never shrinks. The list
// holds the file open under an exclusive lock for its whole life, so a second console (or any
// writer honouring the lock) cannot change or run the same tasks. A change rewrites only the
// slots whose bytes change, in place, and pushes them to the disk with one data sync (a due pass
// with all its tasks is one change); the whole file is replaced atomically only to repair it (a
// torn tail, or a slot write that failed), through a symbolic link the file it leads to. A write
// that fails is logged with its cause, raises EWriteError "File read/write error" and leaves the
// list as it was.
//
// Loading forgives what a crash or another version can leave: a torn last slot (bytes after the
// last whole slot; the next write drops them) when every whole slot before it is free or holds a
// sound task, and a slot whose dates the rules cannot work with, which stays in the file but not
// in the list. Both are logged. A tail behind a slot that is neither had bytes lost or added
// elsewhere: the file is refused with "File read/write error". A refused file (also one that is
// no regular file or is larger than kMaxFileBytes) is left as it is and none of its tasks runs.
//
// Tasks are numbered at load 0, 1, 2, ... in file order, and a new task gets the largest number
// plus 1. The list is kept in next-run order (Changed), measured from the instant of the last
// sort. All methods take the list's lock; callbacks and events run outside it, but for the log
// lines of failed writes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/scheduler/vs_du_schedulerevent.h"
#include "console/scheduler/vs_du_schedulerrules.h"
#include "platform/critical_section.h"
#include "platform/locked_file.h"

namespace lkp {

struct TMibEventItem {
  int32_t file_offset = 0;  // of its slot; a task whose write failed keeps its older slot's
  int32_t id = 0;
  TMibEvent event;
};

class tMibEventList {
 public:
  static constexpr int kSlotSize = 1 + TMibEvent::kSize;
  static constexpr const char* kFileName = "lkp.wtl";
  static constexpr int64_t kMaxFileBytes = 16 << 20;
  // Kinds of the lines the list logs.
  static constexpr uint8_t kLogError = 1;

  using TChangeEvent = std::function<void()>;
  using TLogEvent = std::function<void(const std::string& text, uint8_t kind)>;
  using TItemCallback = std::function<void(const TMibEventItem& item)>;
  using TActionCheck = std::function<bool(int32_t action_id)>;
  using TEndRequest = std::function<bool()>;

  // Opens and locks the task file in `folder`, creating it empty when missing; raises EOSError
  // when it can be neither read nor created, is held by another list, is no regular file or is
  // too large. Tasks are read by LoadEvents.
  explicit tMibEventList(const std::string& folder);
  // The same over a file opened by the caller (tests watch or break its writes).
  explicit tMibEventList(std::unique_ptr<TLockedFile> file);
  tMibEventList(const tMibEventList&) = delete;
  tMibEventList& operator=(const tMibEventList&) = delete;

  // Reads the file anew into the list; ends with Changed, also when reading fails. A file that
  // cannot be read raises EOSError, a damaged one EReadError: the list is then empty, and every
  // write raises EWriteError until a load succeeds.
  void LoadEvents();
  // Stores a copy of `event` (state planned) as a new task; returns its id. A start or last run
  // that is no task date raises EConvertError "Invalid task date" before anything changes.
  int32_t AddEvent(const TMibEvent& event);
  // Removes the task; with `replan` a repeating task comes back, in the same write, under a new
  // id with its start moved past now. An unknown id does nothing.
  void DeleteEvent(int32_t id, bool replan);
  // Replaces the task's record, rewriting its slot when `write_to_file`. An unknown id raises
  // EListError "Event index is out of range"; a record with no task date EConvertError.
  void UpdateEvent(int32_t id, const TMibEvent& event, bool write_to_file);
  // A copy; an unknown id raises EListError "Event index is out of range".
  TMibEvent GetEvent(int32_t id) const;
  int Count() const;

  // Calls `callback` with a copy of each task, first to last. False when the list was empty or
  // the callback raised (logged; the walk ends there).
  bool ForEachEvent(const TItemCallback& callback);

  // The due pass: takes the due tasks in next-run order up to the first one that is not due,
  // writes all their changes (a one-time task removed or re-planned, a weekly task's last run)
  // with one data sync, and only then gives `send_action` each task as it was found due. When
  // the changes cannot be written no task is sent; the changes hold in memory only, so the tasks
  // are due again after a restart. Errors are logged and the pass goes on; it always ends sorted.
  // A pass started while another runs (an action dispatching messages) returns at once.
  // `end_requested` is asked before each task: once it answers true the pass ends there, and the
  // tasks not sent are put back as they were, in the list and in their slots, due again (at the
  // next start) - unless the list changed meanwhile, when their runs stand.
  void ProcessDueEvents(const TItemCallback& send_action, const TEndRequest& end_requested = {});
  // Whether any task is due now; sets the pass instant the due rules measure against.
  bool AnyEventDue();

  // While an update bracket is open, Changed neither sorts nor announces.
  void BeginUpdate();
  void EndUpdate();
  // Sorts by next run from now and calls OnChange.
  void Changed();
  // The instant the list was last sorted from; next runs shown with the list use it.
  TDateTime ReferenceInstant() const;

  const std::string& FileName() const { return file_->Path(); }
  // Whether the file's path still leads to the file the list holds: false once it was removed
  // (its folder with it) or replaced.
  bool FileStillNamed() const { return file_->StillNamed(); }

  TChangeEvent OnChange;
  TLogEvent OnLog;
  // The actions tasks may name, for telling a damaged file from a torn one; unset, any id.
  TActionCheck IsRegisteredAction;

 private:
  // A slot's new bytes.
  struct TSlotWrite {
    int32_t offset;
    std::string bytes;
  };

  // Raises EReadError unless every whole slot before the torn tail is free or a sound task.
  void CheckTornTail(const std::string& bytes, size_t whole) const;
  size_t IndexOf(int32_t id) const;  // items_.size() when absent
  int32_t NextId() const { return largest_id_ + 1; }
  void Append(const TMibEventItem& item);
  // Fills the removed item's place with the last one: the next Changed sorts again.
  void EraseAt(size_t index);
  void IndexItems();
  static std::string SlotBytes(uint8_t used, const TMibEvent& event);
  // Where a new task goes: the first free slot (counting `also_free`), else the end.
  int32_t FreeSlot(int32_t also_free = -1) const;
  // What the list held before a pass's changes.
  struct TSnapshot {
    std::vector<TMibEventItem> items;
    std::string image;
    std::set<int32_t> free;
    int32_t largest_id;
  };

  // Writes the slots in place, or the whole file when it needs repair; raises EWriteError and
  // leaves the image as it was. While a pass collects, only notes them (WriteCollected writes).
  void Store(const std::vector<TSlotWrite>& writes);
  // Writes the noted slots that changed: taken ones first, then cleared ones.
  void WriteCollected();
  void WriteSlots(const std::vector<TSlotWrite>& slots);
  void ApplyToImage(const std::vector<TSlotWrite>& writes);
  // The changes of the due pass and of the public methods; `write` first writes them to the file.
  void Remove(int32_t id, bool replan, bool write);
  void Replace(int32_t id, const TMibEvent& event, bool write);
  // A pass's due tasks in next-run order, whether each one's run was written (only those are
  // sent), and what the list held before and right after their runs.
  struct TDuePass {
    std::vector<TMibEventItem> due;
    std::vector<bool> written;
    TSnapshot before;
    uint64_t revision = 0;
  };
  // Applies the due tasks' runs and writes them; none counts as written when the writes failed.
  TDuePass StoreDueChanges();
  // Takes back the runs of the due tasks from `unsent` on: the list as if the pass had stopped
  // before that task, the file's slots rewritten to match.
  void PutBackUnsent(const TDuePass& pass, size_t unsent);
  // A due task's run: a weekly task's last run, a one-time task removed or re-planned.
  void ApplyRun(const TMibEventItem& task, bool write);
  void Log(const std::string& text, uint8_t kind) const;

  mutable TCriticalSection lock_;
  std::unique_ptr<TLockedFile> file_;
  std::string image_;                         // the file's whole slots as last read or written
  std::set<int32_t> free_;                    // offsets of image_'s free slots
  bool needs_repair_ = false;                 // the file may differ from image_
  bool collecting_ = false;                   // a pass notes its slot writes
  bool moved_ = false;                        // a noted write moves a task to another slot
  std::map<int32_t, std::string> collected_;  // noted slots: their bytes on the disk
  bool unread_ = false;                       // the last load could not read the file: no writes
  std::vector<TMibEventItem> items_;
  uint64_t revision_ = 0;  // counts the changes of items_
  std::unordered_map<int32_t, size_t> index_of_id_;
  int32_t largest_id_ = -1;
  bool updating_ = false;
  bool passing_ = false;
  TDateTime reference_ = 0;
  TDateTime pass_instant_ = 0;
};

}  // namespace lkp
