// One MJPEG grab of the configurable camera from tests/peers/ip_camera_peer.py sending back to
// back, against decoding the same JPEG bytes alone: the CPU-time ratios of the medians of five
// repetitions are printed after the runs (the peer's own work is another process's).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/global_memory_stream.h"
#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "ratio_reporter.h"
#include "support/peer_process.h"
#include "surveillance/vs_ipcam_models_http.h"

namespace {

// Builds a camera aimed at the peer on the loopback address and opens it before returning, so the
// first timed grab reads from a live stream. The request asks for frames with interval_ms=0 at the
// size given by the benchmark's two arguments; Args({640, 480}) gives size=640x480.
std::unique_ptr<lkp::TConfigHttpIpCamera> StreamingCamera(const lkp::test::PeerProcess& peer,
                                                          const benchmark::State& state) {
  auto camera = std::make_unique<lkp::TConfigHttpIpCamera>();
  camera->SetConnection("127.0.0.1", "", peer.Port(), "");
  camera->SetRequestText("/video.mjpg?interval_ms=0&cycle=8&size=" +
                         std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
  camera->Open();
  return camera;
}

// Each run starts its own peer process, so a stream never outlives the run that opened it.
void CameraGrab(benchmark::State& state) {
  lkp::test::PeerProcess peer("ip_camera_peer.py", {"--model", "http"});
  auto camera = StreamingCamera(peer, state);
  for (auto _ : state) {
    camera->ResetFrame();
    // A failed grab marks the run with an error instead of ending the whole program.
    if (!camera->GrabFrame()) state.SkipWithError("grab failed");
  }
  camera->Close();
}

// One frame is grabbed from the same stream and its JPEG bytes are kept. The camera is closed
// before timing, so only the decode is measured, with no peer or socket work in the loop.
void DecodeSameBytes(benchmark::State& state) {
  lkp::test::PeerProcess peer("ip_camera_peer.py", {"--model", "http"});
  auto camera = StreamingCamera(peer, state);
  camera->GrabFrame();
  lkp::TGlobalMemoryStream jpeg;
  lkp::TCameraFrameInfo info;
  camera->GetFramePicture(jpeg, info);
  camera->Close();
  lkp::TJpegDecoder decoder;
  lkp::TBitmap bitmap;
  for (auto _ : state) {
    decoder.Decode({jpeg.Memory(), static_cast<size_t>(jpeg.Size())}, bitmap);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}

// Five repetitions give the reporter medians to compare. They are also why the names in main end
// in "/repeats:5".
#define LKP_FRAME_SIZES \
  Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Repetitions(5)
BENCHMARK(DecodeSameBytes)->LKP_FRAME_SIZES;
BENCHMARK(CameraGrab)->LKP_FRAME_SIZES;

}  // namespace

int main(int argc, char** argv) {
  // The third argument 0 keeps any LKP_SOURCE_DIR already set in the environment; the build's
  // value is used only when it is absent.
  setenv("LKP_SOURCE_DIR", LKP_SOURCE_DIR, 0);
  benchmark::Initialize(&argc, argv);
  // CPU time counts only this process, so the peer's encoding and sending stay out of CameraGrab's
  // figure.
  RatioReporter reporter(
      {{"CameraGrab/640/480/repeats:5", "DecodeSameBytes/640/480/repeats:5"},
       {"CameraGrab/1920/1080/repeats:5", "DecodeSameBytes/1920/1080/repeats:5"}},
      RatioReporter::Time::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
