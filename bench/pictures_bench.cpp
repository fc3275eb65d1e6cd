// JPEG through our codec objects against TurboJPEG called directly (the wrapper / direct ratios are
// printed after the runs), and Lanczos3 scaling of a camera frame.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <random>
#include <vector>

#include "base/resample.h"
#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "ratio_reporter.h"

namespace {

using lkp::TBitmap;

// A camera-like frame: smooth gradients with some noise, so that the codec has real work.
TBitmap Frame(int width, int height) {
  // The fixed seed gives the same frame on every call, so each wrapper and direct pair works on
  // identical pixels. Each channel gets 0 to 15 of noise, and & 0xFF wraps the sums into a byte.
  std::mt19937 random(7);
  TBitmap frame(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.SetPixel(x, y,
                     lkp::RGB((x + random() % 16) & 0xFF, (y + random() % 16) & 0xFF,
                              ((x ^ y) + random() % 16) & 0xFF));
  return frame;
}

// Both decode benchmarks decode bytes from this wrapper encode at quality 90, so they read the
// same JPEG.
std::vector<uint8_t> Jpeg(const TBitmap& frame) {
  lkp::TJpegEncoder encoder;
  const auto bytes = encoder.Encode(frame, 90);
  return {bytes.begin(), bytes.end()};
}

void WrapperEncode(benchmark::State& state) {
  const TBitmap frame = Frame(state.range(0), state.range(1));
  lkp::TJpegEncoder encoder;
  for (auto _ : state) benchmark::DoNotOptimize(encoder.Encode(frame, 90).size());
}

void DirectEncode(benchmark::State& state) {
  const TBitmap frame = Frame(state.range(0), state.range(1));
  // The output buffer is allocated once at the worst-case size for 4:2:0. TJFLAG_NOREALLOC makes
  // TurboJPEG write into that buffer instead of growing it, so no allocation is timed.
  tjhandle handle = tjInitCompress();
  unsigned char* buffer =
      tjAlloc(static_cast<int>(tjBufSize(frame.Width(), frame.Height(), TJSAMP_420)));
  for (auto _ : state) {
    // size is reset to the buffer's capacity each time because tjCompress2 replaces it with the
    // JPEG length.
    unsigned long size = tjBufSize(frame.Width(), frame.Height(), TJSAMP_420);
    // The bitmap's bytes are passed as BGR rows with the bitmap's own stride.
    tjCompress2(handle, frame.Bits(), frame.Width(), frame.Stride(), frame.Height(), TJPF_BGR,
                &buffer, &size, TJSAMP_420, 90, TJFLAG_NOREALLOC);
    benchmark::DoNotOptimize(size);
  }
  tjFree(buffer);
  tjDestroy(handle);
}

void WrapperDecode(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = Jpeg(Frame(state.range(0), state.range(1)));
  lkp::TJpegDecoder decoder;
  TBitmap frame;
  for (auto _ : state) {
    decoder.Decode(jpeg, frame);
    benchmark::DoNotOptimize(frame.Bits());
  }
}

void DirectDecode(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = Jpeg(Frame(state.range(0), state.range(1)));
  tjhandle handle = tjInitDecompress();
  // The target bitmap is allocated once at the frame size, outside the loop.
  TBitmap frame(state.range(0), state.range(1));
  for (auto _ : state) {
    int width, height, subsampling, colorspace;
    // The header is parsed inside the loop, so its cost is part of each measured decode.
    tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                        &colorspace);
    tjDecompress2(handle, jpeg.data(), jpeg.size(), frame.Bits(), width, frame.Stride(), height,
                  TJPF_BGR, TJFLAG_STOPONWARNING);
    benchmark::DoNotOptimize(frame.Bits());
  }
  tjDestroy(handle);
}

void Lanczos3(benchmark::State& state) {
  const TBitmap source = Frame(640, 480);
  // This is a fixed 640 x 480 to 320 x 240 scale, halving each side. It takes no arguments, so it
  // has one size only.
  TBitmap dest(320, 240);
  for (auto _ : state) {
    lkp::ResampleStretch(source, dest, lkp::Lanczos3Filter, lkp::kLanczos3Support);
    benchmark::DoNotOptimize(dest.Bits());
  }
}

#define LKP_FRAME_SIZES Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
BENCHMARK(DirectEncode)->LKP_FRAME_SIZES;
BENCHMARK(WrapperEncode)->LKP_FRAME_SIZES;
BENCHMARK(DirectDecode)->LKP_FRAME_SIZES;
BENCHMARK(WrapperDecode)->LKP_FRAME_SIZES;
BENCHMARK(Lanczos3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Each printed value is the wrapper's wall time over the direct call's. A value above 1 is what
  // the codec objects add to TurboJPEG.
  RatioReporter reporter({{"WrapperEncode/640/480", "DirectEncode/640/480"},
                          {"WrapperEncode/1920/1080", "DirectEncode/1920/1080"},
                          {"WrapperDecode/640/480", "DirectDecode/640/480"},
                          {"WrapperDecode/1920/1080", "DirectDecode/1920/1080"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
