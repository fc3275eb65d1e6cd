#pragma once
// What the delivery modules log, collected from any thread, and waiting for it on the main thread
// with messages flowing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "support/message_waits.h"

namespace lkp::test {

class DeliveryLog {
 public:
  struct Line {
    std::string text;
    int level;
  };

  std::function<void(void*, const std::string&, uint8_t)> Handler() {
    return [this](void*, const std::string& text, uint8_t level) {
      std::lock_guard lock(mutex_);
      lines_.push_back({text, level});
    };
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

  std::vector<Line> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  int Count(const std::string& text, int level) const {
    int count = 0;
    for (const Line& line : Lines()) count += line.text == text && line.level == level;
    return count;
  }

  // Lines at `level` that contain `part`.
  int CountContaining(const std::string& part, int level) const {
    int count = 0;
    for (const Line& line : Lines()) {
      count += line.level == level && line.text.find(part) != std::string::npos;
    }
    return count;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace lkp::test
