// The shared mapping following another process's resize, and the named mutex's timed acquire.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/named_mutex.h"
#include "platform/shared_mapping.h"
#include "platform/user_dirs.h"
#include "support/fake_clock.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

using test::CountingClock;

// The object name the producer contract gives: user, FNV-1a mark of the lock folder, name.
std::string ProducerObjectName(const std::string& name) {
  uint32_t mark = 2166136261u;
  for (const unsigned char c : GetUserRuntimeDir()) mark = (mark ^ c) * 16777619u;
  char mark_hex[9];
  snprintf(mark_hex, sizeof mark_hex, "%08x", mark);
  return "/lkp-" + std::to_string(getuid()) + "-" + mark_hex + "-" + name;
}

// Resizes a block as a producer would, through its own descriptor.
void Resize(const std::string& name, size_t size) {
  const std::string object = ProducerObjectName(name);
  const int fd = shm_open(object.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
}

TEST(SharedMapping, OpenedViewFollowsGrowthAndShrinking) {
  const auto created = TSharedMapping::Create("LKPTESTRESIZED", 100);
  created->Data()[99] = 7;
  const auto opened = TSharedMapping::Open("LKPTESTRESIZED");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Size(), 100u);

  Resize("LKPTESTRESIZED", 70000);
  opened->FollowSize();
  ASSERT_EQ(opened->Size(), 70000u);
  EXPECT_EQ(opened->Data()[99], 7);
  opened->Data()[69999] = 9;

  Resize("LKPTESTRESIZED", 50);
  opened->FollowSize();
  EXPECT_EQ(opened->Size(), 50u);
  Resize("LKPTESTRESIZED", 0);
  opened->FollowSize();
  EXPECT_EQ(opened->Size(), 0u);
  EXPECT_EQ(opened->Data(), nullptr);
}

TEST(SharedMapping, EmptyOrMissingBlockIsNotOpened) {
  EXPECT_FALSE(TSharedMapping::Open("LKPTESTNOBLOCK"));
  const auto created = TSharedMapping::Create("LKPTESTEMPTIED", 10);
  Resize("LKPTESTEMPTIED", 0);
  EXPECT_FALSE(TSharedMapping::Open("LKPTESTEMPTIED"));
}

class NamedMutexWait : public ::testing::Test {
 protected:
  test::XdgSandbox sandbox_;
  CountingClock clock_;
  TNamedMutex holder_{"LKPTESTMTX"};
  TNamedMutex waiter_{"LKPTESTMTX"};
};

TEST_F(NamedMutexWait, TimesOutOnTheMonotonicClock) {
  ASSERT_TRUE(holder_.TryAcquire());
  auto wait = std::async(std::launch::async, [&] { return waiter_.Acquire(1000); });
  clock_.AwaitReadings(2);
  clock_.Advance(999);
  EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  clock_.Advance(1);
  EXPECT_EQ(wait.get(), TWaitResult::kTimeout);
  EXPECT_FALSE(waiter_.Owned());
}

TEST_F(NamedMutexWait, TakesTheMutexOnceReleased) {
  ASSERT_TRUE(holder_.TryAcquire());
  auto wait = std::async(std::launch::async, [&] { return waiter_.Acquire(1000); });
  clock_.AwaitReadings(2);
  holder_.Release();
  EXPECT_EQ(wait.get(), TWaitResult::kSignalled);
  EXPECT_TRUE(waiter_.Owned());
  EXPECT_FALSE(holder_.TryAcquire());
}

TEST_F(NamedMutexWait, MainThreadDispatchesAndEndsOnQuit) {
  ASSERT_TRUE(holder_.TryAcquire());
  const uint32_t kQuit = WM_USER + 1;
  int dispatched = 0;
  HWND window = 0;
  window = AllocateHWnd([&](TMessage& message) -> LRESULT {
    if (message.message != kQuit) return 0;
    // The first message is dispatched between two tries, the one it posts between the next two.
    if (++dispatched == 1) {
      PostMessage(window, kQuit);
    } else {
      PostQuitMessage(1);
    }
    return 0;
  });
  PostMessage(window, kQuit);
  EXPECT_EQ(waiter_.Acquire(kInfinite), TWaitResult::kQuit);
  EXPECT_EQ(dispatched, 2);
  EXPECT_FALSE(waiter_.Owned());
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(RunMessageLoop(), 1);
  DeallocateHWnd(window);
}

}  // namespace
}  // namespace lkp
