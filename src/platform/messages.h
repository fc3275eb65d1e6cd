#pragma once
// Windows and their messages on Qt.
//
// A window is a handle (an opaque id from one table) and a procedure; it belongs to the thread
// that allocated it, and its messages run on that thread only:
//   - PostMessage queues a message from any thread. The message owns its payload (a text copy, a
//     buffer): the payload is freed after the procedure has run, and also when the handle is gone
//     or its thread has ended before the message was delivered.
//   - SendMessage runs the procedure directly on the owner thread, or blocks until the owner thread
//     has run it and returns the owner's result. While a thread blocks in SendMessage it still
//     runs messages other threads send to it, so two threads sending to each other never deadlock.
//   - Posted messages of one thread reach a window in the order they were posted.
//   - Timers are Qt timers of the owner thread; they arrive as WM_TIMER with the timer id in
//   wparam.
// The owner thread delivers messages whenever it dispatches: RunMessageLoop, DispatchThreadMessages
// or a nested wait (platform/message_loop.h). The main thread is the GUI thread.

#include <any>
#include <cstdint>
#include <functional>
#include <string>

namespace lkp {

using HWND = uint64_t;  // 0 is no window
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;  // posted to a window: ends its thread's message loop
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t kFirstRegisteredMessage = 0xC000;

struct TMessage {
  HWND handle = 0;
  uint32_t message = WM_NULL;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::any payload;  // owned by the message

  // The payload when it holds a T, else nullptr.
  template <typename T>
  T* Payload() {
    return std::any_cast<T>(&payload);
  }
};

// Runs on the owner thread. An exception it raises goes to the error handler of the dispatching
// loop (platform/message_loop.h); the sender of a cross-thread SendMessage then receives 0.
using TWindowProc = std::function<LRESULT(TMessage& message)>;

// A new window of the calling thread.
HWND AllocateHWnd(TWindowProc procedure);
// Call on the owner thread. Messages still queued for it are dropped (their payloads freed);
// threads blocked sending to it receive 0. Unknown handles are ignored.
void DeallocateHWnd(HWND handle);
bool IsWindow(HWND handle);

// False, with the payload freed, when the handle is gone or its thread has ended.
bool PostMessage(HWND handle, uint32_t message, WPARAM wparam = 0, LPARAM lparam = 0,
                 std::any payload = {});
// The procedure's result; 0 when the handle is gone (or goes before the owner reaches it).
LRESULT SendMessage(HWND handle, uint32_t message, WPARAM wparam = 0, LPARAM lparam = 0,
                    std::any payload = {});

// The same id for the same name (case-insensitive) for the life of the process; ids start at
// kFirstRegisteredMessage.
uint32_t RegisterWindowMessage(const std::string& name);

// Call on the owner thread. An existing timer of the same id is restarted with the new interval.
// False when the handle is not a window of the calling thread.
bool SetTimer(HWND handle, uintptr_t timer_id, uint32_t interval_ms);
bool KillTimer(HWND handle, uintptr_t timer_id);

}  // namespace lkp
