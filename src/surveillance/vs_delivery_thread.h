#pragma once
// What the e-mail and FTP sending threads share: the silence after a stop that gave up waiting,
// the wake that cancels the running transfer, and the owner's list of every thread it started.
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

#include "platform/thread.h"

namespace lkp {

class TDeliveryThread : public TThread {
 public:
  using TLogSink = std::function<void(const std::string& text, uint8_t level)>;

  // After a stop that gave up waiting: returns once no log call is in progress; none comes later.
  void Abandon();

 protected:
  explicit TDeliveryThread(TLogSink log) : log_(std::move(log)) {}

  void Log(const std::string& text, uint8_t level);
  // Fails the running transfer and every later one.
  virtual void CancelTransfer() = 0;

 private:
  void Wake() final { CancelTransfer(); }

  TLogSink log_;
  std::shared_mutex log_gate_;  // held shared by every log call, exclusively by Abandon
  bool abandoned_ = false;
};

// Every thread a module started and has not yet seen end.
class TDeliveryThreads {
 public:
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
  // Asks every thread to stop and waits up to `timeout_ms` for all of them (not at all when
  // `force`); those still running then are abandoned. True when any thread was there.
  bool StopAll(bool force, uint32_t timeout_ms);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<TDeliveryThread>> threads_;
};

}  // namespace lkp
