#pragma once
// A mutex named across the processes of the user: an open-file-description lock on
// "<runtime folder>/<name>.lock". The system drops it when its holder ends in any way (kill -9
// too), and another process can test whether it is held without taking it.

#include <cstdint>
#include <string>

#include "platform/message_loop.h"

namespace lkp {

class TNamedMutex {
 public:
  // Opens the lock file, creating it when missing; does not take the lock. Raises EOSError.
  explicit TNamedMutex(const std::string& name);
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // False when another holder (in any process, or another object here) has it.
  bool TryAcquire();
  // Takes the mutex within `timeout_ms` (kInfinite: no limit) on the monotonic clock, trying again
  // every few ms: on the main thread the thread's messages are dispatched between tries, elsewhere
  // it sleeps. kQuit when the main thread is quitting (the request stays pending); the mutex is
  // then not taken. Raises EOSError when the lock cannot be tried at all.
  TWaitResult Acquire(uint32_t timeout_ms);
  void Release();
  bool Owned() const { return owned_; }

  // Whether some process holds the mutex now; never takes it, even for a moment.
  static bool Exists(const std::string& name);

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace lkp
