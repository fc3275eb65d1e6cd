/*
 * Tests what a second start of the program uses to find and signal the first: a named mutex that
 * can be tested without taking it and that vanishes with a killed holder, a shared block belonging
 * to its runtime folder, and a channel that carries messages, their 64-bit results and large
 * copy-data blocks between processes. Peer processes stand in for the other program and exit with
 * 4 when no one could be signalled.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "platform/cross_process_messages.h"
#include "platform/little_endian.h"
#include "platform/named_mutex.h"
#include "platform/shared_mapping.h"
#include "platform_peer_process.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

constexpr char kMutex[] = "LKPCONINSTMTX";
constexpr char kMapping[] = "LKPCONINSTSBUFF";
// The message number handed to the shared block, which the second start must deliver unchanged.
constexpr uint32_t kSharedMessage = 0xC123;

class SingleInstanceTest : public ::testing::Test {
 protected:
  test::XdgSandbox sandbox_;
};

// Exists reports whether someone holds the lock: false before the first hold and again after
// Release, though both objects still exist.
TEST_F(SingleInstanceTest, TheMutexExcludesOthersAndCanBeTestedWithoutTakingIt) {
  EXPECT_FALSE(TNamedMutex::Exists(kMutex));
  TNamedMutex first(kMutex);
  TNamedMutex second(kMutex);
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(TNamedMutex::Exists(kMutex));
  EXPECT_FALSE(second.TryAcquire());
  first.Release();
  EXPECT_FALSE(TNamedMutex::Exists(kMutex));
  EXPECT_TRUE(second.TryAcquire());
}

// Like the mutex and the message sockets, the block is its runtime folder's: another session,
// or a test in a sandbox of its own, neither sees nor replaces it.
TEST_F(SingleInstanceTest, BlocksOfOtherRuntimeFoldersAreOthers) {
  const auto ours = TSharedMapping::Create(kMapping, kInstanceBufferSize);
  ours->Data()[0] = 7;
  {
    // The nested sandbox switches the runtime folder for its scope: Open finds no block, and
    // Create makes a fresh one filled with zeros.
    test::XdgSandbox elsewhere;  // another session of the same user
    EXPECT_EQ(TSharedMapping::Open(kMapping), nullptr);
    const auto theirs = TSharedMapping::Create(kMapping, kInstanceBufferSize);
    EXPECT_EQ(theirs->Data()[0], 0);
  }
  const auto again = TSharedMapping::Open(kMapping);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Data()[0], 7) << "the other session replaced nothing here";
}

TEST_F(SingleInstanceTest, TheMutexOfAKilledHolderIsGone) {
  // The peer prints "held" only once it owns the mutex, so reading the line waits for that.
  test::PlatformPeerProcess holder({"hold-mutex", kMutex});
  ASSERT_EQ(holder.ReadLine(), "held");
  TNamedMutex mine(kMutex);
  EXPECT_FALSE(mine.TryAcquire());
  // Testing, unlike trying, leaves the holder's lock alone.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(TNamedMutex::Exists(kMutex));

  // The lock goes with the killed process, with no release by the holder.
  holder.Kill();
  EXPECT_FALSE(TNamedMutex::Exists(kMutex));
  EXPECT_TRUE(mine.TryAcquire());
}

TEST_F(SingleInstanceTest, ASecondStartDeliversItsMessageToTheFirst) {
  TNamedMutex mutex(kMutex);
  ASSERT_TRUE(mutex.TryAcquire());
  TCrossProcessChannel channel;
  std::vector<TCrossProcessMessage> received;
  bool on_gui_thread = true;
  // Each call checks that it runs on the application's main thread.
  const uint32_t window = channel.AddReceiver([&](const TCrossProcessMessage& message) {
    on_gui_thread = on_gui_thread && QThread::currentThread() == qApp->thread();
    received.push_back(message);
    return int64_t{1};
  });
  // The block tells a later start which receiver and which message to use.
  std::unique_ptr<TSharedMapping> buffer = CreateInstanceBuffer(kMapping, window, kSharedMessage);
  ASSERT_NE(buffer, nullptr);

  test::PlatformPeerProcess second({"second-start", kMutex, kMapping});
  EXPECT_EQ(second.Finish(), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, kSharedMessage);
  EXPECT_EQ(received[0].wparam, 0u);
  EXPECT_EQ(received[0].lparam, 0);
  EXPECT_TRUE(on_gui_thread);

  // Without the block, the second start can signal no one.
  buffer.reset();
  test::PlatformPeerProcess third({"second-start", kMutex, kMapping});
  EXPECT_EQ(third.Finish(), 4);
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, MessagesAndTheirResultsCrossProcesses) {
  TCrossProcessChannel channel;
  std::vector<TCrossProcessMessage> received;
  const uint32_t window = channel.AddReceiver([&](const TCrossProcessMessage& message) {
    received.push_back(message);
    return static_cast<int64_t>(message.wparam) - message.lparam;
  });

  // The wparam is 2^64 - 1 and the lparam -5; the receiver's result comes back as the peer's
  // printed line.
  test::PlatformPeerProcess sender(
      {"send-message", QString::number(window), "49152", "18446744073709551615", "-5"});
  EXPECT_EQ(sender.ReadLine(), "4");  // (2^64 - 1) - (-5) wraps to 4
  EXPECT_EQ(sender.Finish(), 0);

  // The caption reply of "/getmainformcaption", and a block far larger than a socket buffer.
  for (size_t size : {size_t{19}, size_t{3} << 20}) {
    received.clear();
    // The peer fills byte i with i*7+3 modulo 256, so any moved or lost byte is caught; the second
    // size is 3 << 20 = 3145728 bytes.
    test::PlatformPeerProcess copy(
        {"send-copy-data", QString::number(window), "8", QString::number(size)});
    EXPECT_EQ(copy.Finish(), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_COPYDATA);
    EXPECT_EQ(received[0].copy_data.dwData, 8u);
    ASSERT_EQ(received[0].copy_data.data.size(), size);
    for (size_t i = 0; i < size; ++i)
      ASSERT_EQ(received[0].copy_data.data[i], static_cast<uint8_t>(i * 7 + 3)) << i;
  }
}

TEST_F(SingleInstanceTest, AWindowReceivesMessagesAndCopyDataOfOtherProcesses) {
  TCrossProcessChannel channel;
  std::vector<std::pair<uint32_t, TCopyDataStruct>> received;
  const HWND window = AllocateHWnd([&](TMessage& message) -> LRESULT {
    // Payload is null for a plain message, which is then recorded with an empty block.
    const TCopyDataStruct* block = message.Payload<TCopyDataStruct>();
    received.emplace_back(message.message, block != nullptr ? *block : TCopyDataStruct{});
    return 7;
  });
  // The window gets a handle that other processes can send to, and the handler's 7 returns to the
  // sender.
  const uint32_t handle = channel.AddWindow(window);

  test::PlatformPeerProcess message({"send-message", QString::number(handle), "49153", "0", "0"});
  EXPECT_EQ(message.ReadLine(), "7");
  EXPECT_EQ(message.Finish(), 0);
  test::PlatformPeerProcess copy({"send-copy-data", QString::number(handle), "7", "18"});
  EXPECT_EQ(copy.Finish(), 0);
  DeallocateHWnd(window);

  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].first, 49153u);
  EXPECT_EQ(received[1].first, WM_COPYDATA);
  EXPECT_EQ(received[1].second.dwData, 7u);
  EXPECT_EQ(received[1].second.data.size(), 18u);
}

TEST_F(SingleInstanceTest, UndeliverableMessagesFailWithoutWaiting) {
  TCrossProcessChannel channel;
  int calls = 0;
  const uint32_t window = channel.AddReceiver([&](const TCrossProcessMessage&) { return ++calls; });

  // Our own window from our own thread is called directly.
  EXPECT_EQ(SendCrossProcessMessage(window, 1, 0, 0), 1);

  // After removal, the peer's send fails with exit code 4 and the callback is not run again.
  channel.RemoveReceiver(window);
  test::PlatformPeerProcess removed({"send-message", QString::number(window), "1", "0", "0"});
  EXPECT_EQ(removed.Finish(), 4);
  EXPECT_EQ(calls, 1);

  // Handle 0 names no receiver and gives nullopt at once.
  EXPECT_EQ(SendCrossProcessMessage(0, 1, 0, 0), std::nullopt);
  test::PlatformPeerProcess gone({"send-message", "0", "1", "0", "0"});
  EXPECT_EQ(gone.Finish(), 4);
  // A handle built from the exited peer's pid shifted by 10 with the low bit set, for example pid
  // 1234 gives 1263617, points at a process that is gone.
  const uint32_t dead_window = static_cast<uint32_t>(gone.Pid()) << 10 | 1;
  EXPECT_EQ(SendCrossProcessMessage(dead_window, 1, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace lkp
