#pragma once
// Waits that keep the window messages flowing on the main thread.
//
// The waitable handle is TEvent (platform/waitable_event.h): set by a thread when its work is
// done, or by RunProcess's reaper when a child has ended. On the main thread the waits dispatch
// every message, timer and Qt event meanwhile (without spinning); on other threads they never
// dispatch: WaitWithMessages blocks plainly and ProcessPendingMessages does nothing.
//
// A quit request (PostQuitMessage, WM_QUIT) seen inside a wait ends it and stays pending, so it
// also ends every loop around it up to the program's message loop.

#include <cstdint>

#include "platform/message_loop.h"
#include "platform/waitable_event.h"

namespace lkp {

constexpr uint32_t kWaitSignalled = 0;
constexpr uint32_t kWaitQuit = 128;
constexpr uint32_t kWaitTimeout = 258;

// kWaitSignalled, kWaitTimeout or (main thread only) kWaitQuit. `timeout_ms` kInfinite waits
// without limit; the deadline follows the monotonic clock. Exceptions raised by procedures
// dispatched meanwhile propagate.
uint32_t WaitWithMessages(TEvent& handle, uint32_t timeout_ms);

// Main thread: dispatches everything pending; false when a quit request stands. An exception from
// a procedure goes to `handler` when given, else it propagates. Other threads: true at once.
bool ProcessPendingMessages(const TExceptionHandler& handler = {});

}  // namespace lkp
