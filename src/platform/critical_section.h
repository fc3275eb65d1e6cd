#pragma once
// The critical section of the design: recursive, so a thread that holds it may enter again.
// Usable with std::lock_guard / std::unique_lock.

#include <mutex>

namespace lkp {

class TCriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace lkp
