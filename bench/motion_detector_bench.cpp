// The motion detector's cost per picture against decoding the same picture from JPEG, which every
// displayed frame pays anyway (goal: under 5 %). The pictures are camera-like: ffmpeg's moving
// test scene with sensor noise, about 38 KB at 640 x 480 and 190 KB at 1920 x 1080 (a picture of
// pure noise would make the decode, and so the reference, unrealistically slow).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"
#include "ratio_reporter.h"
#include "surveillance/vs_motiondetector.h"

namespace {

namespace fs = std::filesystem;
using lkp::TBitmap;

// Two consecutive camera pictures of that size, as JPEG files.
const std::vector<std::string>& CameraJpegs(int width, int height) {
  static std::map<std::pair<int, int>, std::vector<std::string>> made;
  std::vector<std::string>& jpegs = made[{width, height}];
  if (!jpegs.empty()) return jpegs;
  const fs::path folder =
      fs::temp_directory_path() / ("lkp_motion_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                              ":rate=10 -vf noise=alls=5:allf=t -frames:v 2 -q:v 3 " +
                              (folder / "f%d.jpg").string();
  if (std::system(command.c_str()) != 0) std::abort();
  for (const char* name : {"f1.jpg", "f2.jpg"}) {
    lkp::TMemoryStream file;
    file.LoadFromFile((folder / name).string());
    jpegs.emplace_back(reinterpret_cast<const char*>(file.Memory()),
                       static_cast<size_t>(file.Size()));
  }
  fs::remove_all(folder);
  return jpegs;
}

std::span<const uint8_t> Bytes(const std::string& jpeg) {
  return {reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()};
}

void MotionDetector(benchmark::State& state) {
  lkp::TJpegDecoder decoder;
  TBitmap frames[2];
  const auto& jpegs = CameraJpegs(state.range(0), state.range(1));
  for (int i = 0; i < 2; ++i) decoder.Decode(Bytes(jpegs[i]), frames[i]);
  lkp::TMotionDetector detector(lkp::TMotionDetector::kBlockGridAlgorithm, nullptr);
  int next = 0;
  for (auto _ : state) {
    detector.WriteFrame(frames[next]);
    next ^= 1;
    benchmark::DoNotOptimize(detector.IsMotion());
  }
}

void JpegDecode(benchmark::State& state) {
  const auto& jpegs = CameraJpegs(state.range(0), state.range(1));
  lkp::TJpegDecoder decoder;
  TBitmap frame;
  int next = 0;
  for (auto _ : state) {
    decoder.Decode(Bytes(jpegs[next]), frame);
    next ^= 1;
    benchmark::DoNotOptimize(frame.Bits());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(jpegs[0].size());
}

#define LKP_FRAME_SIZES \
  Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->Repetitions(5)
BENCHMARK(MotionDetector)->LKP_FRAME_SIZES;
BENCHMARK(JpegDecode)->LKP_FRAME_SIZES;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"MotionDetector/640/480/repeats:5", "JpegDecode/640/480/repeats:5"},
                          {"MotionDetector/1920/1080/repeats:5", "JpegDecode/1920/1080/repeats:5"}},
                         RatioReporter::Time::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
