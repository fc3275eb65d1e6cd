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
#include "support/scoped_host_lookup.h"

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

// An owner giving its client up ends whatever the client waits for at once: the name lookup of a
// name server that never answers, the connect a peer never completes. Every later connect fails
// at once too, so a give-up that lands before a connect begins is not lost.
TEST(KvTcpClientGivenUp, EndsALookupOrAConnectInProgressAndEveryLaterOne) {
  test::ScopedHostLookup names;
  names.NeverAnswer("silent.test");
  // A listener whose one queue place is taken completes no further connect.
  const test::LoopbackListener full(0);
  const TSocketHandle queued = ConnectTcp("127.0.0.1", full.Port(), 10000);
  struct Case {
    const char* waiting_for;
    const char* host;
    int port;
  };
  for (const Case& c :
       {Case{"the lookup", "silent.test", 80}, Case{"the connect", "127.0.0.1", full.Port()}}) {
    SCOPED_TRACE(c.waiting_for);
    TKvTCPClient client;
    client.SetHost(c.host);
    client.SetPort(c.port);
    client.SetConnectTimeout(60000);
    auto connecting = std::async(std::launch::async, [&client] { client.Connect(); });
    if (std::string(c.host) == "silent.test") {
      ASSERT_TRUE(names.WaitForSilentLookups(1));
    }
    ASSERT_EQ(connecting.wait_for(300ms), std::future_status::timeout) << "nothing to wait for";
    client.CancelForGood();
    ASSERT_EQ(connecting.wait_for(1s), std::future_status::ready) << "still waiting";
    EXPECT_THROW(connecting.get(), EKvReadCancelled);
    EXPECT_THROW(client.Connect(), EKvReadCancelled) << "a later connect";
  }
}

TEST_F(KvTcpThreadsTest, ACancelForGoodEndsTheReadInProgressAndEveryLaterOne) {
  auto reader = std::async(std::launch::async, [this] { return client_.ReadLn(); });
  ASSERT_EQ(reader.wait_for(100ms), std::future_status::timeout) << "nothing to wait for";
  client_.CancelForGood();
  ASSERT_EQ(reader.wait_for(kHung), std::future_status::ready);
  EXPECT_EQ(reader.get(), "");
  for (int later = 0; later < 2; ++later) {
    EXPECT_EQ(client_.ReadLn(), "");
    char bytes[4];
    EXPECT_THROW(client_.ReadBuffer(bytes, 4), EKvReadCancelled);
  }
  EXPECT_TRUE(client_.Connected()) << "given up, not closed";
}

}  // namespace
}  // namespace lkp
