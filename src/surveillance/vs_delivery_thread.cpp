#include "surveillance/vs_delivery_thread.h"

#include <algorithm>
#include <utility>

#include "platform/clock.h"

namespace lkp {

void TDeliveryThread::Abandon() {
  std::unique_lock gate(log_gate_);
  abandoned_ = true;
}

void TDeliveryThread::Log(const std::string& text, uint8_t level) {
  std::shared_lock gate(log_gate_);
  if (!abandoned_ && log_) log_(text, level);
}

TDeliveryThreads::~TDeliveryThreads() {
  // Every owner stops its threads first; this only keeps a forgotten one from outliving it loud.
  StopAll(true, 0);
}

void TDeliveryThreads::Start(const std::shared_ptr<TDeliveryThread>& thread) {
  std::lock_guard lock(mutex_);
  std::erase_if(threads_, [](const auto& kept) { return kept->Finished().TryWait(); });
  threads_.push_back(thread);
  thread->Start();
}

bool TDeliveryThreads::StopAll(bool force, uint32_t timeout_ms) {
  std::vector<std::shared_ptr<TDeliveryThread>> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (const auto& thread : threads) thread->Terminate();
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  for (const auto& thread : threads) {
    const int64_t left_ms = force ? 0 : std::max<int64_t>(deadline_ms - MonotonicMs(), 0);
    if (!thread->WaitFor(static_cast<uint32_t>(left_ms))) thread->Abandon();
  }
  return !threads.empty();
}

}  // namespace lkp
