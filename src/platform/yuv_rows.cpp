#include "platform/yuv_rows.h"

#include <algorithm>
#include <array>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LKP_YUV_ROWS_X86 1
#endif

namespace lkp {

namespace {

uint8_t Clamp(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

void YuvToBgr(int y, int u, int v, uint8_t* bgr) {
  const int c = 298 * (y - 16) + 128;
  const int d = u - 128;
  const int e = v - 128;
  bgr[0] = Clamp((c + 516 * d) >> 8);
  bgr[1] = Clamp((c - 100 * d - 208 * e) >> 8);
  bgr[2] = Clamp((c + 409 * e) >> 8);
}

void ConvertRowPortable(const uint8_t* source, int width, const TYuvLayout& layout, uint8_t* dest) {
  for (int x = 0; x < width; x += 2, source += 4, dest += 6) {
    const int u = source[layout.u];
    const int v = source[layout.v];
    YuvToBgr(source[layout.y0], u, v, dest);
    if (x + 1 < width) YuvToBgr(source[layout.y1], u, v, dest + 3);
  }
}

#ifdef LKP_YUV_ROWS_X86

// The vector kernels take groups of eight pixels (16 source bytes, 24 BGR bytes) per 128-bit
// lane, one pixel per 16-bit lane. Each coefficient of the portable formula is split into a
// multiple of 256 and a rest, e.g. (298 y' + 516 d + 128) >> 8 = y' + 2 d + ((42 y' + 4 d + 128)
// >> 8): the rests stay within 16 bits, the arithmetic shift rounds down as the portable one
// does, and packing with unsigned saturation clamps as it does, so the bytes are the same.

using TMask = std::array<uint8_t, 16>;
constexpr uint8_t kZero = 0x80;  // a shuffle index that gives 0

// Vectors by reference: a 256-bit vector by value would cross a function of no AVX.
template <typename TLanes>  // 16-bit signed lanes, any vector width
[[gnu::always_inline]] inline void BgrOfLanes(const TLanes& y, const TLanes& u, const TLanes& v,
                                              TLanes& b, TLanes& g, TLanes& r) {
  const TLanes luma = y - 16;
  const TLanes d = u - 128;
  const TLanes e = v - 128;
  const TLanes rest = luma * 42 + 128;
  b = luma + d * 2 + ((rest + d * 4) >> 8);
  g = luma - e + ((rest - d * 100 + e * 48) >> 8);
  r = luma + e + ((rest + e * 153) >> 8);
}

// Each pixel's Y, U or V of a group as a 16-bit lane.
struct TPickMasks {
  TMask y, u, v;
};

TPickMasks PickMasks(const TYuvLayout& layout) {
  TPickMasks masks;
  masks.y.fill(kZero);
  masks.u.fill(kZero);
  masks.v.fill(kZero);
  for (int pixel = 0; pixel < 8; ++pixel) {
    const int pair = pixel / 2 * 4;
    masks.y[pixel * 2] = static_cast<uint8_t>(pair + (pixel % 2 == 0 ? layout.y0 : layout.y1));
    masks.u[pixel * 2] = static_cast<uint8_t>(pair + layout.u);
    masks.v[pixel * 2] = static_cast<uint8_t>(pair + layout.v);
  }
  return masks;
}

// From [B0..B7 G0..G7] (or [R0..R7 ..]) to the bytes `first`.. of the group's B G R B G R ...
constexpr TMask InterleaveMask(int first, bool red) {
  TMask mask{};
  for (int i = 0; i < 16; ++i) {
    const int byte = first + i;
    const int pixel = byte / 3;
    const int channel = byte % 3;
    const bool taken = byte < 24 && (channel == 2) == red;
    mask[i] = taken ? static_cast<uint8_t>(red ? pixel : channel * 8 + pixel) : kZero;
  }
  return mask;
}

constexpr TMask kBlueGreenHead = InterleaveMask(0, false);
constexpr TMask kRedHead = InterleaveMask(0, true);
constexpr TMask kBlueGreenTail = InterleaveMask(16, false);
constexpr TMask kRedTail = InterleaveMask(16, true);

[[gnu::target("ssse3")]] __m128i Load(const TMask& mask) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data()));
}

[[gnu::target("ssse3")]] void ConvertRowSsse3(const uint8_t* source, int width,
                                              const TYuvLayout& layout, uint8_t* dest) {
  using TLanes = int16_t __attribute__((vector_size(16)));
  const TPickMasks masks = PickMasks(layout);
  const __m128i pick_y = Load(masks.y), pick_u = Load(masks.u), pick_v = Load(masks.v);
  const __m128i blue_green_head = Load(kBlueGreenHead), red_head = Load(kRedHead);
  const __m128i blue_green_tail = Load(kBlueGreenTail), red_tail = Load(kRedTail);
  const int groups = width / 8;
  for (int group = 0; group < groups; ++group, source += 16, dest += 24) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const TLanes y = TLanes(_mm_shuffle_epi8(pairs, pick_y));
    const TLanes u = TLanes(_mm_shuffle_epi8(pairs, pick_u));
    const TLanes v = TLanes(_mm_shuffle_epi8(pairs, pick_v));
    TLanes b, g, r;
    BgrOfLanes(y, u, v, b, g, r);
    const __m128i blue_green = _mm_packus_epi16(__m128i(b), __m128i(g));
    const __m128i red = _mm_packus_epi16(__m128i(r), __m128i(r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                     _mm_or_si128(_mm_shuffle_epi8(blue_green, blue_green_head),
                                  _mm_shuffle_epi8(red, red_head)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 16),
                     _mm_or_si128(_mm_shuffle_epi8(blue_green, blue_green_tail),
                                  _mm_shuffle_epi8(red, red_tail)));
  }
  ConvertRowPortable(source, width - groups * 8, layout, dest);
}

[[gnu::target("avx2")]] __m256i LoadBoth(const TMask& mask) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data())));
}

// Two groups at once, one in each 128-bit lane.
[[gnu::target("avx2")]] void ConvertRowAvx2(const uint8_t* source, int width,
                                            const TYuvLayout& layout, uint8_t* dest) {
  using TLanes = int16_t __attribute__((vector_size(32)));
  const TPickMasks masks = PickMasks(layout);
  const __m256i pick_y = LoadBoth(masks.y), pick_u = LoadBoth(masks.u), pick_v = LoadBoth(masks.v);
  const __m256i blue_green_head = LoadBoth(kBlueGreenHead), red_head = LoadBoth(kRedHead);
  const __m256i blue_green_tail = LoadBoth(kBlueGreenTail), red_tail = LoadBoth(kRedTail);
  const int pairs_of_groups = width / 16;
  for (int i = 0; i < pairs_of_groups; ++i, source += 32, dest += 48) {
    const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    const TLanes y = TLanes(_mm256_shuffle_epi8(pairs, pick_y));
    const TLanes u = TLanes(_mm256_shuffle_epi8(pairs, pick_u));
    const TLanes v = TLanes(_mm256_shuffle_epi8(pairs, pick_v));
    TLanes b, g, r;
    BgrOfLanes(y, u, v, b, g, r);
    const __m256i blue_green = _mm256_packus_epi16(__m256i(b), __m256i(g));
    const __m256i red = _mm256_packus_epi16(__m256i(r), __m256i(r));
    const __m256i head = _mm256_or_si256(_mm256_shuffle_epi8(blue_green, blue_green_head),
                                         _mm256_shuffle_epi8(red, red_head));
    const __m256i tail = _mm256_or_si256(_mm256_shuffle_epi8(blue_green, blue_green_tail),
                                         _mm256_shuffle_epi8(red, red_tail));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm256_castsi256_si128(head));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 16), _mm256_castsi256_si128(tail));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 24), _mm256_extracti128_si256(head, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 40), _mm256_extracti128_si256(tail, 1));
  }
  ConvertRowSsse3(source, width - pairs_of_groups * 16, layout, dest);
}

#endif

}  // namespace

std::span<const TYuvRowKernel> YuvRowKernels() {
  static const std::vector<TYuvRowKernel> kernels = [] {
    std::vector<TYuvRowKernel> list{{"portable", ConvertRowPortable}};
#ifdef LKP_YUV_ROWS_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) list.push_back({"ssse3", ConvertRowSsse3});
    if (__builtin_cpu_supports("avx2")) list.push_back({"avx2", ConvertRowAvx2});
#endif
    return list;
  }();
  return kernels;
}

void ConvertYuvRow(const uint8_t* source, int width, const TYuvLayout& layout, uint8_t* dest) {
  static const TYuvRowConverter fastest = YuvRowKernels().back().convert;
  fastest(source, width, layout, dest);
}

}  // namespace lkp
