// The TCP connection against a peer socket on loopback, driven from the test thread.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/kv_buffer.h"
#include "base/kv_tcp_client.h"
#include "connected_client_fixture.h"
#include "platform/streams.h"
#include "support/loopback.h"

namespace lkp {
namespace {

using test::CapSocketBuffers;
using test::LoopbackListener;
using test::ReceiveExactly;
using test::SendAll;
using test::WaitWritable;

// Adds nothing to test::ConnectedClientTest; the tests below use its client_, its peer_ socket and
// its listener_.
class KvTcpConnectionTest : public test::ConnectedClientTest {};

TEST(KvBufferTest, KeepsItsBytesInOrderThroughGrowthReuseAndDirectReceives) {
  TKvBuffer buffer;
  std::string model;
  // A fixed seed and a linear congruential step give the same 5000 steps on every run, so the step
  // number in a failure message reproduces it. Dropping the low 8 bits skips the bits of such a
  // generator that repeat soonest.
  uint32_t seed = 7;
  const auto next = [&](uint32_t limit) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % limit;
  };
  char letter = 'a';
  for (int step = 0; step < 5000; ++step) {
    // Each chunk is 0 to 2999 bytes of the next letter, wrapping from z back to a. Neighbouring
    // chunks therefore differ, so bytes that are kept out of order or twice show up in the
    // comparison.
    const std::string bytes(next(3000), letter = letter == 'z' ? 'a' : letter + 1);
    // Four equally likely operations, each mirrored on a plain string: Append, a direct receive
    // through Space and Commit, Remove and Extract.
    switch (next(4)) {
      case 0:
        buffer.Append(bytes.data(), bytes.size());
        model += bytes;
        break;
      case 1: {
        // Room asked for more than is received, as a socket read does.
        const std::span<uint8_t> room = buffer.Space(bytes.size() + 100);
        std::copy(bytes.begin(), bytes.end(), room.begin());
        buffer.Commit(bytes.size());
        model += bytes;
        break;
      }
      case 2: {
        // Counts up to 3999 often exceed what the buffer holds. The model clamps with std::min, so
        // the check below requires that a Remove past the end simply empties the buffer.
        const size_t count = next(4000);
        buffer.Remove(count);
        model.erase(0, std::min(count, model.size()));
        break;
      }
      default: {
        const size_t count = next(2000);
        // substr clamps as well, so an Extract past the end must return exactly the bytes that are
        // held.
        ASSERT_EQ(buffer.Extract(count), model.substr(0, count)) << step;
        model.erase(0, std::min(count, model.size()));
        break;
      }
    }
    // Comparing the whole content after every step names the first step that went wrong.
    ASSERT_EQ(buffer.View(), model) << step;
  }
}

TEST_F(KvTcpConnectionTest, ReadLnSplitsAtTheTerminator) {
  struct Case {
    std::string terminator;
    std::string lines;  // the bytes sent, in one piece
    std::vector<std::string> expected;
  };
  // An empty terminator splits at a line feed and drops one carriage return before it, but keeps a
  // lone carriage return inside the line. A given terminator is cut off exactly as it stands. The
  // last case leaves "body" behind the blank-line terminator.
  const std::vector<Case> cases = {
      {"", "abc\r\n", {"abc"}},
      {"", "abc\n\r\n", {"abc", ""}},
      {"", "a\rb\n", {"a\rb"}},
      {"X", "abc\rX", {"abc\r"}},
      {"\r\n\r\n", "head: 1\r\n\r\nbody", {"head: 1"}},
  };
  for (const Case& c : cases) {
    SendAll(peer_, c.lines);
    for (const std::string& line : c.expected) {
      EXPECT_EQ(client_.ReadLn(c.terminator), line) << "terminator " << c.terminator.size();
    }
    // Drops whatever a case leaves after its expected lines, such as "body", so the next case
    // starts with an empty buffer.
    client_.InputBuffer().Clear();
  }
}

TEST_F(KvTcpConnectionTest, ReadLnTimeOutKeepsThePartialLine) {
  SendAll(peer_, "par");
  // No terminator arrives within 200 ms, so ReadLn returns an empty string and sets the timed-out
  // flag. The three bytes stay buffered for the next call.
  EXPECT_EQ(client_.ReadLn("", 200), "");
  EXPECT_TRUE(client_.ReadLnTimedOut());
  EXPECT_EQ(client_.InputBuffer().View(), "par");

  SendAll(peer_, "tial\r\n");
  // The next call joins the kept bytes with the new ones and clears the flag, so nothing received
  // before the time-out is lost.
  EXPECT_EQ(client_.ReadLn("", 10000), "partial");
  EXPECT_FALSE(client_.ReadLnTimedOut());
}

// The line is 17 bytes sent 60 ms apart, about 1020 ms in all. It comes back whole only if the 500
// ms limit restarts with each byte that arrives.
TEST_F(KvTcpConnectionTest, ReadLnLimitsEachWaitNotTheWholeLine) {
  const std::string line = "HTTP/1.1 200 OK\r\n";
  std::thread trickle([&] {
    for (const char c : line) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      SendAll(peer_, std::string(1, c));
    }
  });
  // About a second in all, never half a second without a byte.
  EXPECT_EQ(client_.ReadLn("", 500), "HTTP/1.1 200 OK");
  EXPECT_FALSE(client_.ReadLnTimedOut());
  trickle.join();
}

TEST_F(KvTcpConnectionTest, ReadLnServesBufferedLinesThenReportsTheClose) {
  // The lines and the close are all sent before the first read. The reads must therefore hand out
  // the buffered lines before they report the end of the stream.
  SendAll(peer_, "one\ntwo\ntail");
  peer_.Close();
  EXPECT_EQ(client_.ReadLn(), "one");
  EXPECT_EQ(client_.ReadLn(), "two");
  // "tail" has no terminator when the stream ends, so the third read raises instead of returning
  // the partial line or timing out.
  try {
    client_.ReadLn();
    FAIL() << "a close inside a line must raise";
  } catch (const EKvConnClosedGracefully& e) {
    EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
  }
  EXPECT_FALSE(client_.ReadLnTimedOut());
  EXPECT_FALSE(client_.Connected());
}

TEST_F(KvTcpConnectionTest, ReadLnRefusesAnEndlessLine) {
  // The line runs 1000 bytes past kMaxLineLength before its line feed, so ReadLn raises instead of
  // returning it.
  SendAll(peer_, std::string(TKvTCPConnection::kMaxLineLength + 1000, 'x') + "\n");
  EXPECT_THROW(client_.ReadLn(), EKvMaxLineLengthExceeded);
  SendAll(peer_, "short\n");
  // Drops whatever the refused line left in the buffer.
  client_.InputBuffer().Clear();
  EXPECT_EQ(client_.ReadLn("", 10000, 10), "short");
}

TEST_F(KvTcpConnectionTest, ReadStreamTimedTakesBufferedBytesFirst) {
  const std::string body(1000, 'b');
  // Reading the header line also receives part of the body, so some of the body is already
  // buffered before the stream read. The assertion below makes sure that not all of it is.
  SendAll(peer_, "header\n" + body.substr(0, 300));
  ASSERT_EQ(client_.ReadLn(), "header");
  ASSERT_LT(client_.InputBuffer().Size(), 1000u);

  TStringStream stream;
  SendAll(peer_, body.substr(300) + "next\n");
  // A count of 1000 takes the buffered bytes first and then exactly the rest from the socket. That
  // leaves "next" and its line feed for the following ReadLn.
  EXPECT_EQ(client_.ReadStreamTimed(stream, 1000, false, TKvTCPConnection::kNoTimeLimit), 1000);
  EXPECT_EQ(stream.DataString(), body);
  EXPECT_EQ(client_.ReadLn(), "next");
}

TEST_F(KvTcpConnectionTest, ReadStreamTimedUntilCloseReturnsEverything) {
  const std::string body(5000, 'c');
  SendAll(peer_, body);
  peer_.Close();
  TStringStream stream;
  // With the read-until-close flag set, the INT32_MAX count sets no real limit: the read ends at
  // the close and returns all 5000 bytes.
  EXPECT_EQ(client_.ReadStreamTimed(stream, INT32_MAX, true, 10000), 5000);
  EXPECT_EQ(stream.DataString(), body);
}

TEST_F(KvTcpConnectionTest, ReadStreamTimedStopsAtItsLimitWithWhatArrived) {
  SendAll(peer_, std::string(100, 'd'));
  TStringStream stream;
  // The peer stays open, so the read ends at its 300 ms limit and returns the 100 bytes that
  // arrived, without closing the connection.
  EXPECT_EQ(client_.ReadStreamTimed(stream, INT32_MAX, true, 300), 100);
  EXPECT_TRUE(client_.Connected());
}

TEST_F(KvTcpConnectionTest, ReadStreamTimedReadsALeadingCount) {
  const uint32_t count = htonl(5);
  // A count of -1 makes the read take its length from a leading 4-byte count in network order,
  // here 5. The trailing "+" stays unread.
  SendAll(peer_, std::string(reinterpret_cast<const char*>(&count), 4) + "hello+");
  TStringStream stream;
  EXPECT_EQ(client_.ReadStreamTimed(stream, -1, false, 10000), 5);
  EXPECT_EQ(stream.DataString(), "hello");
}

TEST_F(KvTcpConnectionTest, ReadBufferAndIntegersRoundTrip) {
  // By default the integer is written in network order, so its first byte is the most significant.
  // The bytes written with false are checked only through the round trip below.
  client_.WriteInteger(0x01020304);
  client_.WriteInteger(7, false);
  client_.WriteLn();
  client_.WriteLn("x");
  const std::string sent = ReceiveExactly(peer_, 13);
  EXPECT_EQ(sent.substr(0, 4), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(sent.substr(8), "\r\nx\r\n");

  // Sending the same bytes back checks that each ReadInteger undoes its matching WriteInteger.
  SendAll(peer_, sent);
  EXPECT_EQ(client_.ReadInteger(), 0x01020304);
  EXPECT_EQ(client_.ReadInteger(false), 7);
  char rest[5];
  client_.ReadBuffer(rest, 5);
  EXPECT_EQ(std::string(rest, 5), "\r\nx\r\n");
}

TEST_F(KvTcpConnectionTest, ReadBufferRaisesWhenThePeerClosesShort) {
  SendAll(peer_, "abc");
  peer_.Close();
  char bytes[10];
  // Three bytes followed by a close cannot fill ten, so ReadBuffer raises instead of returning a
  // short result.
  EXPECT_THROW(client_.ReadBuffer(bytes, 10), EKvConnClosedGracefully);
}

TEST_F(KvTcpConnectionTest, BufferExtractionChecksTheCount) {
  SendAll(peer_, "abcdef\n");
  // ReadLn consumes the terminator "d" as well, leaving "ef" and a line feed buffered.
  ASSERT_EQ(client_.ReadLn("d"), "abc");
  EXPECT_EQ(client_.ExtractXBytesFromBuffer(2), "ef");
  // Drops the line feed, which leaves the buffer empty, so even one byte is more than it holds.
  client_.RemoveXBytesFromBuffer(1);
  try {
    client_.ExtractXBytesFromBuffer(1);
    FAIL();
  } catch (const EKvNotEnoughDataInBuffer& e) {
    EXPECT_EQ(e.Message(), "Not enough data in buffer.");
  }
}

TEST_F(KvTcpConnectionTest, WriteStreamSendsTheRestWithAnOptionalCount) {
  client_.SetSendBufferSize(3);
  TStringStream stream("skip-payload");
  stream.SetPosition(5);
  // Position 5 skips "skip-", so the 7 bytes of "payload" go out behind a 4-byte count in network
  // order: 4 + 7 = 11 bytes.
  client_.WriteStream(stream, false, true);
  EXPECT_EQ(ReceiveExactly(peer_, 11), std::string("\0\0\0\7payload", 11));
}

// A header, a picture far larger than a socket takes at once and a tail, as pieces.
class GatheredPieces {
 public:
  GatheredPieces() {
    // Each byte mixes its index times 7 with the index shifted right by 12, so the pattern drifts
    // every 4096 bytes. Bytes sent twice, or sent from the wrong offset, are unlikely to match by
    // chance.
    for (size_t i = 0; i < picture_.size(); ++i) picture_[i] = static_cast<char>(i * 7 + (i >> 12));
  }
  // The first piece is empty, so a gathered send must also step over a piece with no bytes.
  std::span<const std::span<const uint8_t>> Pieces() const { return pieces_; }
  std::string Whole() const { return header_ + picture_ + tail_; }
  // True when a send that stopped after `count` bytes cut a piece in two.
  bool CutInsideAPiece(size_t count) const {
    for (const std::span<const uint8_t> piece : pieces_) {
      if (count < piece.size()) return count > 0;
      count -= piece.size();
    }
    return false;
  }

 private:
  // Views a string's storage without copying it. pieces_ therefore points into the members of this
  // very object, and a copy of a GatheredPieces would still point at the original's strings.
  static std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }

  const std::string header_ = std::string(62, 'h');
  // 4 << 20 is 4194304 bytes. They are filled in the constructor after pieces_ already views them,
  // which is why this string alone is not const.
  std::string picture_ = std::string(4 << 20, '\0');
  const std::string tail_ = "end";
  // Declared after the three strings, so they are built before it takes views of them.
  const std::span<const uint8_t> pieces_[4] = {{}, Bytes(header_), Bytes(picture_), Bytes(tail_)};
};

// How many bytes at the start of `received` are right: all of `expected` when it came whole.
size_t RightBytesAtTheStart(const std::string& received, const std::string& expected) {
  // The four-iterator std::mismatch stops at the end of the shorter range, so a short but correct
  // receive counts only its own length. For example, "abX" received against "abc" gives 2.
  const auto wrong =
      std::mismatch(received.begin(), received.end(), expected.begin(), expected.end());
  return static_cast<size_t>(wrong.first - received.begin());
}

// Socket buffers this small, with nobody reading yet, stop a send of the picture short on any
// machine; they still let it through in a few dozen sends once someone reads.
constexpr int kSmallSocketBufferBytes = 64 * 1024;
// Long enough that only a lost byte or a stuck peer runs into it.
constexpr int kStuckMs = 20000;

// A socket that takes only part of the pieces is given the rest from where it stopped, also
// inside a piece. The reader starts only once the first send has stopped short.
TEST(KvTcpGatheredWriteTest, GatheredPiecesArriveWholeAndInOrderHoweverTheSendsCutThem) {
  const GatheredPieces pieces;
  const std::string whole = pieces.Whole();
  LoopbackListener listener;
  TPendingConnect connecting(LookUpHost("127.0.0.1", listener.Port()));
  const TSocketHandle sender = connecting.TakeSocket();
  const TSocketHandle receiver = listener.Accept();
  // Send and receive buffers of 64 KiB hold far less than the 4 MiB picture, so the first send
  // must stop short while nobody is reading.
  CapSocketBuffers(sender, kSmallSocketBufferBytes, 0);
  CapSocketBuffers(receiver, 0, kSmallSocketBufferBytes);
  std::string received;
  std::jthread reader;
  size_t sent_total = 0;
  int cuts_inside_a_piece = 0;
  while (sent_total < whole.size()) {
    // sent_total tells SendGathered how many bytes of the pieces have already gone out, so each
    // call starts from there, even in the middle of a piece.
    const long sent = SendGathered(sender.Handle(), pieces.Pieces(), sent_total);
    if (sent < 0) {
      // A negative result with EAGAIN or EWOULDBLOCK means only that the send buffer is full. The
      // loop then waits until the socket is writable, failing after kStuckMs, and tries again.
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
      ASSERT_TRUE(WaitWritable(sender, kStuckMs)) << "the reader stopped taking bytes";
      continue;
    }
    ASSERT_GT(sent, 0) << "a send of the rest took nothing";
    sent_total += static_cast<size_t>(sent);
    // Counts the sends that stopped inside a piece. The test needs at least one, which shows that
    // the path resuming inside a piece really ran.
    if (pieces.CutInsideAPiece(sent_total)) ++cuts_inside_a_piece;
    if (!reader.joinable()) {
      // Runs only after the first send, which must have stopped short; only then does the reader
      // start draining.
      ASSERT_LT(sent_total, whole.size()) << "the socket took the picture without a reader";
      reader = std::jthread([&] { received = ReceiveExactly(receiver, whole.size(), kStuckMs); });
    }
  }
  reader.join();
  EXPECT_GT(cuts_inside_a_piece, 0);
  EXPECT_EQ(RightBytesAtTheStart(received, whole), whole.size())
      << "of " << received.size() << " bytes received";
}

// The connection's gathered write goes on from where a send stopped short: a send time limit
// cuts the first send while nobody reads, and the reader starts only then.
TEST(KvTcpGatheredWriteTest, WriteBuffersGoesOnFromWhereASendStoppedShort) {
  const GatheredPieces pieces;
  const std::string whole = pieces.Whole();
  LoopbackListener listener;
  const TSocketHandle reading_end = ConnectTcp("127.0.0.1", listener.Port(), kStuckMs);
  // The reading end gets the small receive buffer and the writing end the small send buffer, so
  // the 4 MiB cannot get through before the reader starts.
  CapSocketBuffers(reading_end, 0, kSmallSocketBufferBytes);
  TSocketHandle writing_end = listener.Accept();
  CapSocketBuffers(writing_end, kSmallSocketBufferBytes, 0);
  TKvTCPConnection connection;
  connection.AdoptSocket(std::move(writing_end));
  const int first_send_limit_ms = 100;  // nobody reads yet: the send stops short at its limit
  connection.SetSendTimeLimit(first_send_limit_ms);
  std::string received;
  std::jthread reader;
  std::vector<int64_t> sends;
  // OnWork is called with the write mode and the byte count of each send. The first call starts
  // the reader, so the first recorded count belongs to the send that stopped short.
  connection.OnWork = [&](TKvTCPConnection& writer, TKvWorkMode mode, int64_t count) {
    if (mode != TKvWorkMode::wmWrite) return;
    sends.push_back(count);
    if (reader.joinable()) return;
    // A write that repeats bytes then fails on the limit instead of waiting for ever.
    writer.SetSendTimeLimit(kStuckMs);
    reader = std::jthread([&] { received = ReceiveExactly(reading_end, whole.size(), kStuckMs); });
  };
  // Runs on this thread until every piece has been sent; the reader is joined only after it
  // returns.
  connection.WriteBuffers(pieces.Pieces());
  reader.join();
  ASSERT_GE(sends.size(), 2u) << "the first send was not cut";
  // The first send must end inside a piece, so WriteBuffers had to resume part-way into that
  // piece.
  EXPECT_TRUE(pieces.CutInsideAPiece(static_cast<size_t>(sends[0]))) << sends[0];
  EXPECT_EQ(RightBytesAtTheStart(received, whole), whole.size())
      << "of " << received.size() << " bytes received";
}

TEST_F(KvTcpConnectionTest, AllDataCollectsUntilClose) {
  SendAll(peer_, "every byte");
  peer_.Close();
  // AllData collects everything up to the peer's close and leaves the connection closed.
  EXPECT_EQ(client_.AllData(), "every byte");
  EXPECT_FALSE(client_.Connected());
}

TEST_F(KvTcpConnectionTest, WriteToAVanishedPeerRaisesAndTheProcessLives) {
  peer_.Close();
  // With the peer closed, a later write meets a reset socket. Up to 1000 blocks of 64 KiB give the
  // failure time to show up, and it must arrive as an Exception rather than as a signal that ends
  // the process.
  const std::string block(65536, 'w');
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) client_.Write(block);
      },
      Exception);
}

TEST_F(KvTcpConnectionTest, ConnectWhileConnectedIsRefused) {
  try {
    // The fixture has already connected client_, so a second Connect is refused with this message.
    client_.Connect();
    FAIL();
  } catch (const EKvAlreadyConnected& e) {
    EXPECT_EQ(e.Message(), "Already connected.");
  }
}

// A cancel given while nothing reads ends the next read, whatever its kind, at once and without
// taking its bytes; the reads after it are left alone.
TEST_F(KvTcpConnectionTest, CancelWithoutReaderEndsOnlyTheNextRead) {
  // Each case runs one kind of read right after a cancel and checks how that read ends. ReadLn
  // ends as a time-out, ReadBuffer by raising, and ReadStreamTimed and ReadFromStack with a count
  // of 0.
  struct Case {
    const char* read;
    std::function<void()> cancelled_read;
  };
  const std::vector<Case> cases = {
      {"ReadLn",
       [this] {
         EXPECT_EQ(client_.ReadLn("", 10000), "");
         EXPECT_TRUE(client_.ReadLnTimedOut());
       }},
      {"ReadBuffer",
       [this] {
         char bytes[2];
         EXPECT_THROW(client_.ReadBuffer(bytes, 2), EKvReadCancelled);
       }},
      {"ReadStreamTimed",
       [this] {
         TStringStream stream;
         EXPECT_EQ(client_.ReadStreamTimed(stream, 5, false, 10000), 0);
       }},
      {"ReadFromStack", [this] { EXPECT_EQ(client_.ReadFromStack(true, 10000), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    SendAll(peer_, "line\n");
    // The cancel comes before any read is waiting, so it is held for the next read.
    client_.CancelRead();
    c.cancelled_read();
    EXPECT_TRUE(client_.ReadCancelled());
    // The cancelled read took nothing, so "line" is still there, and this read clears the flag.
    EXPECT_EQ(client_.ReadLn("", 10000), "line");
    EXPECT_FALSE(client_.ReadCancelled());
    // A second read after the cancel works normally, which shows the cancel ended only one read.
    SendAll(peer_, "ab");
    char bytes[2];
    client_.ReadBuffer(bytes, 2);
    EXPECT_EQ(std::string(bytes, 2), "ab");
  }
}

TEST_F(KvTcpConnectionTest, ClientReconnectsAfterDisconnect) {
  SendAll(peer_, "left over");
  ASSERT_EQ(client_.ReadLn("", 100), "");
  client_.Disconnect();
  EXPECT_FALSE(client_.Connected());
  // A cancel given while disconnected is not held for the next read.
  client_.CancelRead();
  EXPECT_FALSE(client_.ReadCancelled());

  client_.Connect();
  TSocketHandle second = listener_.Accept();
  SendAll(second, "fresh\n");
  // The read gets "fresh" and not "left over", so nothing buffered on the old connection survives
  // the reconnect.
  EXPECT_EQ(client_.ReadLn(), "fresh");
}

TEST(KvTcpClientTest, RefusedConnectRaisesTheSocketError) {
  TKvTCPClient client;
  client.SetHost("127.0.0.1");
  // The temporary listener is destroyed at the end of this statement, so its port refuses the
  // connect.
  client.SetPort(LoopbackListener().Port());  // closed again at once
  try {
    client.Connect();
    FAIL();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.ErrorCode(), kWsaEConnRefused);
    EXPECT_EQ(e.Message().rfind("Socket Error # 10061\r\n", 0), 0u) << e.Message();
  }
  EXPECT_FALSE(client.Connected());
}

TEST(KvTcpClientTest, ConnectGivesUpAtItsTimeOut) {
  // A listener that never accepts and has a full queue drops further handshakes unanswered.
  LoopbackListener listener(0);
  std::vector<TSocketHandle> queued;
  // Fills the queue of the listener, which never accepts. A connect that fails within 200 ms means
  // the queue is already full, so the loop stops there.
  for (int i = 0; i < 8; ++i) {
    try {
      queued.push_back(ConnectTcp("127.0.0.1", listener.Port(), 200));
    } catch (const ESocketError&) {
      break;
    }
  }
  TKvTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(listener.Port());
  // The 300 ms limit ends the unanswered handshake with a time-out error.
  client.SetConnectTimeout(300);
  try {
    client.Connect();
    FAIL() << "the handshake was answered";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.ErrorCode(), kWsaETimedOut);
  }
}

TEST(KvTcpClientTest, UnknownHostRaisesHostNotFound) {
  TKvTCPClient client;
  // A name under the .invalid top-level domain never resolves, so the lookup fails with
  // host-not-found.
  client.SetHost("no-such-host.invalid");
  client.SetPort(80);
  try {
    client.Connect();
    FAIL();
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.ErrorCode(), kWsaHostNotFound);
  }
}

TEST(KvTcpClientTest, ManyConnectionsLeaveNoDescriptorsBehind) {
  LoopbackListener listener;
  TKvTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(listener.Port());
  const int before = test::OpenDescriptorCount();
  for (int i = 0; i < 1000; ++i) {
    client.Connect();
    // peer goes out of scope each round, which closes the accepted socket too, so both ends take
    // part in the count.
    TSocketHandle peer = listener.Accept();
    client.Disconnect();
  }
  // Over 1000 rounds, even one descriptor kept per connect would show up in the count.
  EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST(KvTcpConnectionAdoptTest, AnAcceptedSocketServesAsAConnection) {
  LoopbackListener listener;
  TSocketHandle client = ConnectTcp("127.0.0.1", listener.Port(), 10000);
  TKvTCPConnection server;
  server.AdoptSocket(listener.Accept());
  // The adopted accepted socket reports the client's address and port as its peer.
  EXPECT_EQ(server.PeerIP(), "127.0.0.1");
  EXPECT_EQ(server.PeerPort(), client.LocalPort());

  SendAll(client, "request\n");
  EXPECT_EQ(server.ReadLn(), "request");
  server.WriteLn("answer");
  EXPECT_EQ(ReceiveExactly(client, 8), "answer\r\n");
  // A second adopt is refused because the connection already holds a socket, even though the
  // handle offered is empty.
  EXPECT_THROW(server.AdoptSocket(TSocketHandle()), EKvAlreadyConnected);
}

}  // namespace
}  // namespace lkp
