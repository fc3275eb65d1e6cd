#pragma once
// What the e-mail and FTP sending threads share: the state common to both modules, a stop that
// lets the transfer under way finish (or cuts it), the silence after a stop that gave up
// waiting, repeated failures told folded, and the owner's list of every thread it started.
//
// A thread's last log line comes before Execute returns, and the owner waits for Execute's end
// (not for the thread to leave the shared state), so a log handler is never called after the
// owner's StopThread or destructor has returned.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/thread.h"
#include "surveillance/vs_repeat_fold.h"

namespace lkp {

// "Dropped 2 pictures and 1 text: reason"; the kinds with none are left out.
std::string DroppedLine(size_t pictures, size_t texts, const std::string& reason);

// What a module shares with its threads, as far as both kinds of module go.
struct TDeliveryShared {
  using TLogEvent = std::function<void(void* sender, const std::string& text, uint8_t level)>;

  // Hands the module's prefix + text to the log event. These four outside the lock.
  void Log(const std::string& text, uint8_t level);
  // A failure, folded with its repeats (TRepeatFold).
  void LogFailure(const std::string& text, uint8_t level);
  // A line that is no failure, after the repeats of the last failure still untold.
  void LogOther(const std::string& text, uint8_t level);
  // The repeats of the last failure still untold, if any.
  void LogUntoldFailures();

  TCriticalSection lock;  // guards every field, also those of the derived state
  TLogEvent on_log;
  const void* running_thread = nullptr;  // the thread that works off the queue, or none
  TRepeatFold failures;

 protected:
  explicit TDeliveryShared(std::string prefix) : prefix_(std::move(prefix)) {}

 private:
  const std::string prefix_;  // "[e-mail] - "
};

// Terminate asks the thread to stop once its transfer under way has ended; Cut fails that
// transfer and every later one.
class TDeliveryThread : public TThread {
 public:
  void Cut() { CancelTransfer(); }
  // After a stop that gave up waiting: returns once no log call is in progress; none comes later.
  void Abandon();

 protected:
  explicit TDeliveryThread(std::shared_ptr<TDeliveryShared> shared) : shared_(std::move(shared)) {}

  // TDeliveryShared's, silent once the thread is abandoned.
  void Log(const std::string& text, uint8_t level);
  void LogFailure(const std::string& text, uint8_t level);
  void LogOther(const std::string& text, uint8_t level);
  // Under the lock: when `condition` holds, the module forgets the thread (in the same step, so a
  // request queued meanwhile starts a new one) and true returns.
  bool EndWhen(const std::function<bool()>& condition);
  virtual void CancelTransfer() = 0;

 private:
  std::shared_ptr<TDeliveryShared> shared_;
  std::shared_mutex log_gate_;  // held shared by every log call, exclusively by Abandon
  bool abandoned_ = false;
};

// Every thread a module started and has not yet seen end.
class TDeliveryThreads {
 public:
  // A transfer cut at a stop's deadline gets this long to give up; then its thread is abandoned.
  static constexpr uint32_t kCutWaitMs = 1000;

  ~TDeliveryThreads();

  // Starts `thread` and keeps it.
  void Start(const std::shared_ptr<TDeliveryThread>& thread);
  // Starts a `Thread` on `shared` unless one already works there (`shared->running_thread`,
  // which the thread clears when it lets go).
  template <typename Thread, typename Shared>
  void EnsureRunning(const std::shared_ptr<Shared>& shared) {
    std::shared_ptr<Thread> thread;
    {
      std::lock_guard guard(shared->lock);
      if (shared->running_thread) return;
      thread = std::make_shared<Thread>(shared);
      shared->running_thread = thread.get();
    }
    try {
      Start(thread);
    } catch (const std::exception&) {
      std::lock_guard guard(shared->lock);
      shared->running_thread = nullptr;
      throw;
    }
  }
  // Asks every thread to stop after its transfer under way; returns at once.
  void AskToStop();
  // Stops every thread: the transfers under way may go on until `cut_at_ms` (monotonic), then
  // they are cut, and each thread gets `cut_wait_ms` more to end; one still running then is
  // abandoned. True when any thread was there.
  bool StopAll(int64_t cut_at_ms, uint32_t cut_wait_ms);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<TDeliveryThread>> threads_;
};

}  // namespace lkp
