#include "base/byte_checksum.h"

#include <algorithm>
#include <array>

#include "base/tools.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LKP_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace lkp {
namespace {

// x / 11 for every byte x is (x * 5958) >> 16, so x mod 11 needs no division. The vector kernels
// use the same identity summed up: sum(x mod 11) = sum(x) - 11 * sum(x / 11).
constexpr uint32_t kDivide11 = 5958;

constexpr uint32_t Mod11(uint32_t x) {
  return x - 11 * ((x * kDivide11) >> 16);
}

constexpr bool Mod11IsExact() {
  for (uint32_t x = 0; x < 256; ++x) {
    if (Mod11(x) != x % 11) return false;
  }
  return true;
}
static_assert(Mod11IsExact());

uint32_t SumMod11Portable(const uint8_t* bytes, size_t count) {
  // Blocks whose partial sum fits 16 bits (at most 10 a byte), so compilers vectorise the inner
  // loop over 16-bit lanes.
  constexpr size_t kBlock = 4096;
  uint32_t sum = 0;
  while (count > 0) {
    const size_t n = std::min(count, kBlock);
    uint16_t partial = 0;
    for (size_t i = 0; i < n; ++i) partial = static_cast<uint16_t>(partial + Mod11(bytes[i]));
    sum += partial;
    bytes += n;
    count -= n;
  }
  return sum;
}

bool RunsEverywhere() {
  return true;
}

#ifdef LKP_X86_KERNELS

// The quotients of a vector add up in 16-bit lanes: two bytes a lane, at most 23 each, and
// madd_epi16 widens them as signed, so a block of 512 vectors stays below 2^15.
constexpr size_t kVectorsPerBlock = 512;

// Each 16-bit lane holds two bytes; both are divided by 11 with one high multiply each.
__attribute__((target("avx2"))) inline __m256i Quotients11(__m256i v) {
  const __m256i divide = _mm256_set1_epi16(kDivide11);
  const __m256i low = _mm256_and_si256(v, _mm256_set1_epi16(0x00FF));
  const __m256i high = _mm256_srli_epi16(v, 8);
  return _mm256_add_epi16(_mm256_mulhi_epu16(low, divide), _mm256_mulhi_epu16(high, divide));
}

// Loads are aligned (a load across two cache lines costs twice, and frames start anywhere); the
// bytes before the first 32-byte boundary and after the last one take the portable loop.
__attribute__((target("avx2"))) uint32_t SumMod11Avx2(const uint8_t* bytes, size_t count) {
  const size_t head = std::min(count, (32 - reinterpret_cast<uintptr_t>(bytes) % 32) % 32);
  uint32_t sum = SumMod11Portable(bytes, head);
  bytes += head;
  count -= head;
  const __m256i zero = _mm256_setzero_si256();
  __m256i byte_sums = zero;      // 4 x 64 bits
  __m256i quotient_sums = zero;  // 8 x 32 bits, wrapping like the result
  while (count >= 32) {
    const size_t vectors = std::min(count / 32, kVectorsPerBlock);
    __m256i quotients = zero;
    for (size_t i = 0; i < vectors; ++i) {
      const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes + 32 * i));
      quotients = _mm256_add_epi16(quotients, Quotients11(v));
      byte_sums = _mm256_add_epi64(byte_sums, _mm256_sad_epu8(v, zero));
    }
    quotient_sums =
        _mm256_add_epi32(quotient_sums, _mm256_madd_epi16(quotients, _mm256_set1_epi16(1)));
    bytes += 32 * vectors;
    count -= 32 * vectors;
  }
  alignas(32) std::array<uint64_t, 4> byte_lanes;
  alignas(32) std::array<uint32_t, 8> quotient_lanes;
  _mm256_store_si256(reinterpret_cast<__m256i*>(byte_lanes.data()), byte_sums);
  _mm256_store_si256(reinterpret_cast<__m256i*>(quotient_lanes.data()), quotient_sums);
  for (uint64_t lane : byte_lanes) sum += static_cast<uint32_t>(lane);
  for (uint32_t lane : quotient_lanes) sum -= 11 * lane;
  return sum + SumMod11Portable(bytes, count);
}

bool HasAvx2() {
  return __builtin_cpu_supports("avx2");
}

#endif

// No 512-bit kernel: one measured faster on its own but slowed the protocol parse around it, as
// cores run wide vectors at a lower clock.
constexpr TByteChecksumKernel kKernels[] = {
#ifdef LKP_X86_KERNELS
    {"avx2", HasAvx2, SumMod11Avx2},
#endif
    {"portable", RunsEverywhere, SumMod11Portable},
};

auto ChooseKernel() {
  for (const TByteChecksumKernel& kernel : kKernels) {
    if (kernel.supported()) return kernel.sum;
  }
  return SumMod11Portable;
}

}  // namespace

std::span<const TByteChecksumKernel> ByteChecksumKernels() {
  return kKernels;
}

uint32_t ByteSum11(const void* buffer, size_t count) {
  static const auto sum = ChooseKernel();
  return sum(static_cast<const uint8_t*>(buffer), count);
}

uint16_t ByteChecksum11(const void* buffer, size_t count) {
  return static_cast<uint16_t>(ByteSum11(buffer, count) % 65535);
}

}  // namespace lkp
