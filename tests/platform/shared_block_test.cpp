// The shared mapping against another process's resize and removal, and the named mutex's timed
// acquire.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <span>
#include <thread>
#include <vector>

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

// A producer may grow or (against its contract) cut its block at any moment: reads and writes
// through the descriptor follow, and a part beyond the end is refused rather than fatal.
TEST(SharedMapping, DescriptorAccessFollowsGrowthAndShrinking) {
  const auto created = TSharedMapping::Create("LKPTESTRESIZED", 100);
  created->Data()[99] = 7;
  const auto opened = TSharedMapping::Open("LKPTESTRESIZED");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Size(), 100u);
  EXPECT_EQ(TSharedMapping::FilePathOf("LKPTESTRESIZED"),
            "/dev/shm" + ProducerObjectName("LKPTESTRESIZED"));

  Resize("LKPTESTRESIZED", 70000);
  EXPECT_EQ(opened->SizeNow(), 70000u);
  uint8_t byte = 0;
  ASSERT_TRUE(opened->ReadAt(99, &byte, 1));
  EXPECT_EQ(byte, 7);
  const uint8_t nine = 9;
  ASSERT_TRUE(opened->WriteAt(69999, &nine, 1));
  ASSERT_TRUE(created->ReadAt(69999, &byte, 1));
  EXPECT_EQ(byte, 9);

  Resize("LKPTESTRESIZED", 50);
  EXPECT_EQ(opened->SizeNow(), 50u);
  uint8_t bytes[10];
  EXPECT_FALSE(opened->ReadAt(45, bytes, 10));
  EXPECT_FALSE(opened->WriteAt(45, bytes, 10));
  // A place whose end wraps around lies past the block too.
  EXPECT_FALSE(opened->ReadAt(SIZE_MAX - 4, bytes, 10));
  EXPECT_FALSE(opened->WriteAt(SIZE_MAX - 4, bytes, 10));
  EXPECT_EQ(opened->SizeNow(), 50u) << "a refused write never grows the block";
}

// A picture's rows land in their places in one go, in any order of memory and more of them than
// one system call takes; a block that ends before the last piece is full refuses the read.
TEST(SharedMapping, ScatteredReadFillsEachPieceInTurn) {
  constexpr size_t kPieceSizes[] = {3, 0, 2, 4};  // 9 bytes for every four pieces
  constexpr size_t kPieces = 4 * 1000;
  constexpr size_t kBytes = 9 * kPieces / 4;
  constexpr size_t kOffset = 5;
  const auto created = TSharedMapping::Create("LKPTESTSCATTERED", kOffset + kBytes);
  for (size_t i = 0; i < kOffset + kBytes; ++i) created->Data()[i] = static_cast<uint8_t>(i % 251);
  const auto opened = TSharedMapping::Open("LKPTESTSCATTERED");
  ASSERT_TRUE(opened);

  // The last piece lies first in memory.
  std::vector<uint8_t> memory(kBytes, 0xEE);
  std::vector<std::span<uint8_t>> pieces;
  size_t memory_end = kBytes;
  for (size_t i = 0; i < kPieces; ++i) {
    const size_t size = kPieceSizes[i % 4];
    memory_end -= size;
    pieces.emplace_back(memory.data() + memory_end, size);
  }
  ASSERT_TRUE(opened->ReadAt(kOffset, pieces));
  size_t block_offset = kOffset;
  for (const auto& piece : pieces) {
    for (const uint8_t byte : piece) ASSERT_EQ(byte, block_offset++ % 251);
  }

  Resize("LKPTESTSCATTERED", kOffset + kBytes - 1);
  EXPECT_FALSE(opened->ReadAt(kOffset, pieces));
  EXPECT_TRUE(opened->ReadAt(kOffset, std::span(pieces).first(kPieces - 1)));
}

// The name leads to another block once its block was removed and made again.
TEST(SharedMapping, ARemovedOrRemadeBlockIsNoLongerNamed) {
  auto created = TSharedMapping::Create("LKPTESTREMADE", 100);
  const auto opened = TSharedMapping::Open("LKPTESTREMADE");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->IsStillNamed());
  created.reset();  // its creator removes the name
  EXPECT_FALSE(opened->IsStillNamed());
  created = TSharedMapping::Create("LKPTESTREMADE", 100);
  EXPECT_FALSE(opened->IsStillNamed());
  EXPECT_TRUE(TSharedMapping::Open("LKPTESTREMADE")->IsStillNamed());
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
