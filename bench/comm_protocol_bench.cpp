// The console's receive path: 100 KiB JPEG messages arriving in 1460-byte pieces (one TCP
// segment each), parsed and handed over, against a plain memcpy of the same bytes in the same
// pieces. The parse time over the copy time is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/tools.h"
#include "camserver/vs_comm_protocol.h"
#include "ratio_reporter.h"

namespace {

// Measures how fast TBaseCommunicationProtocol::DataReceived parses a prebuilt stream of 16
// identical JPEG-frame messages fed in 1460-byte pieces. Since 102400 / 1460 is about 70.1,
// message boundaries fall inside pieces. BM_MemcpyInPieces copies the same stream with the same
// piece boundaries as the baseline.
constexpr size_t kPiece = 1460;
constexpr size_t kPayloadSize = 100 * 1024;
constexpr int kMessages = 16;

// Sending, the peer address and the connection state are stubbed out, since only the receive path
// is timed.
class BenchProtocol : public lkp::TBaseCommunicationProtocol {
 public:
  BenchProtocol() : TBaseCommunicationProtocol(lkp::kProtocolSignature, 64 << 20) {}
  std::string GetPeerAddress() override { return {}; }
  bool IsConnected() override { return true; }

 protected:
  void SendData(std::span<const uint8_t>, std::span<const uint8_t>) override {}
};

std::vector<uint8_t> Stream() {
  std::string payload(kPayloadSize, '\0');
  for (size_t i = 0; i < kPayloadSize; ++i) payload[i] = static_cast<char>(i * 131 + (i >> 9));
  // One header with the payload's ByteChecksum11 and its length is encoded once and repeated
  // before each copy of the payload.
  lkp::TCommHeader header;
  header.signature = lkp::kProtocolSignature;
  header.checksum = lkp::ByteChecksum11(payload.data(), payload.size());
  header.message_type = lkp::kMsgJpegFrame;
  header.payload_length = static_cast<int32_t>(kPayloadSize);
  const auto header_bytes = header.Encode();
  std::vector<uint8_t> stream;
  for (int m = 0; m < kMessages; ++m) {
    stream.insert(stream.end(), header_bytes.begin(), header_bytes.end());
    stream.insert(stream.end(), payload.begin(), payload.end());
  }
  return stream;
}

void ParseInPieces(BenchProtocol& protocol, const std::vector<uint8_t>& stream) {
  for (size_t at = 0; at < stream.size(); at += kPiece) {
    // The final piece is shorter whenever the stream length is not a multiple of 1460.
    protocol.DataReceived(stream.data() + at,
                          static_cast<int32_t>(std::min(kPiece, stream.size() - at)));
  }
}

void CopyInPieces(std::vector<uint8_t>& target, const std::vector<uint8_t>& stream) {
  for (size_t at = 0; at < stream.size(); at += kPiece) {
    std::memcpy(target.data() + at, stream.data() + at, std::min(kPiece, stream.size() - at));
  }
  // ClobberMemory keeps the compiler from dropping copies whose results are never read.
  benchmark::ClobberMemory();
}

void BM_ParseJpegMessages(benchmark::State& state) {
  const auto stream = Stream();
  BenchProtocol protocol;
  int64_t delivered = 0;
  protocol.SetOnData([&](lkp::TBaseCommunicationProtocol&, const lkp::TCommHeader&,
                         lkp::TStream& payload) { delivered += payload.Size(); });
  for (auto _ : state) ParseInPieces(protocol, stream);
  // Every run must deliver 16 × 102400 payload bytes per iteration, otherwise the run is marked as
  // failed. This catches messages the parser dropped or rejected.
  if (delivered != static_cast<int64_t>(state.iterations() * kMessages * kPayloadSize)) {
    state.SkipWithError("messages lost");
  }
  // The byte rate counts headers as well as payloads, the same total the memcpy baseline reports.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_MemcpyInPieces(benchmark::State& state) {
  const auto stream = Stream();
  std::vector<uint8_t> target(stream.size());
  for (auto _ : state) CopyInPieces(target, stream);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_MemcpyInPieces);
BENCHMARK(BM_ParseJpegMessages);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_ParseJpegMessages", "BM_MemcpyInPieces"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
