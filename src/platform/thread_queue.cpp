/*
 * Keeps one queue per thread in a thread-local holder, made by the first Current() and closed when
 * the thread exits or calls EndCurrent. Other threads append posted messages or send calls under
 * the mutex and ask for a wake-up, which is a Qt event posted to the owner thread's MessagePump.
 * The pump drains sends first, then posted messages one at a time, checking for new sends after
 * each. A sender blocks in WaitForReply and meanwhile answers sends aimed at it. Procedure errors
 * go to the innermost DispatchFrame, and timers map window and id pairs to Qt timers on the pump.
 */
#include "platform/thread_queue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>

#include "platform/exceptions.h"

namespace lkp::detail {

namespace {

// Registered once during static initialization, so every thread's pump recognises the same wake-up
// type.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Made by the posting thread and read by the owner thread once Qt delivers it: the hand-over goes
// through Qt's posted-event list, whose lock ThreadSanitizer cannot see (tests/tsan.supp names
// this function, and so only this event).
QEvent* NewWakeEvent() {
  return new QEvent(kWakeEvent);
}

// Receives the wake-ups and timers of one thread's queue inside Qt's dispatching.
class MessagePump : public QObject {
 public:
  explicit MessagePump(ThreadQueue& queue) : queue_(queue) {}

  bool event(QEvent* event) override {
    // Only the wake type is handled here; every other event goes to the base class, which routes
    // timer events to timerEvent below.
    if (event->type() != kWakeEvent) return QObject::event(event);
    queue_.Drain();
    return true;
  }

 protected:
  void timerEvent(QTimerEvent* event) override { queue_.OnTimer(event->timerId()); }

 private:
  ThreadQueue& queue_;
};

// Ends the thread's messages when the thread exits without having done so itself.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  // Runs at thread exit: closing makes later Post and PushSend return false and releases any
  // thread still waiting for a reply from this one.
  ~QueueHolder() {
    if (queue) queue->Close();
  }
};

thread_local QueueHolder t_holder;

}  // namespace

std::shared_ptr<ThreadQueue> ThreadQueue::Current() {
  if (!t_holder.queue) t_holder.queue = std::make_shared<ThreadQueue>();
  return t_holder.queue;
}

ThreadQueue* ThreadQueue::CurrentIfAny() {
  return t_holder.queue.get();
}

void ThreadQueue::EndCurrent() {
  // The holder is cleared before closing, so a later Current() on this thread builds a fresh queue
  // and the exiting holder finds nothing left to close.
  if (t_holder.queue) std::exchange(t_holder.queue, nullptr)->Close();
}

ThreadQueue::~ThreadQueue() = default;

bool ThreadQueue::Post(TMessage&& message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    posted_.push_back(std::move(message));
  }
  RequestWake();
  return true;
}

bool ThreadQueue::PushSend(const std::shared_ptr<SendCall>& call) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    sends_.push_back(call);
  }
  // A thread blocked in WaitForReply waits on changed_, so an incoming send must wake it to be
  // answered there.
  changed_.notify_all();
  RequestWake();
  return true;
}

void ThreadQueue::RequestWake() {
  std::lock_guard lock(mutex_);
  // wake_pending_ keeps at most one wake event in flight; with no pump yet, nothing is posted and
  // the items stay queued.
  if (!pump_ || wake_pending_) return;
  wake_pending_ = true;
  QCoreApplication::postEvent(pump_, NewWakeEvent());
}

void ThreadQueue::EnsurePump() {
  std::lock_guard lock(mutex_);
  if (pump_) return;
  // Posted Qt events reach a thread only through its dispatcher; a thread not started by Qt has
  // none until an event loop is made there.
  if (QCoreApplication::instance() && !QAbstractEventDispatcher::instance()) QEventLoop ensure;
  // Created on the owner thread, so Qt delivers its posted events and timers on that thread.
  pump_ = new MessagePump(*this);
}

void ThreadQueue::Drain() {
  {
    std::lock_guard lock(mutex_);
    // Cleared before draining, so a Post that races with this drain posts a fresh wake event
    // instead of being lost.
    wake_pending_ = false;
  }
  DrainSends();
  while (!Stopped()) {
    TMessage message;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return;
      message = std::move(posted_.front());
      posted_.pop_front();
    }
    Run(message, true);
    DrainSends();
  }
  // A procedure error stopped the drain: what is left waits for the next dispatch.
  RequestWake();
}

void ThreadQueue::DrainSends() {
  while (!Stopped()) {
    std::shared_ptr<SendCall> call;
    {
      std::lock_guard lock(mutex_);
      if (sends_.empty()) return;
      call = std::move(sends_.front());
      sends_.pop_front();
    }
    RunAndAnswer(call);
  }
}

void ThreadQueue::RunAndAnswer(const std::shared_ptr<SendCall>& call) {
  const LRESULT result = Run(call->message, true);
  ThreadQueue& sender = *call->sender;
  {
    // done is guarded by the sender's mutex; the notify wakes its WaitForReply.
    std::lock_guard lock(sender.mutex_);
    call->result = result;
    call->done = true;
  }
  sender.changed_.notify_all();
}

void ThreadQueue::WaitForReply(SendCall& call) {
  std::unique_lock lock(mutex_);
  // If A sends to B and waits, and B sends to A meanwhile, B's call lands in A's sends_, A answers
  // it here with the lock released, then goes back to waiting for its own reply.
  while (!call.done) {
    if (sends_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto incoming = std::move(sends_.front());
    sends_.pop_front();
    lock.unlock();
    RunAndAnswer(incoming);
    lock.lock();
  }
}

LRESULT ThreadQueue::Run(TMessage& message, bool catch_errors) {
  // WM_QUIT has no window; it only records quit and the exit code from wparam for the loop to
  // read.
  if (message.message == WM_QUIT) {
    quit = true;
    exit_code = static_cast<int>(message.wparam);
    return 0;
  }
  const auto procedure = FindWindowProcedure(message.handle);
  // A message for a window that no longer exists is dropped with result 0.
  if (!procedure) return 0;
  if (!catch_errors) return (*procedure)(message);
  try {
    return (*procedure)(message);
  } catch (...) {
    HandleError(std::current_exception());
    return 0;
  }
}

void ThreadQueue::HandleError(std::exception_ptr error) {
  // A frame without a handler keeps only its first error, which stops its drain; one with a
  // handler receives it directly; with no frame the application handler does. Non-standard
  // exceptions become "Unknown exception".
  DispatchFrame* frame = frames_.empty() ? nullptr : frames_.back();
  if (frame && !frame->handler) {
    if (!frame->error) frame->error = error;
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    frame ? (*frame->handler)(e) : HandleUncaughtDispatchError(e);
  } catch (...) {
    const Exception unknown("Unknown exception");
    frame ? (*frame->handler)(unknown) : HandleUncaughtDispatchError(unknown);
  }
}

void ThreadQueue::StartTimer(HWND handle, uintptr_t timer_id, uint32_t interval_ms) {
  EnsurePump();
  StopTimer(handle, timer_id);
  // Starting an existing id first stops it, so the new interval replaces it; the interval is
  // clamped because Qt takes an int, and a Qt id of 0 means refused, so nothing is recorded.
  const int qt_id = pump_->startTimer(static_cast<int>(std::min<uint32_t>(interval_ms, INT32_MAX)));
  if (qt_id == 0) return;
  timer_ids_[{handle, timer_id}] = qt_id;
  timers_[qt_id] = {handle, timer_id};
}

bool ThreadQueue::StopTimer(HWND handle, uintptr_t timer_id) {
  const auto found = timer_ids_.find({handle, timer_id});
  if (found == timer_ids_.end()) return false;
  pump_->killTimer(found->second);
  timers_.erase(found->second);
  timer_ids_.erase(found);
  return true;
}

void ThreadQueue::StopTimers(HWND handle) {
  while (true) {
    // Keys sort by handle, then id, so this finds the handle's lowest id; each StopTimer erases
    // it, and the loop ends at another handle's key.
    const auto first = timer_ids_.lower_bound({handle, 0});
    if (first == timer_ids_.end() || first->first.first != handle) return;
    StopTimer(handle, first->first.second);
  }
}

void ThreadQueue::OnTimer(int qt_timer_id) {
  const auto found = timers_.find(qt_timer_id);
  if (found == timers_.end()) return;
  const auto [handle, timer_id] = found->second;
  // A timer whose window is gone is not delivered; all of that window's timers are stopped
  // instead.
  if (!FindWindowProcedure(handle)) {
    StopTimers(handle);
    return;
  }
  TMessage message{handle, WM_TIMER, timer_id, 0, {}};
  Run(message, true);
}

void ThreadQueue::Close() {
  std::deque<TMessage> dropped;
  std::deque<std::shared_ptr<SendCall>> unanswered;
  QObject* pump = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    dropped.swap(posted_);
    unanswered.swap(sends_);
    pump = std::exchange(pump_, nullptr);
  }
  // Unanswered sends are marked done with result left at 0, so their senders stop waiting.
  for (const auto& call : unanswered) {
    {
      std::lock_guard lock(call->sender->mutex_);
      call->done = true;
    }
    call->sender->changed_.notify_all();
  }
  timer_ids_.clear();
  timers_.clear();
  delete pump;  // its timers and pending wake-ups go with it
}

bool ThreadQueue::Closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace lkp::detail
