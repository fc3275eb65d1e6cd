/*
 * Decodes a leading run of groups, each two hex digits and a comma, into one byte per group. A
 * portable table kernel does this, and SSSE3, AVX2 and AVX-512 VBMI kernels do it in blocks of 16,
 * 32 and 64 groups. Each wide kernel stops at the first block holding anything else and hands the
 * rest to the next narrower kernel, ending at the portable one. So every kernel returns the same
 * count, the bytes of the leading complete groups, and writes at most text.size() / 3 bytes.
 * HexRunKernels lists the kernels the CPU supports, narrowest first, and DecodeHexRun uses the
 * last of them.
 */
#include "platform/hex_runs.h"

#include <array>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LKP_HEX_RUNS_X86 1
#endif

namespace lkp {
namespace {

// The value of each hex digit, -1 for any other byte.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values['a' + c] = static_cast<int8_t>(10 + c);
    values['A' + c] = static_cast<int8_t>(10 + c);
  }
  return values;
}();

// The byte of each pair of hex digits, indexed by first | second << 8; -1 for other pairs.
const std::array<int16_t, 65536>& HexPairValues() {
  static const std::array<int16_t, 65536> values = [] {
    std::array<int16_t, 65536> pairs{};
    for (int index = 0; index < 65536; ++index) {
      // The first character gives the high nibble. For "4f", the index is 0x34 | 0x66 << 8, and
      // the entry is 4 * 16 + 15 = 79.
      const int high = kHexValues[index & 0xFF], low = kHexValues[index >> 8];
      pairs[index] = static_cast<int16_t>(high < 0 || low < 0 ? -1 : high * 16 + low);
    }
    return pairs;
  }();
  return values;
}

// One lookup a byte, four bytes a step, through local pointers (stores through a byte pointer
// would make the compiler reload everything).
size_t DecodePortable(std::string_view text, uint8_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  uint8_t* const start = out;
  const int16_t* const pairs = HexPairValues().data();
  // The index is built the same way as the table's, with the first character in the low byte.
  const auto value = [pairs](const unsigned char* pair) { return pairs[pair[0] | pair[1] << 8]; };
  // Twelve characters are four groups. Nothing is stored unless all four pass, so a failing step
  // is redone one group at a time by the loop below.
  while (end - p >= 12) {
    const int b0 = value(p), b1 = value(p + 3), b2 = value(p + 6), b3 = value(p + 9);
    const bool commas = (p[2] == ',') & (p[5] == ',') & (p[8] == ',') & (p[11] == ',');
    // Any -1 among the four values makes their OR negative.
    if (!commas || (b0 | b1 | b2 | b3) < 0) break;
    out[0] = static_cast<uint8_t>(b0);
    out[1] = static_cast<uint8_t>(b1);
    out[2] = static_cast<uint8_t>(b2);
    out[3] = static_cast<uint8_t>(b3);
    out += 4;
    p += 12;
  }
  // The last group must carry its comma too: a trailing "4f" without one is not decoded.
  while (end - p >= 3 && p[2] == ',') {
    const int byte = value(p);
    if (byte < 0) break;
    *out++ = static_cast<uint8_t>(byte);
    p += 3;
  }
  return static_cast<size_t>(out - start);
}

#ifdef LKP_HEX_RUNS_X86

using TMask = std::array<uint8_t, 16>;

// Picks character `offset` of each of the 16 groups of a 48-character block from the 16
// characters starting at `from`; 0x80 (zero) for characters outside them.
constexpr TMask GroupMask(int offset, int from) {
  TMask mask{};
  for (int group = 0; group < 16; ++group) {
    // pshufb zeroes a lane whose mask byte has its top bit set. With offset 1 and from 16, group 5
    // gives 5 * 3 + 1 - 16 = 0, the second part's first character. Group 4 gives -3, so its lane
    // gets 0x80.
    const int at = group * 3 + offset - from;
    mask[group] = static_cast<uint8_t>(at >= 0 && at < 16 ? at : 0x80);
  }
  return mask;
}

constexpr std::array<std::array<TMask, 3>, 3> kGroupMasks = [] {
  std::array<std::array<TMask, 3>, 3> masks{};
  for (int offset = 0; offset < 3; ++offset)
    for (int part = 0; part < 3; ++part) masks[offset][part] = GroupMask(offset, part * 16);
  return masks;
}();

[[gnu::target("ssse3")]] __m128i Gather(const __m128i (&parts)[3], int offset) {
  __m128i gathered = _mm_setzero_si128();
  for (int part = 0; part < 3; ++part) {
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGroupMasks[offset][part].data()));
    // Each part fills only the groups whose character lies in it and zeroes the rest, so ORing the
    // three picks gives all 16 groups.
    gathered = _mm_or_si128(gathered, _mm_shuffle_epi8(parts[part], mask));
  }
  return gathered;
}

// Each character's digit value; `valid` gets 0xFF where it is a hex digit.
[[gnu::target("ssse3")]] __m128i DigitValues(__m128i chars, __m128i& valid) {
  // The subtraction wraps, so characters below '0' become large unsigned values. The unsigned
  // minimum with 9 then equals the value only for '0' to '9'.
  const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  // OR with 0x20 folds 'A'-'F' onto 'a'-'f'. For example, 'F' (0x46) becomes 0x66, which less 'a'
  // is 5.
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  valid = _mm_or_si128(is_digit, is_letter);
  return _mm_or_si128(_mm_and_si128(is_digit, digit),
                      _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// Sixteen groups (48 characters) a step; the rest, and a block with anything else in it, by the
// portable kernel.
[[gnu::target("ssse3")]] size_t DecodeSsse3(std::string_view text, uint8_t* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  uint8_t* const start = out;
  while (end - p >= 48) {
    const __m128i parts[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    __m128i high_valid, low_valid;
    const __m128i high = DigitValues(Gather(parts, 0), high_valid);
    const __m128i low = DigitValues(Gather(parts, 1), low_valid);
    const __m128i commas = _mm_cmpeq_epi8(Gather(parts, 2), _mm_set1_epi8(','));
    const __m128i valid = _mm_and_si128(_mm_and_si128(high_valid, low_valid), commas);
    // 0xFFFF means all 16 groups passed: both digits are hex and the third character is a comma.
    if (_mm_movemask_epi8(valid) != 0xFFFF) break;
    // Values below 16: a 16-bit shift moves nothing into the neighbouring byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_slli_epi16(high, 4), low));
    out += 16;
    p += 48;
  }
  // The rest, fewer than 48 characters or a block that failed, goes to the portable kernel, which
  // stops at the same first bad group.
  out += DecodePortable(std::string_view(p, static_cast<size_t>(end - p)), out);
  return static_cast<size_t>(out - start);
}

// The same in both 128-bit lanes at once: two blocks of 48 characters, 32 bytes a step.
[[gnu::target("avx2")]] __m256i Gather(const __m256i (&parts)[3], int offset) {
  __m256i gathered = _mm256_setzero_si256();
  for (int part = 0; part < 3; ++part) {
    const __m256i mask = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGroupMasks[offset][part].data())));
    gathered = _mm256_or_si256(gathered, _mm256_shuffle_epi8(parts[part], mask));
  }
  return gathered;
}

[[gnu::target("avx2")]] __m256i DigitValues(__m256i chars, __m256i& valid) {
  const __m256i digit = _mm256_sub_epi8(chars, _mm256_set1_epi8('0'));
  const __m256i letter =
      _mm256_sub_epi8(_mm256_or_si256(chars, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
  const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
  const __m256i is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
  valid = _mm256_or_si256(is_digit, is_letter);
  return _mm256_or_si256(
      _mm256_and_si256(is_digit, digit),
      _mm256_and_si256(is_letter, _mm256_add_epi8(letter, _mm256_set1_epi8(10))));
}

// Block `part` of the first 48 characters in the low lane, of the next 48 in the high one.
[[gnu::target("avx2")]] __m256i LoadLanes(const char* p, int part) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + part * 16));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + part * 16));
  // vpshufb only picks within each 128-bit lane, so each lane holds its own 48-character block and
  // the broadcast 16-byte masks serve both lanes.
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

[[gnu::target("avx2")]] size_t DecodeAvx2(std::string_view text, uint8_t* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  uint8_t* const start = out;
  while (end - p >= 96) {
    const __m256i parts[3] = {LoadLanes(p, 0), LoadLanes(p, 1), LoadLanes(p, 2)};
    __m256i high_valid, low_valid;
    const __m256i high = DigitValues(Gather(parts, 0), high_valid);
    const __m256i low = DigitValues(Gather(parts, 1), low_valid);
    const __m256i commas = _mm256_cmpeq_epi8(Gather(parts, 2), _mm256_set1_epi8(','));
    const __m256i valid = _mm256_and_si256(_mm256_and_si256(high_valid, low_valid), commas);
    // -1 means all 32 bits of the mask are set, so both blocks are valid.
    if (_mm256_movemask_epi8(valid) != -1) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_or_si256(_mm256_slli_epi16(high, 4), low));
    out += 32;
    p += 96;
  }
  // After a failed 96-character step, SSSE3 can still decode the first 48 if they are valid.
  out += DecodeSsse3(std::string_view(p, static_cast<size_t>(end - p)), out);
  return static_cast<size_t>(out - start);
}

// Character `offset` of each of the 64 groups of a 192-character block: its place in the block,
// less 64 in the second table (for the groups beyond the first 128 characters).
constexpr std::array<std::array<uint8_t, 64>, 3> GroupPlaces(int less) {
  std::array<std::array<uint8_t, 64>, 3> places{};
  for (int offset = 0; offset < 3; ++offset)
    for (int group = 0; group < 64; ++group)
      places[offset][group] = static_cast<uint8_t>((group * 3 + offset - less) & 0x7F);
  return places;
}
constexpr auto kPlaces = GroupPlaces(0);
constexpr auto kPlacesBeyond128 = GroupPlaces(64);

// Byte permutes across whole registers: three picks from three registers gather a block's 64
// groups.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] __m512i Gather(const __m512i (&parts)[3],
                                                              int offset) {
  const __m512i first =
      _mm512_permutex2var_epi8(parts[0], _mm512_loadu_si512(kPlaces[offset].data()), parts[1]);
  const __m512i beyond = _mm512_permutex2var_epi8(
      parts[1], _mm512_loadu_si512(kPlacesBeyond128[offset].data()), parts[2]);
  // Groups from 43 on (from 42 for the comma) lie beyond character 127.
  const __mmask64 beyond_groups = ~0ULL << (offset == 2 ? 42 : 43);
  return _mm512_mask_blend_epi8(beyond_groups, first, beyond);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] __m512i DigitValues(__m512i chars,
                                                                   __mmask64& valid) {
  const __m512i digit = _mm512_sub_epi8(chars, _mm512_set1_epi8('0'));
  const __m512i letter =
      _mm512_sub_epi8(_mm512_or_si512(chars, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
  // Mask compares test "at most 9" and "at most 5" directly, with no minimum needed.
  const __mmask64 is_digit = _mm512_cmple_epu8_mask(digit, _mm512_set1_epi8(9));
  const __mmask64 is_letter = _mm512_cmple_epu8_mask(letter, _mm512_set1_epi8(5));
  valid = is_digit | is_letter;
  // Lanes that are neither digit nor letter hold a meaningless value, but the valid mask rejects
  // their block.
  return _mm512_mask_blend_epi8(is_letter, digit, _mm512_add_epi8(letter, _mm512_set1_epi8(10)));
}

// Sixty-four groups (192 characters) a step.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] size_t DecodeAvx512Vbmi(std::string_view text,
                                                                       uint8_t* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  uint8_t* const start = out;
  while (end - p >= 192) {
    const __m512i parts[3] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64),
                              _mm512_loadu_si512(p + 128)};
    __mmask64 high_valid, low_valid;
    const __m512i high = DigitValues(Gather(parts, 0), high_valid);
    const __m512i low = DigitValues(Gather(parts, 1), low_valid);
    const __mmask64 commas = _mm512_cmpeq_epi8_mask(Gather(parts, 2), _mm512_set1_epi8(','));
    // ~0ULL means all 64 groups passed.
    if ((high_valid & low_valid & commas) != ~0ULL) break;
    _mm512_storeu_si512(out, _mm512_or_si512(_mm512_slli_epi16(high, 4), low));
    out += 64;
    p += 192;
  }
  // The rest passes to AVX2, then SSSE3, then the portable kernel, each taking what blocks of its
  // width still pass.
  out += DecodeAvx2(std::string_view(p, static_cast<size_t>(end - p)), out);
  return static_cast<size_t>(out - start);
}

#endif

}  // namespace

std::span<const THexRunKernel> HexRunKernels() {
  static const std::vector<THexRunKernel> kernels = [] {
    // The portable kernel is always first, so the list is never empty and back() is always valid.
    std::vector<THexRunKernel> list{{"portable", DecodePortable}};
#ifdef LKP_HEX_RUNS_X86
    // __builtin_cpu_init sets up the CPU data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) list.push_back({"ssse3", DecodeSsse3});
    if (__builtin_cpu_supports("avx2")) list.push_back({"avx2", DecodeAvx2});
    // The kernel needs byte-wide compares and blends (BW) and byte permutes across two registers
    // (VBMI).
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
      list.push_back({"avx512vbmi", DecodeAvx512Vbmi});
#endif
    return list;
  }();
  return kernels;
}

size_t DecodeHexRun(std::string_view text, uint8_t* out) {
  // The kernel is chosen once, at the first call. The list runs narrowest first, so back() is the
  // widest kernel the CPU supports.
  static const THexRunDecoder fastest = HexRunKernels().back().decode;
  return fastest(text, out);
}

}  // namespace lkp
