// Drawing the camera overlay (four visible items: date and time, text, time, picture) into a frame
// against encoding the same frame to JPEG at quality 90, which the console does for every shown
// frame (goal: under 10 %). The frame time moves on by 40 ms a frame, as from a camera at 25 frames
// a second: the date and time text changes every frame, the time every second.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "ratio_reporter.h"
#include "surveillance/vs_imgfilter.h"

namespace {

using lkp::TBitmap;

TBitmap Frame(int width, int height) {
  TBitmap frame(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.SetPixel(x, y, lkp::RGB(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
  return frame;
}

std::unique_ptr<lkp::TCameraTextIntoImage> Overlay() {
  auto overlay = std::make_unique<lkp::TCameraTextIntoImage>(nullptr);
  overlay->CreateDefaultItems();
  const uint8_t formats[4] = {lkp::kFormatDateTime, lkp::kFormatText, lkp::kFormatTime,
                              lkp::kFormatPicture};
  for (int i = 0; i < 4; ++i) {
    auto& item = static_cast<lkp::TCameraTextImageItem&>(*overlay->GetItem(i));
    item.visible = true;
    item.format = formats[i];
    item.text = "Vchod - kamera 1";
    item.font.size = 10;
    item.transparent = i == 1;
    item.GetBitmap() = Frame(48, 32);
  }
  return overlay;
}

void OverlayApply(benchmark::State& state) {
  const TBitmap source = Frame(state.range(0), state.range(1));
  TBitmap frame = source;
  const auto overlay = Overlay();
  constexpr lkp::TDateTime kFrameInterval = 0.040 / 86400;
  lkp::TDateTime frame_time = 45292.5;
  for (auto _ : state) {
    overlay->SetFrameTime(frame_time += kFrameInterval);
    overlay->Apply(frame);
    benchmark::DoNotOptimize(frame.Bits());
  }
}

void JpegEncode(benchmark::State& state) {
  const TBitmap frame = Frame(state.range(0), state.range(1));
  lkp::TJpegEncoder encoder;
  for (auto _ : state) benchmark::DoNotOptimize(encoder.Encode(frame, 90).data());
}

#define LKP_FRAME_SIZES Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)
BENCHMARK(OverlayApply)->LKP_FRAME_SIZES;
BENCHMARK(JpegEncode)->LKP_FRAME_SIZES;

}  // namespace

int main(int argc, char** argv) {
  // Text drawing needs the font database of a GUI application.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"OverlayApply/640/480", "JpegEncode/640/480"},
                          {"OverlayApply/1920/1080", "JpegEncode/1920/1080"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
