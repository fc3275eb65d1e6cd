// The motion detector's cost per picture against decoding the same picture from JPEG, which every
// displayed frame pays anyway (goal: under 5 %).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "ratio_reporter.h"
#include "surveillance/vs_motiondetector.h"

namespace {

using lkp::TBitmap;

// A camera-like frame: gradients with noise; `shift` moves the scene a little.
TBitmap Frame(int width, int height, int shift) {
  std::mt19937 random(7);
  TBitmap frame(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.SetPixel(x, y,
                     lkp::RGB((x + shift + random() % 16) & 0xFF, (y + random() % 16) & 0xFF,
                              ((x ^ y) + random() % 16) & 0xFF));
  return frame;
}

void MotionDetector(benchmark::State& state) {
  const TBitmap frames[2] = {Frame(state.range(0), state.range(1), 0),
                             Frame(state.range(0), state.range(1), 5)};
  lkp::TMotionDetector detector(lkp::TMotionDetector::kBlockGridAlgorithm, nullptr);
  int next = 0;
  for (auto _ : state) {
    detector.WriteFrame(frames[next]);
    next ^= 1;
    benchmark::DoNotOptimize(detector.IsMotion());
  }
}

void JpegDecode(benchmark::State& state) {
  lkp::TJpegEncoder encoder;
  const auto encoded = encoder.Encode(Frame(state.range(0), state.range(1), 0), 90);
  const std::vector<uint8_t> jpeg(encoded.begin(), encoded.end());
  lkp::TJpegDecoder decoder;
  TBitmap frame;
  for (auto _ : state) {
    decoder.Decode(jpeg, frame);
    benchmark::DoNotOptimize(frame.Bits());
  }
}

#define LKP_FRAME_SIZES Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)
BENCHMARK(MotionDetector)->LKP_FRAME_SIZES;
BENCHMARK(JpegDecode)->LKP_FRAME_SIZES;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"MotionDetector/640/480", "JpegDecode/640/480"},
                          {"MotionDetector/1920/1080", "JpegDecode/1920/1080"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
