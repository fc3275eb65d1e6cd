/*
 * Tests the window-message layer: windows tied to a thread and a procedure, posted and sent
 * messages, payloads held by shared pointers, timers and registered message numbers. ScopedWindow
 * gives the main thread a window for one test's scope. WindowThread starts a QThread that
 * allocates its own window, signals that it is ready, and runs a message loop until WM_QUIT.
 * Messages from other threads reach the main thread's windows only while that thread dispatches,
 * so such tests pump with DispatchUntil, which fails after 60 seconds instead of hanging.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <QThread>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "platform/message_loop.h"

namespace lkp {
namespace {

// A window of the calling thread, deallocated at the end of the scope.
class ScopedWindow {
 public:
  explicit ScopedWindow(TWindowProc procedure) : handle_(AllocateHWnd(std::move(procedure))) {}
  ~ScopedWindow() { DeallocateHWnd(handle_); }
  HWND Handle() const { return handle_; }

 private:
  HWND handle_;
};

// Dispatches the main thread's messages until `done` is set; fails the test after a generous
// limit instead of hanging.
void DispatchUntil(TEvent& done) {
  // WaitDispatching serves this thread's queue while it waits, which is what lets posts and sends
  // from other threads complete; kSignalled means `done` was set before the 60000 ms limit.
  ASSERT_EQ(WaitDispatching(done, 60'000), TWaitResult::kSignalled);
}

// A thread owning one window and running its message loop until WM_QUIT reaches the window.
class WindowThread {
 public:
  explicit WindowThread(TWindowProc procedure)
      : thread_(QThread::create([this, procedure = std::move(procedure)] {
          // The window is allocated on the new thread, so that thread owns it and dispatches its
          // messages.
          handle_ = AllocateHWnd(procedure);
          ready_.Set();
          // Returns once WM_QUIT reaches the window; the window is then deallocated before the
          // thread's message state is ended.
          RunMessageLoop();
          DeallocateHWnd(handle_);
          EndThreadMessages();
        })) {
    thread_->start();
    // Blocks until the thread has stored handle_, so Handle() is valid as soon as the constructor
    // returns.
    ready_.Wait(kInfinite);
  }
  ~WindowThread() {
    // WM_QUIT ends RunMessageLoop on the owner thread; wait() then joins it, so the window is gone
    // before the object is.
    PostMessage(handle_, WM_QUIT);
    thread_->wait();
  }
  HWND Handle() const { return handle_; }

 private:
  TEvent ready_;
  HWND handle_ = 0;
  // Declared last, so ready_ and handle_ are constructed before the thread that uses them is
  // created in the initializer list.
  std::unique_ptr<QThread> thread_;
};

// Four threads each post 500 messages, with wparam naming the sender and lparam its sequence
// number; only each sender's own order is checked, not how the senders interleave.
TEST(Messages, PostsFromSeveralThreadsKeepTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::map<WPARAM, std::vector<LPARAM>> received;
  TEvent all_received;
  int count = 0;
  ScopedWindow window([&](TMessage& message) -> LRESULT {
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(*message.Payload<std::string>(), "item " + std::to_string(message.lparam));
    received[message.wparam].push_back(message.lparam);
    // The 2000th message, that is 4 * 500, releases the wait.
    if (++count == kThreads * kPerThread) all_received.Set();
    return 0;
  });

  std::vector<std::thread> posters;
  for (WPARAM t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (LPARAM i = 0; i < kPerThread; ++i) {
        EXPECT_TRUE(PostMessage(window.Handle(), WM_USER, t, i, "item " + std::to_string(i)));
      }
    });
  }
  // Dispatching starts while the posters may still be posting; `received` and `count` are touched
  // only by the procedure, which runs on the main thread.
  DispatchUntil(all_received);
  for (auto& poster : posters) poster.join();

  ASSERT_EQ(received.size(), static_cast<size_t>(kThreads));
  for (const auto& [thread, items] : received) {
    ASSERT_EQ(items.size(), static_cast<size_t>(kPerThread)) << "thread " << thread;
    for (LPARAM i = 0; i < kPerThread; ++i) EXPECT_EQ(items[i], i) << "thread " << thread;
  }
}

// Each payload is handed over with std::exchange, so the test keeps only a weak_ptr and its expiry
// proves the library dropped its own reference.
TEST(Messages, PayloadIsFreedWhenTheMessageCannotBeDelivered) {
  auto payload = std::make_shared<std::string>(1000, 'x');
  const std::weak_ptr<std::string> watch = payload;

  // A handle that never existed or is gone.
  const HWND gone = AllocateHWnd([](TMessage&) -> LRESULT { return 0; });
  DeallocateHWnd(gone);
  EXPECT_FALSE(IsWindow(gone));
  // A post to a handle that is no window fails and frees the payload at once.
  EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0, std::exchange(payload, nullptr)));
  EXPECT_TRUE(watch.expired());

  // Queued, then the window goes before its thread dispatches.
  payload = std::make_shared<std::string>(1000, 'y');
  const std::weak_ptr<std::string> queued_watch = payload;
  bool delivered = false;
  const HWND closing = AllocateHWnd([&](TMessage&) -> LRESULT { return delivered = true; });
  EXPECT_TRUE(PostMessage(closing, WM_USER, 0, 0, std::exchange(payload, nullptr)));
  // The message is already queued when its window goes away; the dispatch below must drop it
  // without calling the procedure and free its payload.
  DeallocateHWnd(closing);
  EXPECT_TRUE(DispatchThreadMessages());
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(queued_watch.expired());
}

// The owner thread ends its message state with a posted message still undelivered; the payload
// must stay alive until then and be freed by EndThreadMessages.
TEST(Messages, PayloadIsFreedWhenTheOwnerThreadHasEnded) {
  TEvent ready, may_end;
  HWND handle = 0;
  std::thread owner([&] {
    handle = AllocateHWnd([](TMessage&) -> LRESULT { return 0; });
    ready.Set();
    may_end.Wait(kInfinite);
    EndThreadMessages();  // ends without dispatching what was posted
  });
  ready.Wait(kInfinite);
  auto payload = std::make_shared<int>(7);
  const std::weak_ptr<int> watch = payload;
  EXPECT_TRUE(PostMessage(handle, WM_USER, 0, 0, std::exchange(payload, nullptr)));
  EXPECT_FALSE(watch.expired());
  may_end.Set();
  owner.join();
  EXPECT_TRUE(watch.expired());
  // Once the owner thread has ended, the handle is no window, a post to it fails and a send to it
  // returns 0.
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0, std::make_shared<int>(8)));
  EXPECT_EQ(SendMessage(handle, WM_USER), 0);
}

// The procedure returns wparam * 2 plus the int payload: 20 * 2 + 1 = 41 on the same thread, 50 *
// 2 + 3 = 103 from the other one.
TEST(Messages, SendMessageRunsOnTheOwnerThreadAndReturnsItsResult) {
  ScopedWindow main_window([](TMessage& message) -> LRESULT {
    EXPECT_TRUE(IsMainThread());
    return static_cast<LRESULT>(message.wparam) * 2 + *message.Payload<int>();
  });
  // Same thread: a direct call.
  EXPECT_EQ(SendMessage(main_window.Handle(), WM_USER, 20, 0, 1), 41);

  // From another thread: blocks until the main thread has run it.
  TEvent sent;
  LRESULT result = 0;
  std::thread sender([&] {
    EXPECT_FALSE(IsMainThread());
    result = SendMessage(main_window.Handle(), WM_USER, 50, 0, 3);
    sent.Set();
  });
  // The sender stays blocked until the main thread dispatches its message, so the wait must
  // dispatch.
  DispatchUntil(sent);
  sender.join();
  EXPECT_EQ(result, 103);
}

// The main thread sends kAsk with 4 to the worker; the worker sends WM_USER with 4 back to the
// main window while the main thread is still blocked in that send, so the main thread must serve
// incoming sends while it waits: 4 + 1 = 5, and the worker returns 5 * 10 = 50.
TEST(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
  const uint32_t kAsk = WM_USER + 1;
  ScopedWindow main_window([](TMessage& message) -> LRESULT {
    EXPECT_TRUE(IsMainThread());
    return static_cast<LRESULT>(message.wparam) + 1;
  });
  // The worker's window answers by asking the main window, which is blocked sending to it.
  WindowThread worker([&](TMessage& message) -> LRESULT {
    // Other messages reaching the worker's window are answered with 0.
    if (message.message != kAsk) return 0;
    EXPECT_FALSE(IsMainThread());
    return SendMessage(main_window.Handle(), WM_USER, message.wparam) * 10;
  });
  EXPECT_EQ(SendMessage(worker.Handle(), kAsk, 4), 50);
}

TEST(Messages, ProcedureErrorsGoToTheDispatchersHandler) {
  ScopedWindow window([](TMessage& message) -> LRESULT {
    throw Exception("failed " + std::to_string(message.wparam));
  });
  PostMessage(window.Handle(), WM_USER, 1);
  PostMessage(window.Handle(), WM_USER, 2);
  std::vector<std::string> seen;
  // With a handler, each thrown error goes to it and dispatch goes on, so both queued messages are
  // seen in order.
  EXPECT_TRUE(DispatchThreadMessages([&](const std::exception& e) { seen.push_back(e.what()); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"failed 1", "failed 2"}));

  // Without a handler the first error stops dispatch and propagates; the rest stays queued.
  PostMessage(window.Handle(), WM_USER, 3);
  PostMessage(window.Handle(), WM_USER, 4);
  // Without a handler the error from message 3 leaves DispatchThreadMessages; message 4 stays
  // queued, as the dispatch below shows.
  try {
    DispatchThreadMessages();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "failed 3");
  }
  seen.clear();
  DispatchThreadMessages([&](const std::exception& e) { seen.push_back(e.what()); });
  EXPECT_EQ(seen, (std::vector<std::string>{"failed 4"}));
}

// A 5 ms timer ticks on the window's owner thread; the third tick kills it from inside the
// procedure.
TEST(Messages, TimersArriveOnTheOwnerThreadUntilKilled) {
  constexpr uintptr_t kTimerId = 17;
  TEvent third_tick;
  int ticks = 0;
  HWND handle = 0;
  ScopedWindow window([&](TMessage& message) -> LRESULT {
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.wparam, kTimerId);
    if (++ticks == 3) {
      EXPECT_TRUE(KillTimer(handle, kTimerId));
      third_tick.Set();
    }
    return 0;
  });
  // The procedure captures `handle` by reference, so it is assigned before the timer can fire.
  handle = window.Handle();
  ASSERT_TRUE(SetTimer(handle, kTimerId, 5));
  DispatchUntil(third_tick);
  // The timer was already killed on the third tick, so a second kill fails.
  EXPECT_FALSE(KillTimer(handle, kTimerId));

  // Another thread cannot start a timer on a window it does not own.
  std::thread other([&] { EXPECT_FALSE(SetTimer(handle, 1, 5)); });
  other.join();
}

// Registration ignores case: "wm_scheduler" gets the same number as "WM_SCHEDULER", and a
// different name gets a different number, each at or above kFirstRegisteredMessage.
TEST(Messages, RegisteredMessagesAreStableAndAboveTheFixedRange) {
  const uint32_t scheduler = RegisterWindowMessage("WM_SCHEDULER");
  EXPECT_GE(scheduler, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage("wm_scheduler"), scheduler);
  const uint32_t other = RegisterWindowMessage("WM_ALREADY_RUNNING");
  EXPECT_GE(other, kFirstRegisteredMessage);
  EXPECT_NE(other, scheduler);
}

}  // namespace
}  // namespace lkp
