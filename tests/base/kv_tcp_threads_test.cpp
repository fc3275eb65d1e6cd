// A reader blocked without a time limit must come back at once when another thread cancels
// or disconnects. The peer stays silent, so only the wake-up can end these reads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/kv_tcp_client.h"
#include "connected_client_fixture.h"
#include "platform/streams.h"
#include "support/loopback.h"

namespace lkp {
namespace {

using namespace std::chrono_literals;

// Far above any wake-up; reached only when the reader never wakes.
constexpr auto kHung = 20s;

class KvTcpThreadsTest : public test::ConnectedClientTest {
 protected:
  // Repeats `stop` until `reader` has finished; a stop that lands before the read starts is
  // simply given again.
  template <typename T>
  void StopUntilDone(std::future<T>& reader, void (TKvTCPConnection::*stop)()) {
    const auto deadline = std::chrono::steady_clock::now() + kHung;
    while (reader.wait_for(5ms) != std::future_status::ready) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the reader was not woken";
      (client_.*stop)();
    }
  }
};

TEST_F(KvTcpThreadsTest, CancelEndsAStreamReadWithoutLimit) {
  std::atomic<bool> received{false};
  client_.OnWork = [&received](TKvTCPConnection&, TKvWorkMode mode, int64_t) {
    if (mode == TKvWorkMode::wmRead) received = true;
  };
  test::SendAll(peer_, "12");
  auto reader = std::async(std::launch::async, [this] {
    TStringStream stream;
    return client_.ReadStreamTimed(stream, 100, false, TKvTCPConnection::kNoTimeLimit);
  });
  // A cancel before the bytes are in would end the read before it counts them.
  while (!received) std::this_thread::sleep_for(1ms);
  StopUntilDone(reader, &TKvTCPConnection::CancelRead);
  EXPECT_EQ(reader.get(), 2);
  EXPECT_TRUE(client_.Connected());
}

TEST_F(KvTcpThreadsTest, CancelEndsAReadLnWithoutLimit) {
  auto reader = std::async(std::launch::async, [this] { return client_.ReadLn(); });
  StopUntilDone(reader, &TKvTCPConnection::CancelRead);
  EXPECT_EQ(reader.get(), "");
  EXPECT_TRUE(client_.ReadLnTimedOut());
}

TEST_F(KvTcpThreadsTest, CancelMakesReadBufferRaise) {
  auto reader = std::async(std::launch::async, [this] {
    char bytes[4];
    client_.ReadBuffer(bytes, 4);
  });
  StopUntilDone(reader, &TKvTCPConnection::CancelRead);
  EXPECT_THROW(reader.get(), EKvReadCancelled);
}

TEST_F(KvTcpThreadsTest, CancelFromAnotherThreadRunsNoEventThere) {
  peer_.Close();
  EXPECT_EQ(client_.ReadFromStack(false, 30000, true), 0);
  ASSERT_TRUE(client_.ClosedGracefully()) << "the owner has seen the close, not acted on it";
  std::thread::id disconnected_on;
  client_.OnDisconnected = [&disconnected_on](TKvTCPConnection&) {
    disconnected_on = std::this_thread::get_id();
  };
  std::thread([this] { client_.CancelRead(); }).join();
  EXPECT_EQ(disconnected_on, std::thread::id()) << "the cancelling thread ran the event";
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(disconnected_on, std::this_thread::get_id());
}

TEST_F(KvTcpThreadsTest, DisconnectEndsAReadLnWithoutLimit) {
  auto reader = std::async(std::launch::async, [this] { return client_.ReadLn(); });
  StopUntilDone(reader, &TKvTCPConnection::Disconnect);
  EXPECT_THROW(reader.get(), EKvConnClosedGracefully);
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(test::ReceiveAll(peer_), "") << "the peer sees the close";
}

TEST_F(KvTcpThreadsTest, DisconnectEndsAStreamReadUntilClose) {
  std::atomic<bool> received{false};
  client_.OnWork = [&received](TKvTCPConnection&, TKvWorkMode mode, int64_t) {
    if (mode == TKvWorkMode::wmRead) received = true;
  };
  test::SendAll(peer_, "abc");
  auto reader = std::async(std::launch::async, [this] {
    TStringStream stream;
    const int count = client_.ReadStreamTimed(stream, 0, true, TKvTCPConnection::kNoTimeLimit);
    return std::make_pair(count, stream.DataString());
  });
  // The bytes must be in before the disconnect, or there is nothing to count.
  while (!received) std::this_thread::sleep_for(1ms);
  StopUntilDone(reader, &TKvTCPConnection::Disconnect);
  const auto [count, data] = reader.get();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(data, "abc");
}

TEST_F(KvTcpThreadsTest, DisconnectEndsAWriteBlockedOnAFullPeer) {
  auto writer = std::async(std::launch::async, [this] {
    const std::string block(1 << 20, 'w');
    for (;;) client_.Write(block);
  });
  StopUntilDone(writer, &TKvTCPConnection::Disconnect);
  EXPECT_THROW(writer.get(), Exception);
}

}  // namespace
}  // namespace lkp
