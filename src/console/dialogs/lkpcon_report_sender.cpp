/*
 * Queues error reports and sends them one at a time on a worker thread that the first Send starts.
 * The sender holds the thread through a shared pointer. Add pushes a request under the mutex,
 * clears the idle event and wakes the worker. The worker pops requests until the queue is empty,
 * then sets idle and waits for more work. The destructor waits for idle, bounded by exit_wait_ms
 * and the exit deadline, and then asks the thread to terminate.
 */
#include "console/dialogs/lkpcon_report_sender.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "base/tolvan_http.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/waitable_event.h"

namespace lkp {

// Owns the queue and the client; it keeps itself alive while it runs, so the sender may go first.
class TReportThread : public TThread {
 public:
  TReportThread(std::string host, const TReportSenderLimits& limits) : host_(std::move(host)) {
    http_.SetConnectTimeout(limits.connect_timeout_ms);
    http_.ReadTimeout = limits.read_timeout_ms;
  }

  void Add(TReportRequest request) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(request));
    // Idle is reset under the same lock as the push, so a WaitUntilIdle that starts after Add
    // cannot see the idle state left over from the empty queue.
    idle_.Reset();
    work_.Set();
  }

  bool WaitUntilIdle(uint32_t timeout_ms) { return idle_.Wait(timeout_ms); }

 protected:
  void Execute() override {
    while (!Terminated()) {
      TReportRequest request;
      bool taken = false;
      {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) {
          // Idle is set only while the lock shows an empty queue, so it is never set while a
          // request is still waiting.
          idle_.Set();
        } else {
          request = std::move(pending_.front());
          pending_.pop_front();
          taken = true;
        }
      }
      if (!taken) {
        work_.Wait(kInfinite);
        continue;
      }
      try {
        SendReportRequest(http_, host_, request);
      } catch (const std::exception&) {
        // No server, no network or a silent one: the report is lost and the program goes on.
      }
    }
  }

  // Setting work_ lets a worker that is blocked on the empty queue go round the loop again and
  // check Terminated().
  void Wake() override { work_.Set(); }

 private:
  const std::string host_;
  TTolvanHttp http_;
  std::mutex mutex_;
  std::deque<TReportRequest> pending_;
  TEvent work_{false};
  TEvent idle_{true, true};
};

TReportSender::TReportSender(std::string host, TReportSenderLimits limits)
    : host_(std::move(host)), limits_(limits) {}

TReportSender::~TReportSender() {
  if (!thread_) return;
  int64_t wait_ms = limits_.exit_wait_ms;
  if (exit_deadline_ms_)
    wait_ms = std::clamp<int64_t>(exit_deadline_ms_ - MonotonicMs(), 0, wait_ms);
  thread_->WaitUntilIdle(static_cast<uint32_t>(wait_ms));
  thread_->Terminate();
}

bool TReportSender::Send(TReportRequest request) {
  if (host_.empty()) return false;
  if (!thread_) {
    thread_ = std::make_shared<TReportThread>(host_, limits_);
    thread_->Start();
  }
  thread_->Add(std::move(request));
  return true;
}

bool TReportSender::WaitUntilIdle(uint32_t timeout_ms) {
  // Without a thread nothing was ever queued, so this counts as idle at once.
  return !thread_ || thread_->WaitUntilIdle(timeout_ms);
}

}  // namespace lkp
