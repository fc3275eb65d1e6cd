// ByteChecksum11 runs over every protocol message and recorded frame; compared here with a plain
// copy of the same 1 MiB. The "ratio" counter of the checksum run is its time over memcpy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "base/tools.h"

namespace {

constexpr size_t kSize = 1 << 20;

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(kSize);
  for (size_t i = 0; i < kSize; ++i) frame[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  return frame;
}

double SecondsPerCall(auto&& call) {
  constexpr int kRounds = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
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
  std::vector<uint8_t> target(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(lkp::ByteChecksum11(source.data(), kSize));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  const double checksum =
      SecondsPerCall([&] { benchmark::DoNotOptimize(lkp::ByteChecksum11(source.data(), kSize)); });
  const double copy = SecondsPerCall([&] {
    std::memcpy(target.data(), source.data(), kSize);
    benchmark::ClobberMemory();
  });
  state.counters["ratio_to_memcpy"] = checksum / copy;
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ByteChecksum11);

}  // namespace

BENCHMARK_MAIN();
