// ByteChecksum11 runs over every protocol message and recorded frame; compared here with a plain
// copy of the same 1 MiB; the checksum time over the copy time is printed after the runs. Each
// kernel this processor runs is timed too, on the same 1 MiB and on a 48 KiB frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/byte_checksum.h"
#include "base/tools.h"
#include "ratio_reporter.h"

namespace {

constexpr size_t kSize = 1 << 20;

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(kSize);
  for (size_t i = 0; i < kSize; ++i) frame[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  return frame;
}

void BM_Memcpy(benchmark::State& state) {
  const auto source = Frame();
  std::vector<uint8_t> target(kSize);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kSize);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_ByteChecksum11(benchmark::State& state) {
  const auto source = Frame();
  for (auto _ : state) benchmark::DoNotOptimize(lkp::ByteChecksum11(source.data(), kSize));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_Kernel(benchmark::State& state, const lkp::TByteChecksumKernel& kernel) {
  const auto source = Frame();
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kernel.sum(source.data(), size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ByteChecksum11);

}  // namespace

int main(int argc, char** argv) {
  for (const lkp::TByteChecksumKernel& kernel : lkp::ByteChecksumKernels()) {
    if (!kernel.supported()) continue;
    benchmark::RegisterBenchmark((std::string("BM_Kernel/") + kernel.name).c_str(), BM_Kernel,
                                 kernel)
        ->Arg(48 << 10)
        ->Arg(kSize);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_ByteChecksum11", "BM_Memcpy"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
