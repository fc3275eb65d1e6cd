/*
 * Codes one piece as a flag byte and then groups of up to 16 entries. Each group is led by a
 * big-endian 16-bit control word whose bits, read from the high end, mark a literal byte (0) or an
 * item (1). An item is a run (a zero byte, a 16-bit count minus 16 and the byte) or a copy (a
 * 12-bit offset and a 4-bit length minus 3). Compress stores the piece as it is when coding does
 * not shrink it. Decompress checks each entry against the input and the 32768-byte output before
 * it writes.
 */
#include "base/lzrw1_codec.h"

#include <algorithm>
#include <cstring>

#include "platform/big_endian.h"

namespace lkp {

namespace {

constexpr uint8_t kFlagCompressed = 0x40;
constexpr uint8_t kFlagStored = 0x80;
constexpr int kItemsPerGroup = 16;
constexpr int kMinRun = 16;
constexpr int kMaxRun = 4095;
constexpr int kMinCopy = 3;
constexpr int kMaxCopy = 18;
constexpr int kMaxOffset = 4095;

uint32_t Hash(const uint8_t* bytes) {
  const uint32_t key = ((static_cast<uint32_t>(bytes[0]) << 4 ^ bytes[1]) << 4) ^ bytes[2];
  // The result is 12 bits wide, 0 to 4095, one slot of hash_.
  return (key * 40543u >> 4) & 0xFFF;
}

}  // namespace

int TLZR::Compress(const uint8_t* source, uint8_t* dest, int size) {
  // Clearing the table keeps matches inside this block, so each block decodes on its own.
  hash_.fill(kEmpty);
  dest[0] = kFlagCompressed;
  int control_at = 1;
  // Byte 0 is the flag and bytes 1 and 2 hold the first control word.
  int out = 3;
  uint32_t control = 0;
  int items = 0;
  int p = 0;
  // Each item adds at most 6 bytes (a control word and a run), which the slack absorbs.
  while (p < size && out <= size) {
    if (items == kItemsPerGroup) {
      StoreBigEndian(dest + control_at, static_cast<uint16_t>(control));
      control_at = out;
      out += 2;
      control = 0;
      items = 0;
    }
    const uint8_t byte = source[p];
    // A run of at most 4095 keeps the count under 4096, so the offset nibbles of a run stay 0.
    const int run_limit = std::min(kMaxRun, size - p);
    int run = 1;
    while (run < run_limit && source[p + run] == byte) ++run;

    bool is_item = false;
    if (run >= kMinRun) {
      // For example, 20 equal bytes give the count 4 and the item 00 00 04 b.
      const int count = run - kMinRun;
      dest[out++] = 0;
      dest[out++] = static_cast<uint8_t>(count >> 8);
      dest[out++] = static_cast<uint8_t>(count);
      dest[out++] = byte;
      p += run;
      is_item = true;
    } else if (size - p >= kMinCopy) {
      // Fewer than three bytes left can only be literals; skipping the look-up keeps it inside
      // the piece without changing the output.
      uint16_t& slot = hash_[Hash(source + p)];
      const int candidate = slot;
      // The slot always takes the newest position, whether or not it matches.
      slot = static_cast<uint16_t>(p);
      if (candidate != kEmpty && p - candidate <= kMaxOffset) {
        const int limit = std::min(kMaxCopy, size - p);
        int length = 0;
        while (length < limit && source[candidate + length] == source[p + length]) ++length;
        if (length >= kMinCopy) {
          StoreBigEndian(dest + out,
                         static_cast<uint16_t>((p - candidate) << 4 | (length - kMinCopy)));
          out += 2;
          p += length;
          is_item = true;
        }
      }
    }
    if (!is_item) dest[out++] = source[p++];
    control = control << 1 | (is_item ? 1 : 0);
    ++items;
  }
  // A last group that is not full is shifted up so its first entry sits at bit 15; 3 entries shift
  // by 13.
  StoreBigEndian(dest + control_at, static_cast<uint16_t>(control << (kItemsPerGroup - items)));

  // When coded output is longer than the piece, it is stored instead: flag 0x80 and the bytes,
  // size + 1 in all.
  if (out <= size) return out;
  dest[0] = kFlagStored;
  std::memcpy(dest + 1, source, static_cast<size_t>(size));
  return size + 1;
}

std::optional<int> TLZR::Decompress(const uint8_t* source, uint8_t* dest, int size) {
  if (size > kMaxCodedLength) return std::nullopt;
  // Blocks of 0 or 1 byte decode to nothing.
  if (size < 2) return 0;
  if (source[0] == kFlagStored) {
    std::memcpy(dest, source + 1, static_cast<size_t>(size - 1));
    return size - 1;
  }
  // A coded block needs a flag, a control word and at least one byte.
  if (size < 4) return 0;

  uint32_t control = LoadBigEndian<uint16_t>(source + 1);
  int bits_left = kItemsPerGroup;
  int in = 3;
  int out = 0;
  while (in < size) {
    if (bits_left == 0) {
      if (size - in < 3) return std::nullopt;  // a control word with no item after it
      control = LoadBigEndian<uint16_t>(source + in);
      in += 2;
      bits_left = kItemsPerGroup;
    }
    const bool is_item = (control & 0x8000) != 0;
    control <<= 1;
    --bits_left;

    if (!is_item) {
      if (out == kPackPieceSize) return std::nullopt;
      dest[out++] = source[in++];
      continue;
    }
    if (size - in < 2) return std::nullopt;
    // A copy's offset is at least 1, so 0 marks a run.
    const int offset = source[in] << 4 | source[in + 1] >> 4;
    if (offset == 0) {
      if (size - in < 4) return std::nullopt;
      const int count = (source[in + 1] << 8 | source[in + 2]) + kMinRun;
      if (count > kPackPieceSize - out) return std::nullopt;
      std::memset(dest + out, source[in + 3], static_cast<size_t>(count));
      out += count;
      in += 4;
    } else {
      const int length = (source[in + 1] & 15) + kMinCopy;
      // An offset beyond the bytes already written would reach before the output.
      if (offset > out || length > kPackPieceSize - out) return std::nullopt;
      // Byte by byte: an overlapping copy repeats its pattern.
      for (int i = 0; i < length; ++i, ++out) dest[out] = dest[out - offset];
      in += 2;
    }
  }
  // Unused zero bits of the last control word are never read, since the loop ends with the input.
  return out;
}

}  // namespace lkp
