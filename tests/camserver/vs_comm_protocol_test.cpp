/*
 * Drives the protocol's parser and sender through RecordingProtocol, which takes fed bytes and
 * keeps both the messages it delivers and the bytes it sends. The parser tests feed encoded
 * messages mixed with noise, bad checksums, hostile lengths, swapped payloads and throwing
 * handlers, then compare what was delivered. The sender tests compare sent bytes with a fixed
 * header and a checksum table, and feed those bytes back to check that they parse.
 */
#include "camserver/vs_comm_protocol.h"

#include <gtest/gtest.h>

#include <thread>

#include "camserver/comm_test_messages.h"
#include "camserver/vs_comm_protocol_server.h"

namespace lkp {
namespace {

using test::Delivered;
using test::EncodeMessage;
using test::RecordingProtocol;

// The signature as a string, so streams can be built by concatenation and cut with substr.
const std::string kSignature(kProtocolSignature.begin(), kProtocolSignature.end());

TEST(CommProtocolParser, EverySplitPointDeliversExactlyTheIntactMessages) {
  const std::string delta(300, 'd');
  const std::string inner = EncodeMessage(6, "inner", 2500);
  // The two corrupted messages wrap the inner one: after a bad checksum the parser goes on
  // searching inside the rejected bytes, so the intact message there is still found, and the
  // ten-byte signature start after the garbage must not swallow the message that follows.
  const std::string stream = "noise\xFF\x06 more noise" +            //
                             EncodeMessage(4, "alpha", 1000) +       //
                             EncodeMessage(4, "bravo", 2000, 1) +    // bad checksum
                             EncodeMessage(4, inner, 2600, 1) +      // ... around an intact one
                             EncodeMessage(5, "", 3000) +            //
                             "garbage" + kSignature.substr(0, 10) +  //
                             EncodeMessage(3, delta, 4000);
  const std::vector<Delivered> expected = {
      {4, "alpha", 1000}, {6, "inner", 2500}, {5, "", 3000}, {3, delta, 4000}};
  // Every cut, from nothing in the first call to everything in it, must give the same four
  // messages, so no parser state may be lost between calls.
  for (size_t split = 0; split <= stream.size(); ++split) {
    RecordingProtocol protocol;
    protocol.Feed(stream.substr(0, split));
    protocol.Feed(stream.substr(split));
    ASSERT_EQ(protocol.delivered, expected) << "split at " << split;
  }
  RecordingProtocol byte_by_byte;
  // One byte per call is the finest cut: each field of each header arrives on its own.
  for (const char byte : stream) byte_by_byte.Feed(std::string(1, byte));
  EXPECT_EQ(byte_by_byte.delivered, expected);
}

TEST(CommProtocolParser, HostileLengthsAreSkippedAndTheNextMessageArrives) {
  const int64_t cap = TCommunicationProtocol2::kMaxRequestLength;
  // Negative lengths, the largest int32 and one past the cap: each such header must be dropped
  // without waiting for that many bytes, and the 100 bytes after it, which hold no signature, are
  // skipped as well.
  for (const int64_t length : {int64_t{-62}, int64_t{-1}, int64_t{0x7FFFFFFF}, cap + 1}) {
    RecordingProtocol protocol(cap);
    protocol.Feed(EncodeMessage(3, "", 1, 0, length) + std::string(100, '\x05'));
    protocol.Feed(EncodeMessage(3, "pw", 2));
    EXPECT_EQ(protocol.delivered, (std::vector<Delivered>{{3, "pw", 2}})) << "length " << length;
  }
}

TEST(CommProtocolParser, BytesWithoutSignatureDoNotPileUp) {
  RecordingProtocol protocol;
  const std::string noise(1 << 20, 'n');
  // 64 calls of 1 MiB each: if noise were kept, 64 MiB would pile up in the buffer.
  for (int i = 0; i < 64; ++i) protocol.Feed(noise);
  // Only what may begin a signature is kept, so a message right after still parses at once.
  protocol.Feed(kSignature.substr(0, 19));
  protocol.Feed(EncodeMessage(4, "after", 7).substr(19));
  EXPECT_EQ(protocol.delivered, (std::vector<Delivered>{{4, "after", 7}}));
}

TEST(CommProtocolParser, WithoutHandlerMessagesAreConsumed) {
  RecordingProtocol protocol;
  // With no handler the message is still taken off the buffer, so installing a handler later does
  // not replay it.
  protocol.SetOnData(nullptr);
  protocol.Feed(EncodeMessage(4, "dropped", 1));
  protocol.SetOnData([&](TBaseCommunicationProtocol&, const TCommHeader& header, TStream&) {
    protocol.delivered.push_back({header.message_type, "", header.time_stamp_ms});
  });
  protocol.Feed(EncodeMessage(5, "", 2));
  EXPECT_EQ(protocol.delivered, (std::vector<Delivered>{{5, "", 2}}));
}

// A handler keeps a picture by swapping it out; the block it hands in carries the next message, so
// neither is copied nor allocated again, and what it kept stays as it was.
TEST(CommProtocolParser, APayloadSwappedOutStaysAndItsReplacementCarriesTheNext) {
  RecordingProtocol protocol;
  TGlobalMemoryStream kept;
  constexpr int64_t kOwnCapacity = 1 << 20;  // far above what a fresh block for a message gets
  kept.SetSize(kOwnCapacity);
  kept.Clear();
  kept.WriteBuffer("old", 3);
  kept.SetPosition(0);
  std::vector<std::string> handed_back;
  protocol.SetOnData(
      [&](TBaseCommunicationProtocol&, const TCommHeader&, TGlobalMemoryStream& payload) {
        // Trace: for the first message, payload gets "old" in the 1 MiB block and kept gets the
        // 5000 bytes; the parser then fills the block it got back with "second", and the second
        // swap returns that block to kept and hands out the 5000 bytes.
        kept.Swap(payload);
        handed_back.push_back(test::ReadAll(payload));
      });
  const std::string first(5000, 'a');
  protocol.Feed(EncodeMessage(3, first, 1));
  protocol.Feed(EncodeMessage(3, "second", 2));
  EXPECT_EQ(test::ReadAll(kept), "second");
  EXPECT_EQ(handed_back, (std::vector<std::string>{"old", first}));
  EXPECT_GE(kept.Capacity(), kOwnCapacity) << "the block handed in, not a new one, took the second";
}

TEST(CommProtocolParser, HandlerErrorPassesOnAndTheRestWaitsForTheNextCall) {
  RecordingProtocol protocol;
  std::vector<int32_t> types;
  protocol.SetOnData([&](TBaseCommunicationProtocol&, const TCommHeader& header, TStream&) {
    types.push_back(header.message_type);
    // The exception leaves Feed, and the second message, already fed, stays buffered.
    if (header.message_type == 1) throw EConvertError("bad picture");
  });
  EXPECT_THROW(protocol.Feed(EncodeMessage(1, "", 1) + EncodeMessage(2, "x", 2)), EConvertError);
  EXPECT_EQ(types, std::vector<int32_t>{1});
  // An empty feed is enough to parse what was left behind.
  protocol.Feed("");
  EXPECT_EQ(types, (std::vector<int32_t>{1, 2}));
}

TEST(CommProtocolSender, GoldenHeaderBytes) {
  RecordingProtocol protocol;
  protocol.SendProtocolMessage("abc", 3, 4, 0.0);  // 30 December 1899, midnight
  // The header is the signature followed by little-endian fields, and twelve zero bytes close it
  // before the payload.
  const std::string expected = kSignature + std::string("\x13\x00", 2) +             // checksum 19
                               std::string("\x02\x00\x00\x00", 4) +                  // always 2
                               std::string("\x04\x00\x00\x00", 4) +                  // type
                               std::string("\x03\x00\x00\x00", 4) +                  // length
                               std::string("\x01\x00\x00\x00", 4) +                  // always 1
                               std::string("\x00\x58\x08\xbb\x80\x36\x00\x00", 8) +  // time
                               std::string("\xff\xff\xff\xff", 4) +                  // answer id
                               std::string(12, '\0') + "abc";
  EXPECT_EQ(protocol.sent, expected);
}

TEST(CommProtocolSender, ChecksumTable) {
  struct Case {
    std::string payload;
    uint16_t checksum;
  };
  // Sums wrap at 65535: 13106 fives give 65530, 13107 fives give 65535, which counts as 0, and
  // 13108 fives give 65540, which leaves 5.
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 19},
      {"\x0a", 10},
      {"\x0b", 0},
      {"\xff", 2},
      {std::string(13106, '\x05'), 65530},
      {std::string(13107, '\x05'), 0},  // the sum is exactly 65535
      {std::string(13108, '\x05'), 5},
  };
  for (const Case& c : cases) {
    RecordingProtocol protocol;
    protocol.SendProtocolMessage(c.payload.data(), static_cast<int32_t>(c.payload.size()), 4, 0.0);
    const auto header = TCommHeader::Decode(reinterpret_cast<const uint8_t*>(protocol.sent.data()));
    EXPECT_EQ(header.checksum, c.checksum) << c.payload.size() << " bytes";
    // Feeding the sent bytes back checks that the receiver's checksum agrees with the sender's in
    // each case.
    protocol.Feed(protocol.sent);
    ASSERT_EQ(protocol.delivered.size(), 1u);
    EXPECT_EQ(protocol.delivered[0].payload, c.payload);
  }
}

TEST(CommProtocolSender, NothingIsSentWhileDisconnected) {
  RecordingProtocol protocol;
  protocol.connected = false;
  EXPECT_EQ(protocol.SendProtocolMessage("x", 1, 5, 0.0), nullptr);
  EXPECT_EQ(protocol.sent, "");
}

TEST(CommProtocolSender, AwaitedRequestCarriesAnAnswerIdAndTimesOutWithoutAnswer) {
  RecordingProtocol protocol;
  // Each awaited send gets id 0 and returns null once its time-out passes with no answer; the
  // first one freed its id, so the second gets 0 again.
  EXPECT_EQ(protocol.SendProtocolMessage("", 0, 3, 0.0, true), nullptr);
  EXPECT_EQ(protocol.SendProtocolMessage("", 0, 3, 0.0, true), nullptr);
  // A reply names the id it answers, here 17, instead of drawing one.
  protocol.SendProtocolMessage("", 0, 3, 0.0, false, 17);
  std::vector<int32_t> ids;
  // Every payload is empty, so each message is exactly kSize bytes and the headers sit at
  // multiples of it.
  for (size_t at = 0; at < protocol.sent.size(); at += TCommHeader::kSize) {
    ids.push_back(
        TCommHeader::Decode(reinterpret_cast<const uint8_t*>(protocol.sent.data() + at)).answer_id);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 0, 17}));  // the timed-out id is free again
}

TEST(CommProtocolSender, HandlerMaySendOnTheSameObjectFromAnyThread) {
  // The handler runs without the object's lock: another thread can send while it waits.
  RecordingProtocol protocol;
  protocol.SetOnData([](TBaseCommunicationProtocol& sender, const TCommHeader&, TStream&) {
    sender.SendProtocolMessage("reply", 5, 4, 0.0);
    // The join waits for the other thread's send; if the handler ran under the object's lock, that
    // send would block and the test would hang.
    std::thread other([&] { sender.SendProtocolMessage("other", 5, 4, 0.0); });
    other.join();
  });
  protocol.Feed(EncodeMessage(3, "", 1));
  // Two messages, each kSize header bytes plus five payload bytes.
  EXPECT_EQ(protocol.sent.size(), 2 * (TCommHeader::kSize + 5));
}

}  // namespace
}  // namespace lkp
