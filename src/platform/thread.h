#pragma once
// Worker threads on QThread, stopped cooperatively and never killed.
//
// A TThread lives in a std::shared_ptr (std::make_shared of the derived class). While Execute runs,
// the thread holds a reference to itself, so StopThread can give up waiting and drop the owner's
// reference without anything the thread still uses being freed under it: the object goes when
// Execute returns. Anything else the thread touches after a stop must likewise be held by shared
// ownership.
//
// The thread has a Qt event dispatcher, so it may own windows (platform/messages.h) and run
// RunMessageLoop or DispatchUntilTerminated.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/waitable_event.h"

class QThread;

namespace lkp {

class TThread : public std::enable_shared_from_this<TThread> {
 public:
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Runs Execute on a new thread; a second call does nothing. Raises Exception when the system
  // cannot create the thread (Finished is then set).
  void Start();
  // Asks the thread to stop: sets Terminated, wakes DispatchUntilTerminated and
  // SleepUnlessTerminated, ends a RunMessageLoop of the thread (by WM_QUIT to its stop window),
  // and calls Wake. Any thread.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }

  // Set when Execute has returned (or the thread never started and never will).
  TEvent& Finished() { return finished_; }
  // True when Execute ended within `timeout_ms`; keeps messages flowing on the main thread.
  bool WaitFor(uint32_t timeout_ms);
  // The message of an exception that ended Execute, else empty.
  std::string FatalError() const;

 protected:
  TThread();

  virtual void Execute() = 0;
  // Breaks the thread out of a blocking call (shut a socket down, notify a condition); runs on
  // the thread calling Terminate.
  virtual void Wake() {}

  // Waits up to `timeout_ms` or until Terminate; true when terminated.
  bool SleepUnlessTerminated(uint32_t timeout_ms);
  // Dispatches this thread's messages until Terminate or `timeout_ms`; true when terminated.
  bool DispatchUntilTerminated(uint32_t timeout_ms);

 private:
  void Run(std::shared_ptr<TThread> self);

  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  TEvent stop_requested_;
  TEvent finished_;
  QThread* thread_ = nullptr;
  std::atomic<uint64_t> stop_window_{0};  // HWND of the thread's loop, once it runs
  mutable std::mutex error_mutex_;
  std::string fatal_error_;
};

// Runs the calling thread one step below normal priority (a nice value one higher).
void LowerCurrentThreadPriority();

// The cooperative stop: Terminate, then wait up to `timeout_ms` while keeping messages flowing;
// a thread still running after that is left to finish on its own. Drops `thread` either way.
// True when the thread ended in time.
bool StopThread(std::shared_ptr<TThread>& thread, uint32_t timeout_ms);

}  // namespace lkp
