/*
 * Keeps every window in one process-wide table that maps a handle to its owner thread's queue and
 * its procedure. Posting and sending look the window up there and hand the message to the owner's
 * queue. A send from the owner thread runs the procedure at once, while a cross-thread send
 * becomes a shared call record that the sender waits on. Timer calls are accepted only from the
 * owner thread, which OwnWindow checks. Lookups return copies of the entry, so the owner and
 * procedure stay alive after the lock is released, even if the window is removed meanwhile.
 */
#include "platform/messages.h"

#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/plain_text.h"
#include "platform/thread_queue.h"

namespace lkp {

namespace {

struct Window {
  std::shared_ptr<detail::ThreadQueue> owner;
  // Shared, so that a copy taken by Find keeps the procedure alive while it runs even after
  // DeallocateHWnd removes the entry.
  std::shared_ptr<TWindowProc> procedure;
};

class WindowTable {
 public:
  HWND Add(Window window) {
    std::lock_guard lock(mutex_);
    const HWND handle = next_handle_;
    // Handles are never reused, so a stale handle can never reach a newer window.
    next_handle_ += 4;
    windows_.emplace(handle, std::move(window));
    return handle;
  }

  void Remove(HWND handle) {
    std::lock_guard lock(mutex_);
    windows_.erase(handle);
  }

  std::optional<Window> Find(HWND handle) {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(handle);
    if (found == windows_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::mutex mutex_;
  // Starting at 0x10004 in steps of 4, the handles run 0x10004, 0x10008, and so on, and never 0,
  // which means no window.
  HWND next_handle_ = 0x10004;
  std::unordered_map<HWND, Window> windows_;
};

WindowTable& Windows() {
  // Never destroyed: a thread left to end alone may still remove its window while the program
  // exits and runs the static destructors.
  static auto* const table = new WindowTable;
  return *table;
}

// The live window of the calling thread, or nullopt.
std::optional<Window> OwnWindow(HWND handle) {
  auto window = Windows().Find(handle);
  // The owner is compared by pointer with the calling thread's own queue; a thread that has no
  // queue gets null and matches no window.
  if (!window || window->owner.get() != detail::ThreadQueue::CurrentIfAny()) return std::nullopt;
  return window;
}

}  // namespace

namespace detail {

std::shared_ptr<TWindowProc> FindWindowProcedure(HWND handle) {
  const auto window = Windows().Find(handle);
  // A window whose thread has ended counts as gone, even while its entry is still in the table.
  if (!window || window->owner->Closed()) return nullptr;
  return window->procedure;
}

}  // namespace detail

HWND AllocateHWnd(TWindowProc procedure) {
  auto owner = detail::ThreadQueue::Current();
  owner->EnsurePump();
  return Windows().Add({std::move(owner), std::make_shared<TWindowProc>(std::move(procedure))});
}

void DeallocateHWnd(HWND handle) {
  // Timers are stopped only when the call comes from the owner thread; from another thread the
  // entry is still removed.
  if (const auto window = OwnWindow(handle)) window->owner->StopTimers(handle);
  Windows().Remove(handle);
}

bool IsWindow(HWND handle) {
  return detail::FindWindowProcedure(handle) != nullptr;
}

bool PostMessage(HWND handle, uint32_t message, WPARAM wparam, LPARAM lparam, std::any payload) {
  const auto window = Windows().Find(handle);
  if (!window) return false;
  // Whether the message is taken is decided by the owner's queue, for example false once its
  // thread has ended.
  return window->owner->Post({handle, message, wparam, lparam, std::move(payload)});
}

LRESULT SendMessage(HWND handle, uint32_t message, WPARAM wparam, LPARAM lparam, std::any payload) {
  const auto window = Windows().Find(handle);
  if (!window) return 0;
  TMessage call_message{handle, message, wparam, lparam, std::move(payload)};
  // On the owner thread the procedure runs directly without queuing, so a send made from inside a
  // procedure re-enters the procedure.
  if (window->owner.get() == detail::ThreadQueue::CurrentIfAny()) {
    return window->owner->Run(call_message, false);
  }
  // The sender needs its own queue so that, while it waits, it can still run sends that other
  // threads make to it.
  auto sender = detail::ThreadQueue::Current();
  auto call = std::make_shared<detail::SendCall>();
  call->message = std::move(call_message);
  call->sender = sender;
  // When the owner's queue refuses the call, the sender gets 0 and does not wait.
  if (!window->owner->PushSend(call)) return 0;
  sender->WaitForReply(*call);
  return call->result;
}

uint32_t RegisterWindowMessage(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, uint32_t> registered;
  // Lower-casing the key makes "MyMsg" and "mymsg" one entry.
  const std::string key = LowerCase(name);
  std::lock_guard lock(mutex);
  const auto [entry, added] =
      registered.emplace(key, kFirstRegisteredMessage + static_cast<uint32_t>(registered.size()));
  return entry->second;
}

bool SetTimer(HWND handle, uintptr_t timer_id, uint32_t interval_ms) {
  const auto window = OwnWindow(handle);
  if (!window) return false;
  window->owner->StartTimer(handle, timer_id, interval_ms);
  return true;
}

bool KillTimer(HWND handle, uintptr_t timer_id) {
  const auto window = OwnWindow(handle);
  // False both for a handle of another thread and for a timer id that is not running.
  return window && window->owner->StopTimer(handle, timer_id);
}

}  // namespace lkp
