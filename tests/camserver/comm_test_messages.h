/*
 * EncodeMessage builds a header with the protocol signature and a checksum over the payload, then
 * appends the payload bytes. RecordingProtocol passes such bytes to DataReceived through Feed. Its
 * OnData handler appends each message that comes through to delivered, and everything the base
 * class sends goes to sent. connected is what IsConnected reports, so a test can cut the link.
 */
#pragma once
// Protocol messages built byte by byte, and a protocol object that records what it sends and
// what it delivers, for the protocol tests.

#include <optional>
#include <string>
#include <vector>

#include "base/tools.h"
#include "camserver/vs_comm_protocol.h"

namespace lkp::test {

struct Delivered {
  int32_t type;
  std::string payload;
  int64_t time_stamp_ms;
  bool operator==(const Delivered&) const = default;
};

// One encoded message; `length` and `checksum_offset` let a test spoil it.
inline std::string EncodeMessage(int32_t type, const std::string& payload, int64_t time_stamp_ms,
                                 uint16_t checksum_offset = 0,
                                 std::optional<int64_t> length = std::nullopt) {
  TCommHeader header;
  header.signature = kProtocolSignature;
  // The offset is added to the true checksum, so any nonzero offset makes the check fail; the cast
  // wraps the sum to 16 bits.
  header.checksum =
      static_cast<uint16_t>(ByteChecksum11(payload.data(), payload.size()) + checksum_offset);
  header.message_type = type;
  // Without a length, the header states the payload's true size; a given length can claim more or
  // fewer bytes than are appended.
  header.payload_length = static_cast<int32_t>(length.value_or(payload.size()));
  header.time_stamp_ms = time_stamp_ms;
  const auto bytes = header.Encode();
  return std::string(bytes.begin(), bytes.end()) + payload;
}

inline std::string ReadAll(TStream& stream) {
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  stream.ReadBuffer(bytes.data(), stream.Size());
  return bytes;
}

class RecordingProtocol : public TBaseCommunicationProtocol {
 public:
  // The default payload limit is 64 MiB; tests can pass a smaller one to trigger the size check.
  explicit RecordingProtocol(int64_t max_payload_length = 64 * 1024 * 1024)
      : TBaseCommunicationProtocol(kProtocolSignature, max_payload_length) {
    SetOnData([this](TBaseCommunicationProtocol&, const TCommHeader& header, TStream& payload) {
      delivered.push_back({header.message_type, ReadAll(payload), header.time_stamp_ms});
    });
  }

  void Feed(const std::string& bytes) {
    DataReceived(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  std::string GetPeerAddress() override { return "127.0.0.1"; }
  bool IsConnected() override { return connected; }

  bool connected = true;
  std::string sent;
  std::vector<Delivered> delivered;

 protected:
  // Header and payload are appended in that order, so sent holds the exact bytes of every message,
  // one after another.
  void SendData(std::span<const uint8_t> header, std::span<const uint8_t> payload) override {
    sent.append(header.begin(), header.end());
    sent.append(payload.begin(), payload.end());
  }
};

}  // namespace lkp::test
