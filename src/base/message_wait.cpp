/*
 * Turns the platform's wait results into the numeric wait codes, dispatching only on the main
 * thread.
 */
#include "base/message_wait.h"

namespace lkp {

uint32_t WaitWithMessages(TEvent& handle, uint32_t timeout_ms) {
  // Other threads can only be signalled or time out.
  if (!IsMainThread()) return handle.Wait(timeout_ms) ? kWaitSignalled : kWaitTimeout;
  switch (WaitDispatching(handle, timeout_ms)) {
    case TWaitResult::kSignalled:
      return kWaitSignalled;
    case TWaitResult::kQuit:
      return kWaitQuit;
    case TWaitResult::kTimeout:
      break;
  }
  return kWaitTimeout;
}

bool ProcessPendingMessages(const TExceptionHandler& handler) {
  return !IsMainThread() || DispatchThreadMessages(handler);
}

}  // namespace lkp
