/*
 * Runs TSchedulerThread against a window that counts the tick messages posted to it, with a fake
 * clock the tests move by hand. One test sets the wall clock back an hour between ticks and still
 * expects the next tick after the same 1001 ms advance. The other frees the window before the
 * thread and still expects the thread to stop.
 */
#include "console/scheduler/vs_du_schedulerthread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "console/scheduler/scheduler_fixture.h"
#include "platform/message_loop.h"
#include "support/fake_clock.h"

namespace lkp {
namespace {

constexpr uint32_t kTick = WM_USER + 2;

// The scheduler window's side: counts the ticks it is posted.
class TickWindow {
 public:
  TickWindow()
      : window_(AllocateHWnd([this](TMessage& message) -> LRESULT {
          if (message.message == kTick) {
            ++ticks_;
            ticked_.Set();
          }
          return 0;
        })) {}
  ~TickWindow() { DeallocateHWnd(window_); }

  HWND Handle() const { return window_; }
  int Ticks() const { return ticks_; }
  // Dispatches until a tick arrives; the fake clock stands still, so real time bounds the wait.
  bool NextTick() {
    // The wait allows at most 2000 rounds of 5 ms, about ten seconds of real time, before NextTick
    // reports no tick.
    for (int round = 0; round < 2000; ++round) {
      DispatchThreadMessages();
      if (ticked_.TryWait()) return true;
      ticked_.Wait(5);
    }
    return false;
  }

 private:
  TEvent ticked_{false};
  std::atomic<int> ticks_{0};
  HWND window_;
};

TEST(SchedulerThread, TicksOnTheMonotonicClockAlsoWhenTheWallClockGoesBack) {
  test::FakeClock clock(test::At(2026, 10, 25, 2, 59, 59));
  TickWindow window;
  std::shared_ptr<TThread> thread = std::make_shared<TSchedulerThread>(window.Handle(), kTick);
  thread->Start();

  clock.Advance(1001);
  ASSERT_TRUE(window.NextTick());
  clock.SetNow(test::At(2026, 10, 25, 2, 0, 1));  // back one hour
  clock.Advance(1001);
  ASSERT_TRUE(window.NextTick());
  EXPECT_EQ(window.Ticks(), 2);

  EXPECT_TRUE(StopThread(thread, 10'000));
}

TEST(SchedulerThread, OutlivesItsWindowQuietly) {
  test::FakeClock clock;
  auto window = std::make_unique<TickWindow>();
  std::shared_ptr<TThread> thread = std::make_shared<TSchedulerThread>(window->Handle(), kTick);
  thread->Start();
  // The window is freed while the thread runs, so ticks after the 5000 ms advance have no window
  // to reach. Stopping must still succeed.
  window.reset();
  clock.Advance(5000);
  EXPECT_TRUE(StopThread(thread, 10'000));
}

}  // namespace
}  // namespace lkp
