/*
 * Exercises WaitWithMessages, ProcessPendingMessages and RunMessageLoop against events, a child
 * process and windows made by AllocateHWnd. A wait reports kWaitSignalled, kWaitTimeout or
 * kWaitQuit, and messages posted from other threads are dispatched while it waits. A quit request
 * ends nested waits and the outer loop alike. An error thrown by a window callback reaches a
 * handler passed to ProcessPendingMessages, or leaves WaitWithMessages as an exception. Each
 * window is released with DeallocateHWnd at the end of its test.
 */
#include "base/message_wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

TEST(MessageWait, SignalledTimedOutOrPlainOffTheMainThread) {
  TEvent event;
  // The setter may run before or during the wait; either way the wait must report the event as
  // signalled.
  std::thread setter([&] { event.Set(); });
  EXPECT_EQ(WaitWithMessages(event, kInfinite), kWaitSignalled);
  setter.join();

  TEvent never;
  EXPECT_EQ(WaitWithMessages(never, 20), kWaitTimeout);

  // Off the main thread the same calls work, and ProcessPendingMessages returns true, as it does
  // whenever no quit is pending.
  std::thread worker([&] {
    EXPECT_EQ(WaitWithMessages(never, 20), kWaitTimeout);
    // The event set earlier is still signalled, so a successful wait leaves it set; a zero timeout
    // returns at once.
    EXPECT_EQ(WaitWithMessages(event, 0), kWaitSignalled);
    EXPECT_TRUE(ProcessPendingMessages());
  });
  worker.join();
}

TEST(MessageWait, MessagesFlowDuringTheWait) {
  TEvent done;
  // The callback sets done only on the third message, so the wait can only end after it has
  // dispatched all three posted messages.
  const HWND window = AllocateHWnd([&](TMessage& message) -> LRESULT {
    if (message.wparam == 3) done.Set();
    return 0;
  });
  std::thread poster([&] {
    for (WPARAM i = 1; i <= 3; ++i) PostMessage(window, WM_USER, i);
  });
  EXPECT_EQ(WaitWithMessages(done, kInfinite), kWaitSignalled);
  poster.join();
  DeallocateHWnd(window);
}

TEST(MessageWait, AChildProcessIsWaitedForLikeAnyHandle) {
  // The child ends once a message handled during the wait lets it go.
  test::TempDir dir;
  const std::string go = dir.File("go");
  const TProcessInformation child =
      RunProcess("/bin/sh", {"-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; exit 4", "sh", go},
                 false, false);
  const HWND window = AllocateHWnd([&](TMessage&) -> LRESULT {
    std::ofstream(go).put('x');
    return 0;
  });
  PostMessage(window, WM_USER);
  // Nothing else creates the file, so the wait on the child's handle can only end if the posted
  // message was dispatched during it.
  EXPECT_EQ(WaitWithMessages(child.Handle(), kInfinite), kWaitSignalled);
  EXPECT_EQ(child.ExitCode(), 4);
  DeallocateHWnd(window);
}

TEST(MessageWait, QuitInsideANestedWaitEndsItAndTheOuterLoop) {
  const uint32_t kStartNestedWait = WM_USER + 1;
  const uint32_t kQuit = WM_USER + 2;
  TEvent never;
  uint32_t nested_result = 0;
  bool pending_after_nested = true;
  HWND window = 0;
  // window is assigned before any message is posted, so the callback's PostMessage to it sees the
  // real handle.
  window = AllocateHWnd([&](TMessage& message) -> LRESULT {
    if (message.message == kStartNestedWait) {
      // The quit is posted before the nested wait starts, so that wait dispatches kQuit, whose
      // PostQuitMessage ends it with kWaitQuit.
      PostMessage(window, kQuit);
      nested_result = WaitWithMessages(never, kInfinite);
      pending_after_nested = ProcessPendingMessages();
    } else if (message.message == kQuit) {
      PostQuitMessage(5);
    }
    return 0;
  });
  PostMessage(window, kStartNestedWait);
  // The quit code 5 outlives the nested wait and is what RunMessageLoop returns.
  EXPECT_EQ(RunMessageLoop(), 5);
  EXPECT_EQ(nested_result, kWaitQuit);
  EXPECT_FALSE(pending_after_nested);
  // The loop consumed the request.
  EXPECT_FALSE(QuitRequested());
  // Once the loop has taken the request, pumping messages returns true again.
  EXPECT_TRUE(ProcessPendingMessages());
  DeallocateHWnd(window);
}

TEST(MessageWait, QuitPostedToAWindowIsSeenByWaitsAndKept) {
  const HWND window = AllocateHWnd([](TMessage&) -> LRESULT { return 0; });
  // A WM_QUIT posted to a window counts as a quit just like PostQuitMessage, and its code 9
  // reaches RunMessageLoop.
  PostMessage(window, WM_QUIT, 9);
  TEvent never;
  EXPECT_EQ(WaitWithMessages(never, kInfinite), kWaitQuit);
  // A second wait sees the same quit, so waits and ProcessPendingMessages leave the request in
  // place until RunMessageLoop takes it.
  EXPECT_EQ(WaitWithMessages(never, kInfinite), kWaitQuit);
  EXPECT_FALSE(ProcessPendingMessages());
  EXPECT_EQ(RunMessageLoop(), 9);
  DeallocateHWnd(window);
}

TEST(MessageWait, ErrorsReachTheHandlerOrPropagate) {
  // The callback always throws, so every posted WM_USER raises an Exception during dispatch.
  const HWND window = AllocateHWnd([](TMessage&) -> LRESULT { throw Exception("bad frame"); });
  PostMessage(window, WM_USER);
  std::string seen;
  EXPECT_TRUE(ProcessPendingMessages([&](const std::exception& e) { seen = e.what(); }));
  EXPECT_EQ(seen, "bad frame");

  PostMessage(window, WM_USER);
  TEvent never;
  // Without a handler, the exception thrown during dispatch leaves WaitWithMessages.
  EXPECT_THROW(WaitWithMessages(never, kInfinite), Exception);
  DeallocateHWnd(window);
}

}  // namespace
}  // namespace lkp
