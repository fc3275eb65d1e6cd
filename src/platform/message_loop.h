#pragma once
// Dispatching the messages of the calling thread, and the quit request.
//
// PostQuitMessage (or WM_QUIT posted to one of the thread's windows) marks the thread as quitting.
// The mark is not consumed by nested waits: every dispatching call made while it stands reports
// it, so a quit seen inside a nested wait also ends the loops around it. RunMessageLoop consumes
// it and returns the exit code. On the main thread the mark also ends every modal window as its
// Cancel would, and refuses new ones while it stands (CancelModalWindows, platform/forms.h).

#include <exception>
#include <functional>

#include "platform/waitable_event.h"

namespace lkp {

// Receives an exception raised by a window procedure during dispatch.
using TExceptionHandler = std::function<void(const std::exception& error)>;

// The thread of the QApplication (or, before there is one, the process's first thread).
bool IsMainThread();

void PostQuitMessage(int exit_code);
bool QuitRequested();  // of the calling thread

// Runs every message, timer and Qt event that is pending for the calling thread, without
// blocking. False when the thread is quitting. An exception from a procedure goes to `handler`;
// without one, dispatch stops and it propagates from here.
bool DispatchThreadMessages(const TExceptionHandler& handler = {});

enum class TWaitResult { kSignalled, kTimeout, kQuit };

// Dispatches the calling thread's messages until `event` is set, the thread is quitting or
// `timeout_ms` (kInfinite: no limit, measured on the monotonic clock) has passed. Sleeps between
// messages. A quit request is checked before the event, the event before the deadline.
// Exceptions propagate as in DispatchThreadMessages without a handler.
TWaitResult WaitDispatching(TEvent& event, uint32_t timeout_ms);

// Dispatches until the thread is quitting; consumes the request and returns its exit code.
// Exceptions from procedures go to the application's handler.
int RunMessageLoop();

// Handles exceptions that no dispatching call of ours catches (procedures run by Qt's own loops,
// RunMessageLoop). The default writes the message to standard error.
void SetApplicationExceptionHandler(TExceptionHandler handler);

// Hands an exception raised by an event handler that Qt called on this thread (a socket event)
// to the dispatching call, as one raised by a window procedure.
void HandleDispatchError(std::exception_ptr error);

// Ends the calling thread's message state: drops queued messages (freeing payloads), releases
// threads blocked sending to it and stops its timers. Threads call it before they end (TThread
// does); it also runs when the thread exits.
void EndThreadMessages();

}  // namespace lkp
