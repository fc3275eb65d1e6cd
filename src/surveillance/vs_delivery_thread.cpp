/*
 * Logging and shutdown for delivery threads. Each thread logs through a shared object that
 * prefixes its texts and folds repeated failures, and a per-thread gate lets Abandon stop a
 * thread's logging for good. TDeliveryThreads keeps the started threads, drops finished ones as
 * new ones start, and stops them in phases: ask every thread to stop, wait until a common cut
 * time, cut the ones still running, then wait a further period and abandon any stragglers.
 */
#include "surveillance/vs_delivery_thread.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/clock.h"

namespace lkp {

namespace {

std::string Counted(size_t count, const char* one, const char* many) {
  // For example, a count of 1 gives "1 picture" and a count of 3 gives "3 pictures".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The wait from now until `until_ms` (monotonic), none when that has passed.
uint32_t WaitUntilMs(int64_t until_ms) {
  // A deadline that has passed gives 0; the result stays below UINT32_MAX however far away the
  // deadline is.
  return static_cast<uint32_t>(std::clamp<int64_t>(until_ms - MonotonicMs(), 0, UINT32_MAX - 1));
}

}  // namespace

std::string DroppedLine(size_t pictures, size_t texts, const std::string& reason) {
  std::string what;
  if (pictures > 0) what = Counted(pictures, "picture", "pictures");
  // For example, DroppedLine(2, 1, "queue full") gives "Dropped 2 pictures and 1 text: queue
  // full".
  if (texts > 0) what += (what.empty() ? "" : " and ") + Counted(texts, "text", "texts");
  return "Dropped " + what + ": " + reason;
}

void TDeliveryShared::Log(const std::string& text, uint8_t level) {
  TLogEvent handler;
  {
    std::lock_guard guard(lock);
    handler = on_log;
  }
  // Called outside the lock with no camera, and with prefix_ in front of the text.
  if (handler) handler(nullptr, prefix_ + text, level);
}

void TDeliveryShared::LogFailure(const std::string& text, uint8_t level) {
  std::vector<TRepeatFold::Line> lines;
  {
    std::lock_guard guard(lock);
    // Folding happens under the lock; the lines it returns are logged after the lock is released.
    lines = failures.Failed(text, level, MonotonicMs());
  }
  for (const TRepeatFold::Line& line : lines) Log(line.text, line.level);
}

void TDeliveryShared::LogOther(const std::string& text, uint8_t level) {
  // Folded failures not yet reported are logged first, so they come out before the unrelated text.
  LogUntoldFailures();
  Log(text, level);
}

void TDeliveryShared::LogUntoldFailures() {
  std::optional<TRepeatFold::Line> untold;
  {
    std::lock_guard guard(lock);
    untold = failures.TakeUntold();
  }
  if (untold) Log(untold->text, untold->level);
}

void TDeliveryThread::Abandon() {
  // The exclusive lock waits for any Log already running; once it is taken, no later log from this
  // thread reaches shared_.
  std::unique_lock gate(log_gate_);
  abandoned_ = true;
}

void TDeliveryThread::Log(const std::string& text, uint8_t level) {
  // Shared locks let several log calls run at once, blocked only while Abandon holds the gate.
  std::shared_lock gate(log_gate_);
  if (!abandoned_) shared_->Log(text, level);
}

void TDeliveryThread::LogFailure(const std::string& text, uint8_t level) {
  std::shared_lock gate(log_gate_);
  if (!abandoned_) shared_->LogFailure(text, level);
}

void TDeliveryThread::LogOther(const std::string& text, uint8_t level) {
  std::shared_lock gate(log_gate_);
  if (!abandoned_) shared_->LogOther(text, level);
}

bool TDeliveryThread::EndWhen(const std::function<bool()>& condition) {
  std::lock_guard guard(shared_->lock);
  // The condition is tested under the shared lock, and running_thread is cleared only when it
  // still points at this thread.
  if (!condition()) return false;
  if (shared_->running_thread == this) shared_->running_thread = nullptr;
  return true;
}

TDeliveryThreads::~TDeliveryThreads() {
  // Every owner stops its threads first; this only keeps a forgotten one from outliving it loud.
  StopAll(MonotonicMs(), 0);
}

void TDeliveryThreads::Start(const std::shared_ptr<TDeliveryThread>& thread) {
  std::lock_guard lock(mutex_);
  // Finished threads are pruned before the new one is added, so the list holds only threads that
  // may still be running.
  std::erase_if(threads_, [](const auto& kept) { return kept->Finished().TryWait(); });
  threads_.push_back(thread);
  thread->Start();
}

void TDeliveryThreads::AskToStop() {
  std::lock_guard lock(mutex_);
  for (const auto& thread : threads_) thread->Terminate();
}

bool TDeliveryThreads::StopAll(int64_t cut_at_ms, uint32_t cut_wait_ms) {
  std::vector<std::shared_ptr<TDeliveryThread>> threads;
  {
    std::lock_guard lock(mutex_);
    // Swapping the list out lets the waits below run without the mutex; a Start during the stop
    // goes into the new, empty list.
    threads.swap(threads_);
  }
  for (const auto& thread : threads) thread->Terminate();
  for (const auto& thread : threads) {
    const uint32_t left_ms = WaitUntilMs(cut_at_ms);
    // Every thread shares one cut time: if the cut is 500 ms away and the first thread takes 300
    // ms, the second gets at most 200 ms, and a thread reached after the cut time is cut at once.
    if (left_ms > 0 && thread->WaitFor(left_ms)) continue;
    thread->Cut();
  }
  // The extra wait starts only after the cuts, and all the threads share this one deadline.
  const int64_t deadline_ms = MonotonicMs() + cut_wait_ms;
  for (const auto& thread : threads) {
    if (!thread->WaitFor(WaitUntilMs(deadline_ms))) thread->Abandon();
  }
  // True when any threads were stopped.
  return !threads.empty();
}

}  // namespace lkp
