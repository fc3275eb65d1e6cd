#pragma once
// Waits and actions that ride the calling thread's message flow. Timeouts are real time, whatever
// clock a test has put in place of the monotonic one.

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/message_loop.h"

namespace lkp::test {

// Dispatches messages until `condition` holds; false after `timeout_ms`.
inline bool WaitUntil(const std::function<bool()>& condition, int64_t timeout_ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    DispatchThreadMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs `action` once `condition` holds, looking whenever messages flow; ends with its scope.
class WhenTrue {
 public:
  WhenTrue(std::function<bool()> condition, std::function<void()> action) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this, condition = std::move(condition), action = std::move(action)] {
                       if (!condition()) return;
                       timer_.stop();
                       action();
                     });
    timer_.start();
  }

 private:
  QTimer timer_;
};

}  // namespace lkp::test
