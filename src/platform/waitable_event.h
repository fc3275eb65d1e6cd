#pragma once
// The waitable "handle" of the system: an event that any thread can set and any thread can wait
// for. Processes started by RunProcess expose one that is set when the child has ended, so a
// program, a worker thread and a child process are all waited for the same way.
//
// A thread that waits while keeping its messages flowing (WaitWithMessages) registers its wake-up
// with the event, so setting the event ends that wait at once without polling.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace lkp {

// All bits set: wait without limit.
constexpr uint32_t kInfinite = 0xFFFFFFFF;

class TEvent {
 public:
  // A manual-reset event stays set until Reset; an auto-reset one lets exactly one wait through
  // per Set.
  explicit TEvent(bool manual_reset = true, bool initially_set = false);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void Set();
  void Reset();
  // True when the event was set within `timeout_ms` (kInfinite: no limit). Durations follow the
  // monotonic clock of the system.
  bool Wait(uint32_t timeout_ms);
  // Does not block; takes the signal of an auto-reset event.
  bool TryWait();

  // Calls `wake` (from the setting thread) at every Set while the returned token lives.
  class WakeToken;
  [[nodiscard]] WakeToken OnSet(std::function<void()> wake);

 private:
  using WakeList = std::list<std::function<void()>>;

  bool TakeSignalLocked();

  const bool manual_reset_;
  bool signalled_;
  std::mutex mutex_;
  std::condition_variable changed_;
  WakeList wakes_;
};

class TEvent::WakeToken {
 public:
  WakeToken(TEvent& event, TEvent::WakeList::iterator entry) : event_(&event), entry_(entry) {}
  WakeToken(WakeToken&& other) noexcept
      : event_(std::exchange(other.event_, nullptr)), entry_(other.entry_) {}
  WakeToken& operator=(WakeToken&&) = delete;
  ~WakeToken();

 private:
  TEvent* event_;
  TEvent::WakeList::iterator entry_;
};

using TEventPtr = std::shared_ptr<TEvent>;

}  // namespace lkp
