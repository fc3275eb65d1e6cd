/*
 * Each test derives a TThread whose Execute behaves one way, starts it, and checks what StopThread
 * or WaitFor reports. StopThread clears the caller's pointer whether or not the thread ended in
 * time.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/critical_section.h"
#include "platform/exceptions.h"
#include "platform/message_loop.h"
#include "platform/messages.h"

namespace lkp {
namespace {

constexpr uint32_t kGenerous = 60'000;

class SleepingThread : public TThread {
 protected:
  void Execute() override {
    // Ends only when SleepUnlessTerminated returns true, and each wait is as long as the stop
    // deadline.
    while (!SleepUnlessTerminated(kGenerous)) {
    }
  }
};

TEST(Thread, StopsCooperativelyWithinTheDeadline) {
  std::shared_ptr<TThread> thread = std::make_shared<SleepingThread>();
  thread->Start();
  EXPECT_TRUE(StopThread(thread, kGenerous));
  EXPECT_EQ(thread, nullptr);
}

TEST(Thread, NeverStartedThreadCountsAsFinished) {
  std::shared_ptr<TThread> thread = std::make_shared<SleepingThread>();
  // A deadline of 0 still succeeds, since there is nothing to wait for.
  EXPECT_TRUE(StopThread(thread, 0));
}

class WindowOwningThread : public TThread {
 public:
  TEvent ready;
  std::atomic<HWND> window{0};

 protected:
  void Execute() override {
    window = AllocateHWnd([](TMessage& message) -> LRESULT {
      // Answers -1 when run on the main thread, so the 105 expected below proves that the owning
      // thread handled the message.
      return IsMainThread() ? -1 : static_cast<LRESULT>(message.wparam) + 100;
    });
    ready.Set();
    RunMessageLoop();
    DeallocateHWnd(window);
  }
};

TEST(Thread, OwnsWindowsAndItsLoopEndsOnStop) {
  auto owner = std::make_shared<WindowOwningThread>();
  owner->Start();
  ASSERT_TRUE(owner->ready.Wait(kGenerous));
  EXPECT_EQ(SendMessage(owner->window, WM_USER, 5), 105);
  const HWND window = owner->window;
  std::shared_ptr<TThread> thread = std::move(owner);
  EXPECT_TRUE(StopThread(thread, kGenerous));
  // The window is gone once the stop returns, so the loop ended and Execute reached
  // DeallocateHWnd.
  EXPECT_FALSE(IsWindow(window));
}

// Ignores the stop request and keeps using its own members until released.
class StubbornThread : public TThread {
 public:
  StubbornThread(std::shared_ptr<TEvent> release, std::shared_ptr<TEvent> destroyed)
      : release_(std::move(release)), destroyed_(std::move(destroyed)) {}
  ~StubbornThread() override { destroyed_->Set(); }

 protected:
  void Execute() override {
    release_->Wait(kInfinite);
    buffer_.assign(1 << 16, 'x');  // touches the object after its owner gave up
  }

 private:
  std::shared_ptr<TEvent> release_, destroyed_;
  std::string buffer_;
};

TEST(Thread, ThreadIgnoringTheStopIsLeftToFinishOnItsOwn) {
  auto release = std::make_shared<TEvent>();
  auto destroyed = std::make_shared<TEvent>();
  std::shared_ptr<TThread> thread = std::make_shared<StubbornThread>(release, destroyed);
  thread->Start();
  // The 50 ms deadline passes while Execute is still waiting on release, so the stop fails.
  EXPECT_FALSE(StopThread(thread, 50));
  EXPECT_EQ(thread, nullptr);
  EXPECT_FALSE(destroyed->TryWait());  // still alive: the thread holds it

  // Once released, Execute finishes and the thread's last reference drops, which runs the
  // destructor that sets destroyed.
  release->Set();
  EXPECT_TRUE(destroyed->Wait(kGenerous));
}

class FailingThread : public TThread {
 protected:
  void Execute() override { throw Exception("camera gone"); }
};

TEST(Thread, ErrorEndingExecuteIsKept) {
  auto thread = std::make_shared<FailingThread>();
  thread->Start();
  // An exception leaving Execute ends the thread, and its message is kept for FatalError.
  ASSERT_TRUE(thread->WaitFor(kGenerous));
  EXPECT_EQ(thread->FatalError(), "camera gone");
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  TCriticalSection section;
  std::lock_guard outer(section);
  std::lock_guard inner(section);
  // The same thread has entered twice above, yet another thread must still be shut out.
  std::thread other([&] { EXPECT_FALSE(section.TryEnter()); });
  other.join();
}

}  // namespace
}  // namespace lkp
