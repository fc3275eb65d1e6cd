/*
 * Builds every dispatching call on DispatchOnce, which runs this thread's Qt events and then its
 * own queue in one step. Each step pushes a frame on the thread's queue that carries the handler
 * to use (null when empty) and can receive an error, which DispatchOnce rethrows once the frame is
 * popped. Errors that reach no handled frame go to one process-wide application handler, which a
 * mutex guards because any thread may set or read it. The quit mark lives on the thread's queue,
 * and only RunMessageLoop clears it.
 */
#include "platform/message_loop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <iostream>
#include <mutex>

#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/thread_queue.h"

namespace lkp {

namespace {

std::mutex g_handler_mutex;
TExceptionHandler g_application_handler;

// Pushes a dispatch frame for one call.
class FrameScope {
 public:
  FrameScope(detail::ThreadQueue& queue, const TExceptionHandler* handler) : queue_(queue) {
    // An empty std::function is stored as null, the same as passing no handler at all.
    frame_.handler = handler && *handler ? handler : nullptr;
    queue_.PushFrame(frame_);
  }
  ~FrameScope() { queue_.PopFrame(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

  // The exchange leaves the frame without an error, so the same error is never taken twice.
  std::exception_ptr TakeError() { return std::exchange(frame_.error, nullptr); }

 private:
  detail::ThreadQueue& queue_;
  detail::DispatchFrame frame_;
};

// Runs Qt's events of this thread (which include our queue's wake-ups), then our queue itself so
// that a thread without a Qt dispatcher still gets its messages.
void DispatchOnce(detail::ThreadQueue& queue, const TExceptionHandler* handler,
                  QEventLoop::ProcessEventsFlags flags) {
  std::exception_ptr error;
  {
    FrameScope scope(queue, handler);
    QCoreApplication::processEvents(flags);
    queue.Drain();
    // The error is taken inside the scope and rethrown after it, so the frame is popped before the
    // exception unwinds further.
    error = scope.TakeError();
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace

namespace detail {

void HandleUncaughtDispatchError(const std::exception& error) {
  TExceptionHandler handler;
  {
    std::lock_guard lock(g_handler_mutex);
    // The handler is copied under the lock and called outside it, so the handler may itself call
    // SetApplicationExceptionHandler without a deadlock, and a concurrent reset cannot destroy the
    // function while it runs.
    handler = g_application_handler;
  }
  if (handler) {
    handler(error);
  } else {
    std::cerr << "Exception: " << error.what() << std::endl;
  }
}

}  // namespace detail

bool IsMainThread() {
  if (const auto* app = QCoreApplication::instance())
    return QThread::currentThread() == app->thread();
  // Without a Qt application, the main thread is the one whose thread id equals the process id.
  return syscall(SYS_gettid) == getpid();
}

void PostQuitMessage(int exit_code) {
  auto& queue = *detail::ThreadQueue::Current();
  // The mark is not cleared here or by nested waits; RunMessageLoop clears it when it returns the
  // exit code.
  queue.quit = true;
  queue.exit_code = exit_code;
  // Whoever ends the program, no window waiting for an answer may hold up the end.
  if (IsMainThread()) CancelModalWindows();
}

bool QuitRequested() {
  // A thread that has no queue has never posted a quit, so the answer is false.
  const auto* queue = detail::ThreadQueue::CurrentIfAny();
  return queue && queue->quit;
}

bool DispatchThreadMessages(const TExceptionHandler& handler) {
  auto queue = detail::ThreadQueue::Current();
  DispatchOnce(*queue, &handler, QEventLoop::AllEvents);
  return !queue->quit;
}

TWaitResult WaitDispatching(TEvent& event, uint32_t timeout_ms) {
  auto queue = detail::ThreadQueue::Current();
  queue->EnsurePump();
  const bool limited = timeout_ms != kInfinite;
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  // Setting the event wakes Qt's blocking dispatch so the loop checks the event at once; without
  // this, a set from another thread would be seen only at the next unrelated event.
  const auto wake = event.OnSet([dispatcher] {
    if (dispatcher) dispatcher->wakeUp();
  });
  // Ends the blocking dispatch at the deadline; the deadline itself is judged by the clock.
  QTimer deadline_timer;
  deadline_timer.setSingleShot(true);
  deadline_timer.setTimerType(Qt::PreciseTimer);
  while (true) {
    DispatchOnce(*queue, nullptr, QEventLoop::AllEvents);
    if (queue->quit) return TWaitResult::kQuit;
    if (event.TryWait()) return TWaitResult::kSignalled;
    // INT_MAX serves as no limit both for the timer and, cast to uint32_t, for the event wait on a
    // thread without Qt.
    int64_t remaining_ms = INT_MAX;
    if (limited) {
      // Clamped because QTimer takes an int: a deadline 3,000,000,000 ms away starts the timer at
      // INT_MAX ms, and the next pass computes the rest again.
      remaining_ms = std::min<int64_t>(deadline_ms - MonotonicMs(), INT_MAX);
      if (remaining_ms <= 0) return TWaitResult::kTimeout;
      deadline_timer.start(static_cast<int>(remaining_ms));
    }
    if (dispatcher) {
      // Blocks until a Qt event, the event's wake-up or the deadline timer arrives; the loop then
      // checks quit, event and deadline again, in that order.
      DispatchOnce(*queue, nullptr, QEventLoop::WaitForMoreEvents);
    } else {
      event.Wait(static_cast<uint32_t>(remaining_ms));  // no Qt here: nothing else to dispatch
    }
  }
}

int RunMessageLoop() {
  auto queue = detail::ThreadQueue::Current();
  queue->EnsurePump();
  // Errors in this loop go to the application handler instead of leaving it, so one failing
  // procedure does not end the loop.
  const TExceptionHandler to_application = detail::HandleUncaughtDispatchError;
  while (!queue->quit) DispatchOnce(*queue, &to_application, QEventLoop::WaitForMoreEvents);
  // Clearing the mark lets a later loop on this thread run instead of returning at once.
  queue->quit = false;
  return queue->exit_code;
}

void HandleDispatchError(std::exception_ptr error) {
  // Passed to the calling thread's queue, which holds the frames of the dispatching calls now
  // running.
  detail::ThreadQueue::Current()->HandleError(std::move(error));
}

void SetApplicationExceptionHandler(TExceptionHandler handler) {
  std::lock_guard lock(g_handler_mutex);
  g_application_handler = std::move(handler);
}

void EndThreadMessages() {
  detail::ThreadQueue::EndCurrent();
}

}  // namespace lkp
