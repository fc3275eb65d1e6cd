// The protocol over real loopback connections: the server transport under two sending threads,
// and the console transport on the GUI thread talking to a protocol server.
#include <gtest/gtest.h>

#include <thread>

#include "base/message_wait.h"
#include "camserver/comm_test_messages.h"
#include "camserver/kv_tcp_server.h"
#include "camserver/vs_comm_protocol_client.h"
#include "camserver/vs_comm_protocol_server.h"
#include "support/loopback.h"

namespace lkp {
namespace {

using test::RecordingProtocol;

// Each payload names its sender and index, so the receiver can tell who sent it and in what order;
// the filler of index*37 mod 3000 letters varies the lengths, e.g. index 100 gives 700 'w's.
std::string Payload(int sender, int index) {
  return std::to_string(sender) + ":" + std::to_string(index) + ":" +
         std::string(static_cast<size_t>(index * 37 % 3000), static_cast<char>('a' + index % 26));
}

TEST(CommProtocolWire, TwoThreadsSendingOnOneConnectionNeverInterleave) {
  constexpr int kPerThread = 1000;
  test::LoopbackListener listener;
  // The client end is read raw, while the accepted end is adopted into a connection that the
  // protocol sends on.
  TSocketHandle client = ConnectTcp("127.0.0.1", listener.Port(), 10000);
  TKvTCPConnection connection;
  connection.AdoptSocket(listener.Accept());
  TCommunicationProtocol2 sender(connection, kProtocolSignature);

  RecordingProtocol receiver;
  std::thread reader([&] {
    char chunk[4096];
    // Stops after all 2000 messages, or when the socket closes or fails.
    while (receiver.delivered.size() < 2 * kPerThread) {
      const long got = ReceiveSome(client.Handle(), chunk, sizeof chunk);
      if (got <= 0) break;
      receiver.Feed(std::string(chunk, static_cast<size_t>(got)));
    }
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < 2; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string payload = Payload(s, i);
        // Both threads send on one object at once; an interleaved write would break a frame and
        // fail the checksum or the order check below.
        sender.SendProtocolMessage(payload.data(), static_cast<int32_t>(payload.size()), 4, 0.0);
      }
    });
  }
  for (auto& thread : senders) thread.join();
  reader.join();

  ASSERT_EQ(receiver.delivered.size(), 2u * kPerThread);
  int next[2] = {0, 0};
  for (const auto& message : receiver.delivered) {
    // The first byte is the sender digit, 0 or 1.
    const int s = message.payload[0] - '0';
    ASSERT_TRUE(s == 0 || s == 1);
    EXPECT_EQ(message.payload, Payload(s, next[s]));  // intact and in each sender's order
    ++next[s];
  }
}

TEST(CommProtocolWire, FinishedServerSideClosesAndSendsNothingMore) {
  test::LoopbackListener listener;
  TSocketHandle client = ConnectTcp("127.0.0.1", listener.Port(), 10000);
  TKvTCPConnection connection;
  connection.AdoptSocket(listener.Accept());
  TCommunicationProtocol2 protocol(connection, kProtocolSignature);
  EXPECT_EQ(protocol.GetPeerAddress(), "127.0.0.1");
  // 30000 is what a new server-side protocol reports before any SetTimeout.
  EXPECT_EQ(protocol.GetTimeout(), 30000);

  // A reader blocked on the connection is woken by finishing.
  std::thread finisher([&] { protocol.SetFinished(true); });
  // ReadInteger blocks on the silent connection until finishing, called from the other thread,
  // makes it throw.
  EXPECT_ANY_THROW(connection.ReadInteger());
  finisher.join();
  EXPECT_TRUE(protocol.GetFinished());
  EXPECT_FALSE(protocol.IsConnected());
  EXPECT_EQ(protocol.SendProtocolMessage("x", 1, 5, 0.0), nullptr);
  // The client sees the connection close with no bytes, since the refused send wrote none.
  EXPECT_EQ(test::ReceiveAll(client), "");
}

// A small frame server: answers type 3 with a large type 4, notes type 9, ends on type 5.
class FrameServer {
 public:
  explicit FrameServer(std::string frame) : frame_(std::move(frame)) {
    // Each accepted connection gets a thread that runs Converse until that conversation is
    // finished.
    server_.OnExecute = [this](TKvPeerThread& thread) { Converse(thread.Connection()); };
    server_.SetActive(true);
  }
  int Port() const { return server_.ListeningPorts().at(0); }
  int32_t IdleTimeout() const { return idle_timeout_; }
  std::string Password() const { return password_; }

 private:
  void Converse(TKvTCPConnection& connection) {
    TCommunicationProtocol2 protocol(connection, kProtocolSignature);
    protocol.SetOnData(
        [this](TBaseCommunicationProtocol& sender, const TCommHeader& header, TStream& payload) {
          // The idle-timeout payload is one int32, applied to this connection's protocol and kept
          // for the test.
          if (header.message_type == kMsgIdleTimeout) {
            int32_t units = 0;
            payload.ReadBuffer(&units, sizeof units);
            sender.SetTimeout(units);
            idle_timeout_ = units;
          } else if (header.message_type == kMsgJpegRequest) {
            // The request's payload is the password; the answer is the whole frame, stamped with
            // day 1.5.
            password_ = test::ReadAll(payload);
            sender.SendProtocolMessage(frame_.data(), static_cast<int32_t>(frame_.size()),
                                       kMsgJpegFrame, 1.5);
          } else if (header.message_type == kMsgFinished) {
            sender.SetFinished(true);
          }
        });
    while (!protocol.GetFinished()) {
      // No bytes within 10 s just loops back to check whether the conversation has finished.
      if (connection.ReadFromStack(true, 10000) == 0) continue;
      // All buffered input is handed over at once, since the parser keeps partial messages across
      // calls.
      const std::string bytes = connection.InputBuffer().Extract(connection.InputBuffer().Size());
      protocol.DataReceived(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
  }

  const std::string frame_;
  // Atomic because the server thread writes it while the test thread reads it.
  std::atomic<int32_t> idle_timeout_{0};
  std::string password_;
  TKvTCPServer server_;
};

TEST(CommProtocolWire, ConsoleGetsAFrameFromTheServerAndEndsTheConversation) {
  std::string frame(3 * 1024 * 1024, '\0');
  // A pattern with period 251 makes any misplaced or dropped chunk change the compared bytes.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7 % 251);
  FrameServer server(frame);

  TClientSocket socket;
  std::unique_ptr<TCommunicationProtocol> protocol;
  std::vector<test::Delivered> received;
  TEvent disconnected;
  socket.OnConnect = [&](TClientSocket& connected) {
    // The protocol is built only once the socket is connected, and it sends the timeout before the
    // request so the server applies it first.
    protocol = std::make_unique<TCommunicationProtocol>(connected, kProtocolSignature);
    protocol->SetOnData(
        [&](TBaseCommunicationProtocol& sender, const TCommHeader& header, TStream& payload) {
          received.push_back({header.message_type, test::ReadAll(payload), header.time_stamp_ms});
          // Answering the frame with kMsgFinished makes the server end and close the connection,
          // which fires OnDisconnect.
          sender.SendProtocolMessage(nullptr, 0, kMsgFinished, 0.0);
        });
    const int32_t units = 1000;  // a refresh of 100 ms
    protocol->SendProtocolMessage(&units, sizeof units, kMsgIdleTimeout, 0.0);
    protocol->SendProtocolMessage("pw", 2, kMsgJpegRequest, 0.0);
  };
  socket.OnRead = [&](TClientSocket&, const uint8_t* data, size_t count) {
    protocol->DataReceived(data, static_cast<int32_t>(count));
  };
  socket.OnDisconnect = [&](TClientSocket&) { disconnected.Set(); };
  socket.OnError = [&](TClientSocket&, int error) { ADD_FAILURE() << "socket error " << error; };
  socket.Open("127.0.0.1", server.Port());
  // WaitWithMessages keeps handling messages on this thread, and the socket's callbacks need that
  // to run.
  ASSERT_EQ(WaitWithMessages(disconnected, 60000), kWaitSignalled);

  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].type, kMsgJpegFrame);
  // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print 3 MiB.
  EXPECT_TRUE(received[0].payload == frame);
  // 1.5 days is 129,600,000 ms past the value for day zero.
  EXPECT_EQ(received[0].time_stamp_ms, 59'926'521'600'000 + 129'600'000);  // day 1.5
  EXPECT_EQ(server.IdleTimeout(), 1000);
  EXPECT_EQ(server.Password(), "pw");
  EXPECT_EQ(protocol->GetPeerAddress(), "127.0.0.1");
  EXPECT_FALSE(protocol->IsConnected());
  // Once disconnected, sending throws instead of being dropped.
  EXPECT_THROW(socket.SendBuf("x", 1), ESocketError);
}

TEST(CommProtocolWire, ConsoleConnectToAClosedPortReportsRefused) {
  // The listener is gone after this line, so nothing listens on the port and connecting is
  // refused.
  const int port = test::LoopbackListener().Port();
  TClientSocket socket;
  int error = 0;
  TEvent failed;
  socket.OnError = [&](TClientSocket&, int code) {
    error = code;
    failed.Set();
  };
  socket.Open("127.0.0.1", port);
  ASSERT_EQ(WaitWithMessages(failed, 60000), kWaitSignalled);
  EXPECT_EQ(error, kWsaEConnRefused);
  EXPECT_FALSE(socket.Connected());
}

}  // namespace
}  // namespace lkp
