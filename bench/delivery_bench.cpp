// Tdm_vs_ftp.SendPicture runs on the console's main thread at every motion frame. Timed with an
// empty queue (copy the frame, start the thread) and a full one (a server that
// never answers holds five pictures), each against one JPEG decode of the same frame, which the
// main thread pays for every frame anyway; the ratios are printed after the runs.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "platform/sockets.h"
#include "ratio_reporter.h"
#include "surveillance/vs_dm_ftp.h"

namespace lkp {
namespace {

#define LKP_FRAME_SIZES Args({640, 480})->Args({1280, 960})

TBitmap Frame(benchmark::State& state) {
  TBitmap frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) frame.SetPixel(x, y, RGB(x * 7, y * 5, x ^ y));
  }
  return frame;
}

// A server that accepts connections (into its backlog) and never greets.
struct SilentServer {
  TSocketHandle listener = ListenTcp("127.0.0.1", 0, 64);
};

std::unique_ptr<Tdm_vs_ftp> Module(const SilentServer& server) {
  auto module = std::make_unique<Tdm_vs_ftp>();
  module->Configure("127.0.0.1", "larkos", "heslo", server.listener.LocalPort(), "/tmp", "/", false,
                    true, {}, {}, {}, 640, 480, TSocksProxy{}, 0, true);
  return module;
}

void DecodeFrame(benchmark::State& state) {
  const TBitmap frame = Frame(state);
  TJpegEncoder encoder;
  const auto encoded = encoder.Encode(frame, 90);
  const std::vector<uint8_t> jpeg(encoded.begin(), encoded.end());
  TJpegDecoder decoder;
  TBitmap decoded;
  for (auto _ : state) {
    decoder.Decode(jpeg, decoded);
    benchmark::DoNotOptimize(decoded.Bits());
  }
}

void SendPictureEmptyQueue(benchmark::State& state) {
  const TBitmap frame = Frame(state);
  SilentServer server;
  for (auto _ : state) {
    state.PauseTiming();
    auto module = Module(server);
    state.ResumeTiming();
    module->SendPicture("camera.jpg", frame);
    state.PauseTiming();
    module.reset();
    state.ResumeTiming();
  }
}

void SendPictureFullQueue(benchmark::State& state) {
  const TBitmap frame = Frame(state);
  SilentServer server;
  auto module = Module(server);
  for (int i = 0; i < 5; ++i) module->SendPicture("camera.jpg", frame);
  for (auto _ : state) module->SendPicture("camera.jpg", frame);
}

BENCHMARK(DecodeFrame)->LKP_FRAME_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(SendPictureEmptyQueue)->LKP_FRAME_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(SendPictureFullQueue)->LKP_FRAME_SIZES->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkp

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);  // the upload thread's message window
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"SendPictureEmptyQueue/640/480", "DecodeFrame/640/480"},
                          {"SendPictureEmptyQueue/1280/960", "DecodeFrame/1280/960"},
                          {"SendPictureFullQueue/640/480", "DecodeFrame/640/480"},
                          {"SendPictureFullQueue/1280/960", "DecodeFrame/1280/960"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
