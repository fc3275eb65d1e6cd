// A shared-memory camera's grab of a 640 x 480 and a 1920 x 1080 frame (lock, the rows copied
// from the block into the bitmap, JPEG at quality 90) against the JPEG encode of the same bitmap
// alone (goal: the grab within 25 % of the encode). The bench is its own producer: it only sets the
// frame size again before each grab.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/shared_mapping.h"
#include "platform/streams.h"
#include "ratio_reporter.h"
#include "surveillance/vs_dxcamera.h"

namespace {

const std::string kDevice = "bench " + std::to_string(getpid());

// Smooth colours with fine detail, compressing like a camera picture.
lkp::TBitmap Scene(int width, int height) {
  lkp::TBitmap picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int detail = ((x * 7) ^ (y * 13)) & 15;
      picture.SetPixel(x, y,
                       lkp::RGB((x * 255 / width + detail) & 255, (y * 255 / height) & 255,
                                ((x + y) / 4 + detail) & 255));
    }
  }
  return picture;
}

void EncodeOnly(benchmark::State& state) {
  const lkp::TBitmap picture =
      Scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  lkp::TJpegEncoder encoder;
  for (auto _ : state) benchmark::DoNotOptimize(encoder.Encode(picture, 90).size());
}

void GrabFrame(benchmark::State& state) {
  lkp::TStringStream bmp;
  Scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))).SaveToStream(bmp);
  const std::string& frame = bmp.DataString();
  const auto block =
      lkp::TSharedMapping::Create(lkp::TLocalDirectXCamera::BlockNameOf(kDevice),
                                  lkp::TLocalDirectXCamera::kFrameOffset + frame.size());
  std::copy(frame.begin(), frame.end(), block->Data() + lkp::TLocalDirectXCamera::kFrameOffset);
  lkp::TLocalDirectXCamera camera;
  camera.SetDeviceName(kDevice);
  for (auto _ : state) {
    lkp::StoreLittleEndian<int32_t>(block->Data() + lkp::TLocalDirectXCamera::kFrameSizeOffset,
                                    static_cast<int32_t>(frame.size()));
    if (!camera.GrabFrame()) state.SkipWithError("no frame taken");
  }
}

BENCHMARK(EncodeOnly)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(GrabFrame)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The block's lock file goes to a folder of the bench's own.
  const auto runtime =
      std::filesystem::temp_directory_path() / ("lkp_dxcamera_bench_" + kDevice.substr(6));
  std::filesystem::create_directories(runtime);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"GrabFrame/640/480/real_time", "EncodeOnly/640/480/real_time"},
                          {"GrabFrame/1920/1080/real_time", "EncodeOnly/1920/1080/real_time"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(runtime);
  return 0;
}
