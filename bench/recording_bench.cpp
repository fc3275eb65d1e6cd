// Recording costs: appending a frame with and without the flush to disk, and going to a frame of
// a 1 GiB recording (every frame header read and every frame verified) against a plain read of
// the same file (goal: within 20 %). The files live in a temporary folder removed at the end.
#include <benchmark/benchmark.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/streams.h"
#include "ratio_reporter.h"
#include "surveillance/vs_jpeg_stream.h"
#include "unflushed_jpeg_stream.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kFrameBytes = 50 * 1024;  // a 640 x 480 camera JPEG
constexpr int64_t kRecordingBytes = int64_t{1} << 30;

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path path = fs::temp_directory_path() / ("lkp_recording_bench_" + std::to_string(getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

std::string FrameData() {
  std::mt19937 random(3);
  std::string data(kFrameBytes, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

void WriteFrame(benchmark::State& state) {
  const bool flush = state.range(0) != 0;
  const std::string file_name = (Folder() / "write.jfw").string();
  std::unique_ptr<lkp::TCustomJpegStream> stream;
  if (flush) {
    auto file = std::make_unique<lkp::TFileJpegStream>();
    file->Open(file_name, lkp::TCustomJpegStream::kModeWrite);
    stream = std::move(file);
  } else {
    stream = std::make_unique<UnflushedJpegStream>(file_name);
  }
  lkp::TStringStream jpeg(FrameData());
  int64_t time_ms = 0;
  for (auto _ : state) stream->WriteFrame(jpeg, ++time_ms);
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
  stream.reset();
  fs::remove(file_name);
}

const std::string& Recording() {
  static const std::string file_name = [] {
    const std::string name = (Folder() / "large.jfs").string();
    {
      UnflushedJpegStream stream(name);
      lkp::TStringStream jpeg(FrameData());
      for (int64_t written = 0; written < kRecordingBytes; written += kFrameBytes + 34) {
        stream.WriteFrame(jpeg, written);
      }
    }
    // On the disk before the reads are timed, so that no write-back runs alongside them.
    lkp::TFileStream(name, lkp::fmOpenReadWrite).Flush();
    return name;
  }();
  return file_name;
}

void GotoFrameScan(benchmark::State& state) {
  lkp::TFileJpegStream stream;
  stream.Open(Recording(), lkp::TCustomJpegStream::kModeRead);
  for (auto _ : state) benchmark::DoNotOptimize(stream.GotoFrame(INT32_MAX));
  state.SetBytesProcessed(state.iterations() * stream.GetStreamSize());
}

void PlainRead(benchmark::State& state) {
  lkp::TFileStream file(Recording(), lkp::fmOpenRead);
  std::vector<char> buffer(kFrameBytes + 34);
  for (auto _ : state) {
    file.SetPosition(0);
    while (file.Read(buffer.data(), static_cast<int64_t>(buffer.size())) > 0) {
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
}

BENCHMARK(WriteFrame)->Arg(0)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(WriteFrame)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GotoFrameScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(
      {{"WriteFrame/1/iterations:300/real_time", "WriteFrame/0/iterations:2000/real_time"},
       {"GotoFrameScan/real_time", "PlainRead/real_time"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
}
