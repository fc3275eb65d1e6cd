// Record viewer costs on a 1 GiB recording of real 640 x 480 camera frames (ffmpeg's test
// source), written to the disk and read into the page cache before anything is timed:
//   - seek: the viewer's go to the last frame (rewind, a scan over every frame, one decode, the
//     picture shown) against a plain sequential read of the file (goal: within 20 %);
//   - stepping: every frame through the viewer's single-step path against the same plain read
//     plus one decode per frame (goal: within 20 %).
// The files live in a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/tools.h"
#include "console/viewer/lkpcon_fm_viewer.h"
#include "platform/bitmap.h"
#include "platform/date_time.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"
#include "ratio_reporter.h"
#include "unflushed_jpeg_stream.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRecordingBytes = int64_t{1} << 30;
constexpr int kDistinctFrames = 10;

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path path = fs::temp_directory_path() / ("lkp_viewer_bench_" + std::to_string(getpid()));
    fs::create_directories(path / "frms");
    return path;
  }();
  return folder;
}

std::string ReadAll(const fs::path& file) {
  lkp::TMemoryStream memory;
  memory.LoadFromFile(file.string());
  return {reinterpret_cast<const char*>(memory.Memory()), static_cast<size_t>(memory.Size())};
}

const std::vector<std::string>& Frames() {
  static const std::vector<std::string> frames = [] {
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=10 -frames:v " +
        std::to_string(kDistinctFrames) + " -q:v 3 " + (Folder() / "f%02d.jpg").string();
    if (std::system(command.c_str()) != 0) std::abort();
    std::vector<std::string> list;
    for (int i = 1; i <= kDistinctFrames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.jpg", i);
      list.push_back(ReadAll(Folder() / name));
    }
    return list;
  }();
  return frames;
}

struct Recording {
  std::string file_name;
  int frames = 0;
};

const Recording& TheRecording() {
  static const Recording recording = [] {
    Recording made{(Folder() / "frms" / "large.jfs").string(), 0};
    // A real day: the viewer shows every frame's date and time.
    const int64_t start_ms = lkp::DateTimeToMilliseconds(lkp::EncodeDate(2024, 5, 6));
    {
      UnflushedJpegStream stream(made.file_name);
      for (int64_t written = 0; written < kRecordingBytes; ++made.frames) {
        const std::string& frame = Frames()[made.frames % kDistinctFrames];
        lkp::TStringStream jpeg(frame);
        stream.WriteFrame(jpeg, start_ms + made.frames * 100);
        written += static_cast<int64_t>(frame.size()) + lkp::TCustomJpegStream::kFrameHeaderSize;
      }
    }
    // On the disk, so that no write-back runs alongside the reads, and in the page cache.
    lkp::TFileStream file(made.file_name, lkp::fmOpenReadWrite);
    file.Flush();
    std::vector<char> buffer(1 << 20);
    while (file.Read(buffer.data(), static_cast<int64_t>(buffer.size())) > 0) {
    }
    return made;
  }();
  return recording;
}

int64_t PlainReadOnce(lkp::TFileStream& file, std::vector<char>& buffer) {
  file.SetPosition(0);
  int64_t total = 0;
  for (int64_t count; (count = file.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0;)
    total += count;
  return total;
}

void PlainRead(benchmark::State& state) {
  lkp::TFileStream file(TheRecording().file_name, lkp::fmOpenRead);
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(PlainReadOnce(file, buffer));
  state.SetBytesProcessed(state.iterations() * file.Size());
}

void ViewerGoToLastFrame(benchmark::State& state) {
  const Recording& recording = TheRecording();
  lkp::Tfm_lkp_viewer viewer([] { return (Folder() / "frms").string(); });
  viewer.FormShow();
  for (auto _ : state) {
    viewer.ToolButton15Click();
    viewer.GoToFrame(recording.frames);
  }
  if (viewer.FrameNumber() != recording.frames) state.SkipWithError("not at the last frame");
  state.SetBytesProcessed(state.iterations() * fs::file_size(recording.file_name));
}

void PlainReadAndDecode(benchmark::State& state) {
  const Recording& recording = TheRecording();
  lkp::TFileStream file(recording.file_name, lkp::fmOpenRead);
  std::vector<char> buffer(64 * 1024);
  lkp::TJpegDecoder decoder;
  lkp::TBitmap bitmap;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainReadOnce(file, buffer));
    for (int i = 0; i < recording.frames; ++i) {
      const std::string& frame = Frames()[i % kDistinctFrames];
      decoder.Decode(std::span(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()),
                     bitmap);
    }
  }
  state.counters["frames"] = recording.frames;
}

void ViewerStepEveryFrame(benchmark::State& state) {
  const Recording& recording = TheRecording();
  lkp::Tfm_lkp_viewer viewer([] { return (Folder() / "frms").string(); });
  viewer.FormShow();
  for (auto _ : state) {
    viewer.ToolButton15Click();  // shows frame 1
    for (int i = 1; i < recording.frames; ++i) viewer.ToolButton6Click();
  }
  if (viewer.FrameNumber() != recording.frames) state.SkipWithError("not every frame stepped");
  state.counters["frames"] = recording.frames;
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ViewerGoToLastFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainReadAndDecode)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ViewerStepEveryFrame)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"ViewerGoToLastFrame/real_time", "PlainRead/real_time"},
                          {"ViewerStepEveryFrame/iterations:2/real_time",
                           "PlainReadAndDecode/iterations:2/real_time"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
}
