#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/message_loop.h"
#include "platform/messages.h"

namespace lkp {

namespace {

// QThread objects whose TThread ended on the thread itself (after a stop gave up waiting): a
// QThread must not be deleted by its own thread, so they are deleted here once finished.
class FinishedThreads {
 public:
  // A thread may still be ending while the program exits: each gets its time.
  void AwaitAtExit() {
    std::vector<QThread*> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (QThread* thread : threads) {
      // One that never ends is left alone: deleting a running QThread aborts the process.
      if (thread->wait(QDeadlineTimer(2000))) delete thread;
    }
  }

  void Add(QThread* thread) {
    std::lock_guard lock(mutex_);
    threads_.push_back(thread);
  }

  void DeleteFinished() {
    std::lock_guard lock(mutex_);
    std::erase_if(threads_, [](QThread* thread) {
      if (!thread->isFinished()) return false;
      thread->wait();
      delete thread;
      return true;
    });
  }

 private:
  std::mutex mutex_;
  std::vector<QThread*> threads_;
};

FinishedThreads& OrphanedThreads() {
  // Never destroyed: a thread ending alone may still add itself while the static destructors run.
  static auto* const threads = new FinishedThreads;
  static const struct ExitWait {
    ~ExitWait() { threads->AwaitAtExit(); }
  } exit_wait;
  return *threads;
}

}  // namespace

TThread::TThread() = default;

TThread::~TThread() {
  if (!thread_) return;
  if (thread_ == QThread::currentThread()) {
    OrphanedThreads().Add(thread_);
  } else {
    // Execute has returned (the thread held this object until then); only Qt's exit is left.
    thread_->wait();
    delete thread_;
  }
}

void TThread::Start() {
  if (started_.exchange(true)) return;
  OrphanedThreads().DeleteFinished();
  thread_ = QThread::create([this, self = shared_from_this()]() mutable { Run(std::move(self)); });
  thread_->start();
  // The toolkit only warns when the system refuses a thread (no memory or descriptors left).
  if (!thread_->isRunning() && !thread_->isFinished()) {
    delete std::exchange(thread_, nullptr);  // with it the hold on this object
    finished_.Set();
    throw Exception("Cannot create a thread");
  }
}

void TThread::Run(std::shared_ptr<TThread> self) {
  stop_window_.store(AllocateHWnd([](TMessage&) -> LRESULT { return 0; }));
  if (terminated_.load()) PostMessage(stop_window_.load(), WM_QUIT);
  try {
    Execute();
  } catch (const std::exception& error) {
    std::lock_guard lock(error_mutex_);
    fatal_error_ = error.what();
  } catch (...) {
    std::lock_guard lock(error_mutex_);
    fatal_error_ = "Unknown exception";
  }
  DeallocateHWnd(stop_window_.exchange(0));
  EndThreadMessages();
  finished_.Set();
  self.reset();  // may end this object here when its owner has already let go
}

void TThread::Terminate() {
  terminated_.store(true);
  if (!started_.exchange(true)) finished_.Set();  // it will never run now
  stop_requested_.Set();
  if (const HWND window = stop_window_.load()) PostMessage(window, WM_QUIT);
  Wake();
}

bool TThread::WaitFor(uint32_t timeout_ms) {
  if (!IsMainThread()) return finished_.Wait(timeout_ms);
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  switch (WaitDispatching(finished_, timeout_ms)) {
    case TWaitResult::kSignalled:
      return true;
    case TWaitResult::kTimeout:
      return false;
    case TWaitResult::kQuit:
      break;
  }
  // The program is quitting: no more dispatching, but the thread still gets its time.
  if (timeout_ms == kInfinite) return finished_.Wait(kInfinite);
  const int64_t remaining_ms = deadline_ms - MonotonicMs();
  return finished_.Wait(static_cast<uint32_t>(std::max<int64_t>(remaining_ms, 0)));
}

std::string TThread::FatalError() const {
  std::lock_guard lock(error_mutex_);
  return fatal_error_;
}

bool TThread::SleepUnlessTerminated(uint32_t timeout_ms) {
  stop_requested_.Wait(timeout_ms);
  return Terminated();
}

bool TThread::DispatchUntilTerminated(uint32_t timeout_ms) {
  WaitDispatching(stop_requested_, timeout_ms);
  return Terminated();
}

void LowerCurrentThreadPriority() {
  // On Linux the nice value belongs to the thread when given its thread id.
  const auto thread_id = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice_value = getpriority(PRIO_PROCESS, thread_id);
  if (errno == 0) setpriority(PRIO_PROCESS, thread_id, nice_value + 1);
}

bool StopThread(std::shared_ptr<TThread>& thread, uint32_t timeout_ms) {
  if (!thread) return true;
  const auto stopping = std::exchange(thread, nullptr);
  stopping->Terminate();
  return stopping->WaitFor(timeout_ms);
}

}  // namespace lkp
