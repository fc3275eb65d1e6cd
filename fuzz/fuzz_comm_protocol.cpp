// The receive path of the console-server protocol: arbitrary bytes in arbitrary pieces. Every
// message handed over must be intact (its payload matches the checksum and the announced length)
// and the same as when the bytes come in one piece.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/tools.h"
#include "camserver/vs_comm_protocol.h"

namespace {

class FuzzedProtocol : public lkp::TBaseCommunicationProtocol {
 public:
  FuzzedProtocol() : TBaseCommunicationProtocol(lkp::kProtocolSignature, 1 << 16) {}
  std::string GetPeerAddress() override { return {}; }
  bool IsConnected() override { return true; }

 protected:
  void SendData(std::span<const uint8_t>, std::span<const uint8_t>) override {}
};

// The messages handed over, each checked to be intact.
std::vector<std::string> Parse(const uint8_t* data, size_t size, size_t piece) {
  std::vector<std::string> delivered;
  FuzzedProtocol protocol;
  protocol.SetOnData([&delivered](lkp::TBaseCommunicationProtocol&, const lkp::TCommHeader& header,
                                  lkp::TStream& payload) {
    std::string bytes(static_cast<size_t>(payload.Size()), '\0');
    payload.ReadBuffer(bytes.data(), payload.Size());
    if (static_cast<int64_t>(bytes.size()) != header.payload_length ||
        lkp::ByteChecksum11(bytes.data(), bytes.size()) != header.checksum) {
      std::abort();
    }
    delivered.push_back(std::to_string(header.message_type) + ":" + bytes);
  });
  for (size_t at = 0; at < size; at += piece) {
    const size_t count = std::min(piece, size - at);
    protocol.DataReceived(data + at, static_cast<int32_t>(count));
  }
  return delivered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the piece size, so the fuzzer also explores the splits; the pieces must
  // not change what is handed over.
  const size_t piece = data[0] % 97 + 1;
  if (Parse(data + 1, size - 1, piece) != Parse(data + 1, size - 1, size)) std::abort();
  return 0;
}
