// Pack and unpack speed of both packed-stream methods on 16 MiB of mixed data (a program file
// and a camera-like picture), beside zlib level 1 and inflate on the same data. After the usual
// table it prints each method's speed and size as a ratio of zlib's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/tolvan_pack.h"
#include "platform/streams.h"
#include "ratio_reporter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The program part and the picture part are each this size: 8 << 20 = 8,388,608 bytes, so the
// mixed data is 16 MiB.
constexpr size_t kHalf = 8u << 20;

// The program file named by LKP_BENCH_BINARY (default /usr/bin/cmake), repeated to 8 MiB.
Bytes ProgramBytes() {
  const char* name = std::getenv("LKP_BENCH_BINARY");
  lkp::TMemoryStream file;
  file.LoadFromFile(name ? name : "/usr/bin/cmake");
  Bytes bytes;
  // Whole copies of the file are appended until there are at least 8 MiB, then the result is cut
  // to exactly kHalf. For example, a 3 MiB file gives three copies (9 MiB), trimmed to 8.
  while (bytes.size() < kHalf)
    bytes.insert(bytes.end(), file.Memory(), file.Memory() + file.Size());
  bytes.resize(kHalf);
  return bytes;
}

// 8 MiB of a 24-bit picture: shaded gradients, a few shapes and sensor noise.
Bytes PictureBytes() {
  // The picture has rows of 1920 three-byte pixels. 8,388,608 bytes hold 2,796,202 whole pixels
  // (about 1456 rows), and the 2 bytes left over stay zero.
  constexpr int kWidth = 1920;
  Bytes bytes(kHalf);
  // The fixed seed makes the picture, and so every packed size, the same from run to run.
  std::mt19937 random(9);
  std::normal_distribution<double> noise(0.0, 1.5);
  for (size_t i = 0; i + 3 <= bytes.size(); i += 3) {
    const int pixel = static_cast<int>(i / 3);
    const int x = pixel % kWidth;
    const int y = pixel / kWidth;
    // The picture is split into cells of 240 x 180. A cell is a flat box when its column plus its
    // row is a multiple of 5, so the top-left cell (0, 0) is a box. Boxes get 200, 170 and 140 per
    // channel plus noise; every other pixel gets the shaded gradient plus 25 per channel.
    const bool in_box = (x / 240 + y / 180) % 5 == 0;
    const double shade = 60 + 0.05 * x + 0.08 * y + 20 * std::sin(x / 90.0) * std::cos(y / 70.0);
    for (int c = 0; c < 3; ++c) {
      const double value = (in_box ? 200 - 30 * c : shade + 25 * c) + noise(random);
      // The value is clamped before the cast, so out-of-range values saturate at 0 or 255 instead
      // of wrapping.
      bytes[i + static_cast<size_t>(c)] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
    }
  }
  return bytes;
}

// The data is built once, on the first call, and every benchmark then reads the same 16 MiB.
const Bytes& MixedData() {
  static const Bytes data = [] {
    Bytes bytes = ProgramBytes();
    const Bytes picture = PictureBytes();
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    return bytes;
  }();
  return data;
}

lkp::TMemoryStream StreamOf(const Bytes& bytes) {
  lkp::TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The position is rewound because the write leaves it at the end, and the packer reads from the
  // current position.
  stream.SetPosition(0);
  return stream;
}

// Each mode is packed once, outside any timed loop, and the result is cached. An empty vector
// means not yet packed, so a mode whose output is empty would be packed again on every call.
const Bytes& Packed(uint8_t mode) {
  static std::map<uint8_t, Bytes> packed;
  auto& bytes = packed[mode];
  if (bytes.empty()) {
    lkp::TMemoryStream source = StreamOf(MixedData());
    lkp::TMemoryStream dest;
    lkp::TLZPacker packer;
    packer.SetMode(mode);
    packer.PackStream(source, dest);
    bytes.assign(dest.Memory(), dest.Memory() + dest.Size());
  }
  return bytes;
}

const Bytes& ZlibPacked() {
  static const Bytes packed = [] {
    const Bytes& data = MixedData();
    // compressBound gives the worst-case output size. compress2 then lowers size to the real
    // length at level 1, and the vector is cut to that length.
    uLongf size = compressBound(data.size());
    Bytes bytes(size);
    compress2(bytes.data(), &size, data.data(), data.size(), 1);
    bytes.resize(size);
    return bytes;
  }();
  return packed;
}

// Both pack and unpack count the 16 MiB of original data per iteration. Their bytes_per_second
// therefore compare time per unit of the same input. packed_bytes feeds the size ratio in
// PrintRatios.
void Finish(benchmark::State& state, size_t packed_size) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MixedData().size()));
  state.counters["packed_bytes"] = static_cast<double>(packed_size);
}

void BM_Pack(benchmark::State& state) {
  const auto mode = static_cast<uint8_t>(state.range(0));
  lkp::TLZPacker packer;
  packer.SetMode(mode);
  const Bytes& data = MixedData();  // built here, not in the first timed iteration
  for (auto _ : state) {
    // A fresh source stream is built inside the timed loop, so each measured pack or unpack also
    // includes copying its input into memory.
    lkp::TMemoryStream source = StreamOf(data);
    lkp::TMemoryStream dest;
    benchmark::DoNotOptimize(packer.PackStream(source, dest));
  }
  Finish(state, Packed(mode).size());
}

void BM_Unpack(benchmark::State& state) {
  const Bytes& packed = Packed(static_cast<uint8_t>(state.range(0)));
  lkp::TLZPacker packer;
  for (auto _ : state) {
    lkp::TMemoryStream source = StreamOf(packed);
    lkp::TMemoryStream dest;
    benchmark::DoNotOptimize(packer.UnpackStream(source, dest));
  }
  Finish(state, packed.size());
}

void BM_ZlibCompress1(benchmark::State& state) {
  const Bytes& data = MixedData();
  Bytes out(compressBound(data.size()));
  for (auto _ : state) {
    // size is reset every iteration because compress2 overwrites it with the output length.
    uLongf size = out.size();
    benchmark::DoNotOptimize(compress2(out.data(), &size, data.data(), data.size(), 1));
  }
  Finish(state, ZlibPacked().size());
}

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes& packed = ZlibPacked();
  Bytes out(MixedData().size());
  for (auto _ : state) {
    uLongf size = out.size();
    benchmark::DoNotOptimize(uncompress(out.data(), &size, packed.data(), packed.size()));
  }
  Finish(state, packed.size());
}

// Run names take each mode's numeric value, such as BM_Pack/1. PrintRatios looks LZRW1 up as /1
// and LZH as /0, so those rows find their runs only while the constants have these values.
BENCHMARK(BM_Pack)
    ->Arg(lkp::TLZPacker::kModeLZRW1)
    ->Arg(lkp::TLZPacker::kModeLZH)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)
    ->Arg(lkp::TLZPacker::kModeLZRW1)
    ->Arg(lkp::TLZPacker::kModeLZH)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's speed and packed size (medians with repetitions) for the comparison
// printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // The normal table is printed first, then each run is recorded for the comparison.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) runs_.Add(run);
  }

  // A row is skipped when either run is missing, for example when a filter left it out. Speeds are
  // shown in MiB/s (bytes_per_second / 2^20). A speed ratio of 400 / 200 = 2.00 means twice zlib's
  // speed; a size ratio below 1 means smaller output than zlib -1.
  void PrintRatios() const {
    const char* kRows[][3] = {
        {"LZRW1 pack", "BM_Pack/1", "BM_ZlibCompress1"},
        {"LZH pack", "BM_Pack/0", "BM_ZlibCompress1"},
        {"LZRW1 unpack", "BM_Unpack/1", "BM_ZlibInflate"},
        {"LZH unpack", "BM_Unpack/0", "BM_ZlibInflate"},
    };
    std::printf("\n%-14s %10s %12s %12s %12s\n", "vs zlib -1", "MiB/s", "zlib MiB/s", "speed ratio",
                "size ratio");
    for (const auto& row : kRows) {
      const Run* ours = runs_.Find(row[1]);
      const Run* zlib = runs_.Find(row[2]);
      if (ours == nullptr || zlib == nullptr) continue;
      const double our_speed = ours->counters.at("bytes_per_second").value;
      const double zlib_speed = zlib->counters.at("bytes_per_second").value;
      std::printf(
          "%-14s %10.1f %12.1f %12.2f %12.3f\n", row[0], our_speed / (1 << 20),
          zlib_speed / (1 << 20), our_speed / zlib_speed,
          ours->counters.at("packed_bytes").value / zlib->counters.at("packed_bytes").value);
    }
    std::printf("(size ratio: packed size over zlib -1's; %zu bytes in, zlib -1 gives %zu)\n",
                MixedData().size(), ZlibPacked().size());
  }

 private:
  RepresentativeRuns runs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios come after all the runs, because the runs only reach runs_ through ReportRuns.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
