#include "camserver/kv_tcp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camserver/client_flood.h"
#include "platform/clock.h"
#include "support/loopback.h"
#include "support/message_waits.h"

namespace lkp {
namespace {

using test::OpenFlood;
using test::ReceiveExactly;
using test::ScopedDescriptorLimit;
using test::SendAll;

constexpr auto kPatience = std::chrono::seconds(60);
constexpr int kPatienceMs = 60000;

// The server's events as they arrive on the peer threads.
class EventLog {
 public:
  void Add(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  bool WaitForCount(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return events_.size() >= count; });
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

class KvTCPServerTest : public ::testing::Test {
 protected:
  // An echo conversation: one line in, the same line back. Each line is a request, or with
  // `password` only that one: then a client keeps its place only once it has said it, as consoles
  // of the camera server do.
  void StartEchoServer(int port = 0, const std::string& password = "") {
    server_.SetDefaultPort(port);
    server_.OnConnect = [this](TKvPeerThread&) {
      const size_t running = ++running_;
      size_t most = most_running_;
      while (running > most && !most_running_.compare_exchange_weak(most, running)) {
      }
      log_.Add("connect");
    };
    server_.OnDisconnect = [this](TKvPeerThread&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(disconnect_hold_ms_));
      --running_;  // just before the thread ends
      log_.Add("disconnect");
    };
    server_.OnException = [this](TKvPeerThread&, const std::string& message) {
      log_.Add("error: " + message);
    };
    server_.OnLog = [this](const std::string& text) {
      std::lock_guard lock(lines_mutex_);
      lines_.push_back(text);
    };
    server_.OnExecute = [this, password](TKvPeerThread& thread) {
      const std::string line = thread.Connection().ReadLn();
      if (password.empty() || line == password) {
        thread.RequestCompleted();
        ++requests_;
      }
      thread.Connection().WriteLn(line);
    };
    server_.SetActive(true);
  }

  TSocketHandle Connect(int port) { return ConnectTcp("127.0.0.1", port, 10000); }
  int Port() const { return server_.ListeningPorts().at(0); }
  size_t LinesLogged(const std::string& text) {
    std::lock_guard lock(lines_mutex_);
    return std::ranges::count(lines_, text);
  }
  // A line the server logs when every place is taken.
  std::string FullServerLine(const std::string& what_happens) const {
    return "More than " + std::to_string(server_.ClientLimit()) +
           " clients at once: " + what_happens;
  }

  EventLog log_;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;       // the server's log
  int disconnect_hold_ms_ = 0;           // how long a client's thread takes to end
  std::atomic<size_t> requests_{0};      // whole requests of all clients
  std::atomic<size_t> running_{0};       // client threads between their connect and disconnect
  std::atomic<size_t> most_running_{0};  // the most of them at once
  TKvTCPServer server_;
};

TEST_F(KvTCPServerTest, ConversationThenCloseGivesOneConnectAndOneDisconnect) {
  StartEchoServer();
  {
    TSocketHandle client = Connect(Port());
    SendAll(client, "ping\n");
    EXPECT_EQ(ReceiveExactly(client, 6), "ping\r\n");
  }
  ASSERT_TRUE(log_.WaitForCount(2));
  {
    TSocketHandle quick = Connect(Port());  // closes before saying anything
  }
  ASSERT_TRUE(log_.WaitForCount(4));
  EXPECT_EQ(log_.Events(),
            (std::vector<std::string>{"connect", "disconnect", "connect", "disconnect"}));
}

TEST_F(KvTCPServerTest, PortInUseRaisesAndStaysInactive) {
  test::LoopbackListener taken;
  server_.Bindings().push_back({"127.0.0.1", taken.Port()});
  try {
    server_.SetActive(true);
    ADD_FAILURE() << "bound a port in use";
  } catch (const ESocketError& error) {
    EXPECT_EQ(error.ErrorCode(), 10048);
  }
  EXPECT_FALSE(server_.Active());
  EXPECT_TRUE(server_.ListeningPorts().empty());
}

TEST_F(KvTCPServerTest, DeactivationClosesIdleClientsAtOnce) {
  server_.SetTerminateWaitTime(120000);
  StartEchoServer();
  std::vector<TSocketHandle> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(Connect(Port()));
  ASSERT_TRUE(log_.WaitForCount(3));
  const int64_t start_ms = MonotonicMs();
  server_.SetActive(false);
  // Each handler was woken in its read; none needed the whole wait.
  EXPECT_LT(MonotonicMs() - start_ms, 60000);
  EXPECT_EQ(log_.Events().size(), 6u);
  for (const TSocketHandle& client : clients) EXPECT_EQ(test::ReceiveAll(client), "");
}

TEST_F(KvTCPServerTest, HandlerIgnoringTheStopIsLeftAndOutlivesTheServer) {
  TEvent entered;
  TEvent release;
  std::shared_ptr<TThread> peer;
  {
    TKvTCPServer server;
    server.SetTerminateWaitTime(50);
    server.OnConnect = [&](TKvPeerThread& thread) { peer = thread.shared_from_this(); };
    server.OnExecute = [&](TKvPeerThread&) {
      entered.Set();
      release.Wait(kInfinite);
    };
    server.OnDisconnect = [&](TKvPeerThread&) { log_.Add("disconnect"); };
    server.SetActive(true);
    TSocketHandle client = Connect(server.ListeningPorts().at(0));
    ASSERT_TRUE(entered.Wait(60000));
    server.SetActive(false);
    EXPECT_FALSE(peer->Finished().TryWait());
  }
  // The thread goes on after its server is gone and ends without reporting to it.
  release.Set();
  ASSERT_TRUE(peer->WaitFor(60000));
  EXPECT_TRUE(log_.Events().empty());
  EXPECT_EQ(peer->FatalError(), "");
}

TEST_F(KvTCPServerTest, ClientResetOrWriteToAClosedClientEndsThePeerQuietly) {
  StartEchoServer();
  {
    TSocketHandle client = Connect(Port());
    ASSERT_TRUE(log_.WaitForCount(1));
    client.Abort();  // the reading handler sees a reset
  }
  ASSERT_TRUE(log_.WaitForCount(2));

  TEvent closed;
  server_.OnExecute = [&](TKvPeerThread& thread) {
    closed.Wait(kInfinite);
    for (;;) thread.Connection().Write(std::string(65536, 'x'));
  };
  server_.SetActive(false);
  server_.SetActive(true);
  {
    TSocketHandle client = Connect(Port());
    ASSERT_TRUE(log_.WaitForCount(3));
  }
  closed.Set();
  ASSERT_TRUE(log_.WaitForCount(4));
  EXPECT_EQ(log_.Events(),
            (std::vector<std::string>{"connect", "disconnect", "connect", "disconnect"}));
}

TEST_F(KvTCPServerTest, WithoutExecuteHandlerThePeerEndsWithItsErrorAfterDisconnect) {
  StartEchoServer();
  server_.SetActive(false);
  server_.OnExecute = nullptr;
  server_.SetActive(true);
  TSocketHandle client = Connect(Port());
  ASSERT_TRUE(log_.WaitForCount(3));
  EXPECT_EQ(log_.Events(), (std::vector<std::string>{"connect", "disconnect",
                                                     "error: No execute handler found."}));
  EXPECT_EQ(test::ReceiveAll(client), "");
}

TEST_F(KvTCPServerTest, EachActivationListensOnTheCurrentDefaultPort) {
  auto free_port = [] { return test::LoopbackListener().Port(); };
  const int port_a = free_port();
  StartEchoServer(port_a);
  server_.SetActive(true);  // already on: nothing happens
  EXPECT_EQ(server_.ListeningPorts(), std::vector<int>{port_a});
  EXPECT_NO_THROW(Connect(port_a));

  server_.SetActive(false);
  server_.SetActive(false);
  const int port_b = free_port();
  server_.SetDefaultPort(port_b);
  server_.SetActive(true);
  EXPECT_EQ(server_.ListeningPorts(), std::vector<int>{port_b});
  TSocketHandle client = Connect(port_b);
  SendAll(client, "on b\n");
  EXPECT_EQ(ReceiveExactly(client, 6), "on b\r\n");
  try {
    Connect(port_a);
    ADD_FAILURE() << "still listening on the old port";
  } catch (const ESocketError& error) {
    EXPECT_EQ(error.ErrorCode(), kWsaEConnRefused);
  }
}

TEST_F(KvTCPServerTest, SilentConnectionsPastTheClientLimitCannotKeepAClientWhoAsksOut) {
  const ScopedDescriptorLimit limit(256);
  StartEchoServer();
  const size_t flood = 3 * TKvTCPServer::MaxClients();
  ASSERT_LT(flood, 256u);
  const auto clients = OpenFlood(Port(), flood);
  ASSERT_EQ(clients->ReadLine(kPatienceMs), "CONNECTED " + std::to_string(flood));

  // Well within the silent ones' first-request time: only a place made for it lets it in.
  TSocketHandle fresh = Connect(Port());
  SendAll(fresh, "ping\n");
  EXPECT_EQ(ReceiveExactly(fresh, 6, kPatienceMs), "ping\r\n");
  // The silent ones that were left go when their time is up; the one who asked stays.
  EXPECT_EQ(clients->ReadLine(kPatienceMs), "CLOSED " + std::to_string(flood));
  SendAll(fresh, "still here\n");
  EXPECT_EQ(ReceiveExactly(fresh, 12, kPatienceMs), "still here\r\n");
}

// Each flood connection says one whole line, but not the password: none of them keeps a place,
// and one who knows the password is served before their first-request time is up.
TEST_F(KvTCPServerTest, LinesWithoutThePasswordCannotKeepAClientWhoKnowsItOut) {
  const ScopedDescriptorLimit limit(256);
  server_.SetPlaceTimes({.first_request_ms = 2000});
  StartEchoServer(0, "secret");
  const size_t flood = 3 * TKvTCPServer::MaxClients();
  const auto clients = OpenFlood(Port(), flood, {.first_bytes = "guess\n"});
  ASSERT_EQ(clients->ReadLine(kPatienceMs), "CONNECTED " + std::to_string(flood));

  TSocketHandle knowing = Connect(Port());
  SendAll(knowing, "secret\n");
  EXPECT_EQ(ReceiveExactly(knowing, 8, kPatienceMs), "secret\r\n");
  EXPECT_EQ(clients->ReadLine(kPatienceMs), "CLOSED " + std::to_string(flood));
  SendAll(knowing, "still here\n");
  EXPECT_EQ(ReceiveExactly(knowing, 12, kPatienceMs), "still here\r\n");
}

// More clients than places, each asking once and then holding on: once their requests are old,
// the waiting ones and a fresh one take the places of those idle longest.
TEST_F(KvTCPServerTest, ClientsThatAskedOnceAndHoldOnMakeRoomOnceTheirRequestIsOld) {
  const ScopedDescriptorLimit limit(256);
  server_.SetPlaceTimes({.request_hold_ms = 1000});
  StartEchoServer();
  const size_t holders = server_.ClientLimit() + 10;
  const auto clients = OpenFlood(Port(), holders, {.first_bytes = "ping\n"});
  ASSERT_EQ(clients->ReadLine(kPatienceMs), "CONNECTED " + std::to_string(holders));
  // Every place is held by a client that asked: only a place made for it lets a new one in.
  ASSERT_TRUE(test::WaitUntil([&] { return requests_ >= server_.ClientLimit(); }, kPatienceMs));

  TSocketHandle fresh = Connect(Port());
  SendAll(fresh, "ping\n");
  EXPECT_EQ(ReceiveExactly(fresh, 6, kPatienceMs), "ping\r\n");
  SendAll(fresh, "still here\n");
  EXPECT_EQ(ReceiveExactly(fresh, 12, kPatienceMs), "still here\r\n");
  // One burst: each line once, not once a connection.
  EXPECT_LE(LinesLogged(FullServerLine("further connections wait until a place is free")), 1u);
  EXPECT_EQ(LinesLogged(FullServerLine("those that are not asking make room for new ones")), 1u);
}

// A client made to leave holds its descriptors until its thread has ended, which takes a while on
// a loaded machine: it keeps its place until then, so the clients never hold more than the limit
// allows, and those who know the password and come meanwhile wait for those threads and are
// served, rather than refused for descriptors the server itself still holds.
TEST_F(KvTCPServerTest, ClientsWhoAskAreServedWhileThoseMadeToLeaveEndSlowly) {
  const ScopedDescriptorLimit limit(256);
  server_.SetPlaceTimes({.first_request_ms = kPatienceMs});  // only a place made lets one in
  disconnect_hold_ms_ = 200;
  StartEchoServer(0, "secret");
  const size_t places = server_.ClientLimit();
  const auto silent = OpenFlood(Port(), places);
  ASSERT_EQ(silent->ReadLine(kPatienceMs), "CONNECTED " + std::to_string(places));
  ASSERT_TRUE(log_.WaitForCount(places)) << "every place taken";

  std::vector<TSocketHandle> knowing;
  for (int i = 0; i < 3; ++i) knowing.push_back(Connect(Port()));
  for (const TSocketHandle& client : knowing) SendAll(client, "secret\n");
  for (const TSocketHandle& client : knowing)
    EXPECT_EQ(ReceiveExactly(client, 8, kPatienceMs), "secret\r\n");
  EXPECT_LE(most_running_, places);
  EXPECT_EQ(LinesLogged(FullServerLine("those that are not asking make room for new ones")), 1u);
  EXPECT_EQ(LinesLogged("A client cannot be served: Too few descriptors are free for its thread"),
            0u);
}

TEST_F(KvTCPServerTest, BytesThatNeverMakeARequestDoNotRenewTheFirstRequestTime) {
  server_.SetPlaceTimes({.first_request_ms = 1000});
  StartEchoServer();
  TSocketHandle asked = Connect(Port());
  SendAll(asked, "first\n");
  EXPECT_EQ(ReceiveExactly(asked, 7), "first\r\n");

  const auto drips = OpenFlood(Port(), 5, {.drip_ms = 100});
  ASSERT_EQ(drips->ReadLine(kPatienceMs), "CONNECTED 5");
  EXPECT_EQ(drips->ReadLine(kPatienceMs), "CLOSED 5");
  EXPECT_TRUE(drips->Running()) << "closed by the server, not by the dripping side";
  // Longer than the first-request time, and the client that asked is still served.
  SendAll(asked, "again\n");
  EXPECT_EQ(ReceiveExactly(asked, 7), "again\r\n");
}

}  // namespace
}  // namespace lkp
