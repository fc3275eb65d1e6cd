// The console's handler of a server's JPEG frame at 640 x 480 - decode, motion detector, the
// four-corner overlay, encode and the write into a recording on tmpfs, with the free-space query
// of every recorded frame - against decoding and encoding the same frame, the least any handler
// does (goal: at most 1.3 times).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/engine/lkpcon_frame_processor.h"
#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "ratio_reporter.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_jpeg_stream.h"
#include "surveillance/vs_motiondetector.h"

namespace {

using lkp::TBitmap;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFramesPerFile = 200;  // keeps tmpfs from filling up

TBitmap Frame(int shift) {
  TBitmap frame(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      frame.SetPixel(x, y, lkp::RGB((x + shift) & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
  return frame;
}

std::vector<uint8_t> Jpeg(const TBitmap& frame) {
  lkp::TJpegEncoder encoder;
  const std::span<const uint8_t> jpeg = encoder.Encode(frame, 90);
  return {jpeg.begin(), jpeg.end()};
}

std::unique_ptr<lkp::TCameraTextIntoImage> FourCornerOverlay() {
  auto overlay = std::make_unique<lkp::TCameraTextIntoImage>(nullptr);
  overlay->CreateDefaultItems();
  const uint8_t formats[4] = {lkp::kFormatDateTime, lkp::kFormatText, lkp::kFormatTime,
                              lkp::kFormatDate};
  for (int i = 0; i < 4; ++i) {
    auto& item = static_cast<lkp::TCameraTextImageItem&>(*overlay->GetItem(i));
    item.visible = true;
    item.format = formats[i];
    item.text = "Vchod - kamera 1";
  }
  return overlay;
}

std::string RecordingName() {
  return "/dev/shm/lkp_frames_bench_" + std::to_string(getpid()) + ".jfw";
}

void FrameHandler(benchmark::State& state) {
  // Two frames in turn, so that the detector sees change as it would.
  const std::vector<uint8_t> jpegs[2] = {Jpeg(Frame(0)), Jpeg(Frame(7))};
  lkp::TFrameProcessor frames;
  lkp::TMotionDetector detector(lkp::TMotionDetector::kBlockGridAlgorithm, nullptr);
  const auto overlay = FourCornerOverlay();
  auto recording = std::make_unique<lkp::TFileJpegStream>();
  recording->Open(RecordingName(), lkp::TCustomJpegStream::kModeWrite);
  int64_t time_ms = 63300000000000;
  int frame = 0;
  for (auto _ : state) {
    frames.TakeJpeg(jpegs[frame % 2], &detector, overlay.get(), 45292.5);
    benchmark::DoNotOptimize(recording->GetDiskFreePercent());
    frames.Encode();
    frames.Write(*recording, time_ms++);
    if (++frame % kFramesPerFile == 0) {
      state.PauseTiming();
      // A recording is always created new: the full one goes first.
      recording.reset();
      std::filesystem::remove(RecordingName());
      recording = std::make_unique<lkp::TFileJpegStream>();
      recording->Open(RecordingName(), lkp::TCustomJpegStream::kModeWrite);
      state.ResumeTiming();
    }
  }
  recording.reset();
  std::filesystem::remove(RecordingName());
}

void DecodeEncode(benchmark::State& state) {
  const std::vector<uint8_t> jpegs[2] = {Jpeg(Frame(0)), Jpeg(Frame(7))};
  lkp::TJpegDecoder decoder;
  lkp::TJpegEncoder encoder;
  TBitmap picture;
  int frame = 0;
  for (auto _ : state) {
    decoder.Decode(jpegs[frame++ % 2], picture);
    benchmark::DoNotOptimize(encoder.Encode(picture, 90).data());
  }
}

BENCHMARK(FrameHandler)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeEncode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Text drawing needs the font database of a GUI application.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"FrameHandler", "DecodeEncode"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
