// Frames per second the capture manager delivers with interval 0 from the synthetic device, and
// the cost of converting one frame (device frame to bitmap, as the grabber and the manager's
// thread do it) against a memcpy of the same frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <cstring>
#include <vector>

#include "camserver/vs_directx_bmp_grabber.h"
#include "platform/capture_pixels.h"
#include "platform/jpeg_codec.h"
#include "platform/message_loop.h"
#include "platform/test_pattern_device.h"
#include "ratio_reporter.h"

namespace lkp {
namespace {

// Times the capture path at 640 x 480 and 1920 x 1080, with range(0) the width and range(1) the
// height. DeliveredFrames runs a whole TVideoDeviceManager over the test-pattern backend and
// counts the frames its callback receives. The Convert benchmarks push one prepared frame through
// TFrameToDibConverter and DibToBitmap, and the Memcpy benchmarks copy a frame of the same byte
// count. The reporter then prints each raw-format conversion time over its copy time.
#define LKP_CAPTURE_SIZES Args({640, 480})->Args({1920, 1080})

void DeliveredFrames(benchmark::State& state) {
  TTestPatternDeviceConfig config;
  // A rate of 0 asks the device for frames as fast as it can make them, so the count measures the
  // delivery path rather than a camera's pace.
  config.frames_per_second = 0;
  config.capabilities = {{TCaptureMajorType::kVideo, TCaptureSubtype::kYUY2,
                          static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 16}};
  TVideoDeviceManager manager(
      {std::make_shared<TTestPatternBackend>(TTestPatternConfig{{config}})});
  // With no settle time, frames are counted from the start of capture.
  manager.SetSettleTimeMs(0);
  std::atomic<int64_t> frames{0};
  TEvent delivered(false);
  manager.SetOnFrame([&](TVideoDeviceManager&, TVideoDevice&) {
    ++frames;
    delivered.Set();
  });
  manager.OpenDevice("Test pattern");
  manager.StartCapture(0);
  // Each iteration blocks until one more frame arrives, dispatching events meanwhile. This is why
  // the benchmark uses real time instead of CPU time.
  for (auto _ : state) WaitDispatching(delivered, 5000);
  manager.StopCapture();
  // The counter holds every frame the callback saw, including those between iterations. kIsRate
  // divides it by the run's time to give frames per second.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

std::vector<uint8_t> FrameBytes(TCaptureSubtype subtype, int width, int height) {
  // YUY2 takes 2 bytes a pixel and RGB24 takes 3, so 640 x 480 gives 614400 bytes in YUY2 and
  // 921600 in RGB24.
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height *
                             (subtype == TCaptureSubtype::kYUY2 ? 2 : 3));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 >> 3);
  return bytes;
}

void Convert(benchmark::State& state, TCaptureSubtype subtype, const std::vector<uint8_t>& frame) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  // The converter, header, sample and bitmap are made once outside the loop, so the timing covers
  // only the conversion itself.
  TFrameToDibConverter converter;
  TBitmapInfoHeader header;
  std::vector<uint8_t> sample;
  TBitmap bitmap;
  for (auto _ : state) {
    converter.Convert({subtype, width, height, 0, frame}, header, sample);
    DibToBitmap(header, sample, bitmap);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}

void Convert(benchmark::State& state, TCaptureSubtype subtype) {
  Convert(state, subtype,
          FrameBytes(subtype, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void ConvertYUY2(benchmark::State& state) {
  Convert(state, TCaptureSubtype::kYUY2);
}
void ConvertRGB24(benchmark::State& state) {
  Convert(state, TCaptureSubtype::kRGB24);
}

void ConvertMJPG(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  TBitmap picture(width, height);
  const std::vector<uint8_t> pixels = FrameBytes(TCaptureSubtype::kRGB24, width, height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(picture.ScanLine(y), pixels.data() + static_cast<size_t>(y) * width * 3,
                static_cast<size_t>(width) * 3);
  }
  // The JPEG is encoded from the same RGB24 bytes at quality 80 and copied into its own vector,
  // because Convert takes a vector. ConvertMJPG has no memcpy partner in the ratios.
  TJpegEncoder encoder;
  const std::span<const uint8_t> encoded = encoder.Encode(picture, 80);
  const std::vector<uint8_t> jpeg(encoded.begin(), encoded.end());
  Convert(state, TCaptureSubtype::kMJPG, jpeg);
}

void MemcpyYUY2(benchmark::State& state) {
  const std::vector<uint8_t> frame = FrameBytes(
      TCaptureSubtype::kYUY2, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<uint8_t> copy(frame.size());
  // The copy covers exactly the byte count that ConvertYUY2 reads.
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    benchmark::DoNotOptimize(copy.data());
  }
}

void MemcpyRGB24(benchmark::State& state) {
  const std::vector<uint8_t> frame = FrameBytes(
      TCaptureSubtype::kRGB24, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<uint8_t> copy(frame.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    benchmark::DoNotOptimize(copy.data());
  }
}

BENCHMARK(DeliveredFrames)->LKP_CAPTURE_SIZES->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertYUY2)->LKP_CAPTURE_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyYUY2)->LKP_CAPTURE_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertRGB24)->LKP_CAPTURE_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyRGB24)->LKP_CAPTURE_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertMJPG)->LKP_CAPTURE_SIZES->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkp

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);  // the manager's thread dispatches; the pattern draws text
  benchmark::Initialize(&argc, argv);
  // Each pair is printed as the first benchmark's time over the second's, for matching sizes only.
  RatioReporter reporter({{"ConvertYUY2/640/480", "MemcpyYUY2/640/480"},
                          {"ConvertYUY2/1920/1080", "MemcpyYUY2/1920/1080"},
                          {"ConvertRGB24/640/480", "MemcpyRGB24/640/480"},
                          {"ConvertRGB24/1920/1080", "MemcpyRGB24/1920/1080"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
