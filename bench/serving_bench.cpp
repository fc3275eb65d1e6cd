// The camera server serving 1, 4 and 16 consoles that each ask for the latest JPEG as fast as the
// answers come, from the 640x480 "Test pattern" at interval 0. Counters: replies per second, and
// the server's CPU time per reply (the process's CPU time without the consoles' threads) over the
// CPU time of one JPEG encode of the same frame. Frames are encoded once, not per console, so
// the ratio falls as consoles are added.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "camserver/comm_header.h"
#include "camserver/lkpsrv_frame_server.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "platform/jpeg_codec.h"
#include "platform/message_loop.h"
#include "platform/sockets.h"
#include "platform/test_pattern_device.h"
#include "platform/waitable_event.h"

namespace lkp {
namespace {

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A console that asks for the latest JPEG and reads the reply whole, on a blocking socket.
class Console {
 public:
  explicit Console(int port) : socket_(ConnectTcp("127.0.0.1", port, 10000)) {
    TCommHeader header;
    header.signature = kProtocolSignature;
    header.message_type = kMsgJpegRequest;
    const auto bytes = header.Encode();
    request_.assign(bytes.begin(), bytes.end());
  }

  // False once the server has gone.
  bool Ask() {
    if (!Write(request_.data(), request_.size())) return false;
    uint8_t head[TCommHeader::kSize];
    if (!Read(head, sizeof head)) return false;
    payload_.resize(static_cast<size_t>(TCommHeader::Decode(head).payload_length));
    return Read(payload_.data(), payload_.size());
  }

 private:
  bool Write(const uint8_t* data, size_t count) {
    while (count > 0) {
      const long sent = SendSome(socket_.Handle(), data, count);
      if (sent <= 0) return false;
      data += sent;
      count -= static_cast<size_t>(sent);
    }
    return true;
  }
  bool Read(uint8_t* data, size_t count) {
    while (count > 0) {
      const long got = ReceiveSome(socket_.Handle(), data, count);
      if (got <= 0) return false;
      data += got;
      count -= static_cast<size_t>(got);
    }
    return true;
  }

  TSocketHandle socket_;
  std::vector<uint8_t> request_;
  std::vector<uint8_t> payload_;
};

// The server monitoring the pattern, and the CPU time of one encode of its frame.
struct Server {
  Server() {
    TTestPatternDeviceConfig device;
    device.frames_per_second = 0;
    device.capabilities = {{TCaptureMajorType::kVideo, TCaptureSubtype::kYUY2, 640, 480, 16}};
    manager = std::make_unique<TVideoDeviceManager>(
        TCaptureBackends{std::make_shared<TTestPatternBackend>(TTestPatternConfig{{device}})});
    manager->SetSettleTimeMs(0);
    manager->OpenDevice("Test pattern");
    TFrameServerEvents events;
    events.frame_stored = [this] { stored.Set(); };
    frame_server = std::make_unique<TLkpsrvFrameServer>(*manager, std::move(events));
    TMonitoringRequest request;
    request.port = 0;
    request.device_name = "Test pattern";
    request.interval_ms = 0;
    frame_server->Start(request);
    WaitDispatching(stored, 10000);

    TBitmap frame;
    frame_server->WithFrame([&](const TBitmap& latest) { frame = latest; });
    TJpegEncoder encoder;
    constexpr int kEncodes = 50;
    const double start = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kEncodes; ++i) benchmark::DoNotOptimize(encoder.Encode(frame, 90).data());
    encode_cpu_s = (Seconds(CLOCK_THREAD_CPUTIME_ID) - start) / kEncodes;
  }

  TEvent stored{false};
  std::unique_ptr<TVideoDeviceManager> manager;
  std::unique_ptr<TLkpsrvFrameServer> frame_server;
  double encode_cpu_s = 0;
};

std::unique_ptr<Server> g_server;  // ends before the application object

Server& TheServer() {
  if (!g_server) g_server = std::make_unique<Server>();
  return *g_server;
}

void Serving(benchmark::State& state) {
  Server& server = TheServer();
  const int consoles = static_cast<int>(state.range(0));
  std::atomic<bool> stop{false};
  std::atomic<int64_t> replies{0};
  std::atomic<int64_t> console_cpu_ns{0};  // the consoles are not the server
  std::vector<std::thread> threads;
  const double process_start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < consoles; ++i) {
    threads.emplace_back([&] {
      const double start = Seconds(CLOCK_THREAD_CPUTIME_ID);
      Console console(server.frame_server->ListeningPort());
      while (!stop && console.Ask()) ++replies;
      console_cpu_ns += static_cast<int64_t>((Seconds(CLOCK_THREAD_CPUTIME_ID) - start) * 1e9);
    });
  }
  TEvent never(false);
  const int64_t replies_start = replies;
  const double wall_start = Seconds(CLOCK_MONOTONIC);
  for (auto _ : state) WaitDispatching(never, 100);
  const double wall_s = Seconds(CLOCK_MONOTONIC) - wall_start;
  const int64_t served = replies - replies_start;
  stop = true;
  for (auto& thread : threads) thread.join();
  const double server_cpu_s =
      Seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start - console_cpu_ns * 1e-9;

  // A rate counter would divide by this thread's CPU time; the consoles run on their own.
  state.counters["replies/s"] = static_cast<double>(served) / wall_s;
  if (replies > 0) {
    state.counters["cpu_per_reply/encode"] = server_cpu_s / replies / server.encode_cpu_s;
  }
  state.counters["encode_ms"] = server.encode_cpu_s * 1e3;
}

BENCHMARK(Serving)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lkp

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);  // the capture manager dispatches; the pattern draws text
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  lkp::g_server.reset();
  benchmark::Shutdown();
}
