// The receive path of the console-server protocol: arbitrary bytes in arbitrary pieces. Every
// message handed over must be intact (its payload matches the checksum and the announced length).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/tools.h"
#include "camserver/vs_comm_protocol.h"

namespace {

class FuzzedProtocol : public lkp::TBaseCommunicationProtocol {
 public:
  FuzzedProtocol() : TBaseCommunicationProtocol(lkp::kProtocolSignature, 1 << 16) {}
  std::string GetPeerAddress() override { return {}; }
  bool IsConnected() override { return true; }

 protected:
  void SendData(const void*, int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedProtocol protocol;
  protocol.SetOnData(
      [](lkp::TBaseCommunicationProtocol&, const lkp::TCommHeader& header, lkp::TStream& payload) {
        std::string bytes(static_cast<size_t>(payload.Size()), '\0');
        payload.ReadBuffer(bytes.data(), payload.Size());
        if (static_cast<int64_t>(bytes.size()) != header.payload_length ||
            lkp::ByteChecksum11(bytes.data(), bytes.size()) != header.checksum) {
          std::abort();
        }
      });
  // The first byte sets the piece size, so the fuzzer also explores the splits.
  const size_t piece = size > 0 ? data[0] % 97 + 1 : 1;
  for (size_t at = size > 0 ? 1 : 0; at < size; at += piece) {
    const size_t count = std::min(piece, size - at);
    protocol.DataReceived(data + at, static_cast<int32_t>(count));
  }
  return 0;
}
