// Where connects go and what listeners take: every address of a name in turn, for the blocking
// connect and the event-driven one alike, and one listener for IPv6 and IPv4 clients. Names are
// answered by the test (the machine's hosts file is no part of it); servers are real sockets on
// the loopback addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client_socket.h"
#include "platform/sockets.h"
#include "support/message_waits.h"
#include "support/scoped_host_lookup.h"

namespace lkp {
namespace {

constexpr char kName[] = "camera.test";

struct TConnectOutcome {
  bool connected = false;
  std::string remote_address;
  std::vector<int> errors;
};

// The event-driven connect of `host`, run until it has connected or failed.
TConnectOutcome ConnectEventDriven(const std::string& host, int port) {
  TConnectOutcome outcome;
  TClientSocket socket;
  socket.OnConnect = [&](TClientSocket& connected) {
    outcome.connected = true;
    outcome.remote_address = connected.RemoteAddress();
  };
  socket.OnError = [&](TClientSocket&, int error) { outcome.errors.push_back(error); };
  socket.Open(host, port);
  EXPECT_TRUE(test::WaitUntil([&] { return outcome.connected || !outcome.errors.empty(); }));
  // An event still to come would show here.
  test::WaitUntil([] { return false; }, 100);
  return outcome;
}

// Most systems name localhost "::1" before "127.0.0.1"; a server may listen on either alone.
TEST(HostAddresses, EveryAddressOfANameIsTriedInTurnUntilOneTakesTheConnection) {
  struct Case {
    std::vector<std::string> addresses;
    const char* server;
  };
  const Case cases[] = {
      {{"::1", "127.0.0.1"}, "127.0.0.1"},
      {{"::1", "127.0.0.1"}, "::1"},
      {{"127.0.0.1", "::1"}, "::1"},
      {{"127.0.0.1", "::1"}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addresses[0] + " first, the server on " + c.server);
    test::ScopedHostLookup lookup;
    lookup.Answer(kName, c.addresses);
    const TSocketHandle listener = ListenTcp(c.server, 0);

    const TSocketHandle blocking = ConnectTcp(kName, listener.LocalPort(), 10000);
    EXPECT_EQ(AcceptConnection(listener).PeerIP(), c.server);

    const TConnectOutcome outcome = ConnectEventDriven(kName, listener.LocalPort());
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.remote_address, c.server);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(AcceptConnection(listener).PeerIP(), c.server);
  }
}

TEST(HostAddresses, WhenNoAddressTakesTheConnectionItFailsOnceWithTheReason) {
  test::ScopedHostLookup lookup;
  lookup.Answer(kName, {"::1", "127.0.0.1"});
  int port = 0;
  {
    const TSocketHandle closed = ListenTcp("", 0);
    port = closed.LocalPort();
  }
  try {
    ConnectTcp(kName, port, 10000);
    ADD_FAILURE() << "connected to nobody";
  } catch (const ESocketError& error) {
    EXPECT_EQ(error.ErrorCode(), kWsaEConnRefused);
  }
  const TConnectOutcome outcome = ConnectEventDriven(kName, port);
  EXPECT_FALSE(outcome.connected);
  EXPECT_EQ(outcome.errors, std::vector<int>{kWsaEConnRefused}) << "one error, after the last";

  lookup.Answer(kName, {});
  try {
    ConnectTcp(kName, port, 10000);
    ADD_FAILURE() << "a name without addresses";
  } catch (const ESocketError& error) {
    EXPECT_EQ(error.ErrorCode(), kWsaHostNotFound);
    EXPECT_NE(error.Message().find(SocketErrorReason(kWsaHostNotFound)), std::string::npos);
  }
  EXPECT_EQ(ConnectEventDriven(kName, port).errors, std::vector<int>{kWsaHostNotFound});
}

// A name server that never answers holds no thread of the event-driven connect: Open returns at
// once, and Close gives the lookup up without an event.
TEST(HostAddresses, AnEventDrivenConnectLooksItsNameUpBesideTheEventLoop) {
  test::ScopedHostLookup lookup;
  lookup.NeverAnswer(kName);
  int events = 0;
  TClientSocket socket;
  socket.OnConnect = [&](TClientSocket&) { ++events; };
  socket.OnError = [&](TClientSocket&, int) { ++events; };
  socket.Open(kName, 80);
  ASSERT_TRUE(lookup.WaitForSilentLookups(1));
  EXPECT_FALSE(socket.Connected());
  socket.Close();
  test::WaitUntil([] { return false; }, 100);
  EXPECT_EQ(events, 0);
}

// The server's one listener takes clients of both families, and an IPv4 client's address reads
// as it always did, never as an IPv4-mapped IPv6 address.
TEST(DualStackListener, TakesIpv6AndIpv4ClientsAndShowsIpv4Dotted) {
  const TSocketHandle listener = ListenTcp("", 0);
  for (const char* client : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(client);
    const TSocketHandle connected = ConnectTcp(client, listener.LocalPort(), 10000);
    const TSocketHandle accepted = AcceptConnection(listener);
    EXPECT_EQ(accepted.PeerIP(), client);
    EXPECT_EQ(accepted.PeerPort(), connected.LocalPort());
  }
}

}  // namespace
}  // namespace lkp
