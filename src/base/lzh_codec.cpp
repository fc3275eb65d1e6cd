/*
 * Packs and unpacks the LZH body. Encode slides a ring shared with TLzhMatchTree over the input,
 * and the tree finds the longest earlier match for the look-ahead at r. Each step emits either a
 * literal or a length symbol through the adaptive TLzhHuffmanTree, and for a match also the
 * position, using a fixed prefix code for its upper 6 bits. Decode starts from the same ring fill
 * and a fresh tree, and updates the tree by the same symbols, so both sides' codes stay in step.
 * TBitWriter and TBitReader move the bits most significant first.
 */
#include "base/lzh_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/lzh_huffman.h"
#include "base/lzh_match_tree.h"

namespace lkp {

namespace {

constexpr int kRingSize = TLzhMatchTree::kRingSize;
constexpr int kRingMask = kRingSize - 1;
constexpr int kLookAhead = TLzhMatchTree::kLookAhead;
constexpr int kThreshold = TLzhMatchTree::kThreshold;
// The first kLookAhead input bytes go at the ring's end. The positions before them hold kRingFill
// on both sides, so an early match against the fill decodes the same.
constexpr int kRingStart = kRingSize - kLookAhead;
constexpr uint8_t kRingFill = 0x20;
// Symbols 0 to 255 are literals. A match of length kThreshold+1 is coded as 256, and longer ones
// follow upward.
constexpr int kFirstLengthSymbol = 256;
constexpr int kLowPositionBits = 6;

// The prefix code of a match position's upper 6 bits: lengths 3 to 8, codes left-aligned in
// a byte.
constexpr std::array<uint8_t, 64> kPositionCodeLength = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

constexpr std::array<uint8_t, 64> MakePositionCodes() {
  std::array<uint8_t, 64> codes{};
  // Canonical: each code follows the previous one at its own length.
  unsigned next = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    codes[i] = static_cast<uint8_t>(next);
    // Each code takes 0x100 >> length byte values. For example, code 0 has length 3 and takes 0x20
    // values, so code 1 starts at 0x20.
    next += 0x100u >> kPositionCodeLength[i];
  }
  return codes;
}
constexpr std::array<uint8_t, 64> kPositionCode = MakePositionCodes();
static_assert(kPositionCode[1] == 0x20 && kPositionCode[4] == 0x50 && kPositionCode[12] == 0x90 &&
              kPositionCode[24] == 0xC0 && kPositionCode[48] == 0xF0 && kPositionCode[63] == 0xFF);

// For every byte that opens a position code: the upper 6 bits it codes.
constexpr std::array<uint8_t, 256> MakePositionDecodeTable() {
  std::array<uint8_t, 256> upper{};
  for (size_t i = 0; i < kPositionCode.size(); ++i) {
    const unsigned span = 0x100u >> kPositionCodeLength[i];
    // Every byte that begins with a code's prefix maps to that code, e.g. 0x00–0x1F all give 0.
    // The spans sum to exactly 256, so no entry is left unset.
    for (unsigned b = 0; b < span; ++b) upper[kPositionCode[i] + b] = static_cast<uint8_t>(i);
  }
  return upper;
}
constexpr std::array<uint8_t, 256> kPositionUpper = MakePositionDecodeTable();

class TBitWriter {
 public:
  explicit TBitWriter(TPieceWriter& output) : output_(output) {}

  // Writes the low `count` bits of `bits` (at most 56), the highest first.
  void Put(uint64_t bits, int count) {
    // Bits above pending_count_ are left over from bytes already written and drop out in the
    // uint8_t cast. With count at most 56 and at most 7 bits pending, the live bits fit in 64.
    pending_ = pending_ << count | (bits & ((uint64_t{1} << count) - 1));
    pending_count_ += count;
    while (pending_count_ >= 8) {
      pending_count_ -= 8;
      output_.WriteByte(static_cast<uint8_t>(pending_ >> pending_count_));
    }
  }
  void PadToByte() {
    // Fills the last byte with zero bits, so a following writer starts on a byte boundary.
    if (pending_count_ > 0) Put(0, 8 - pending_count_);
  }

 private:
  TPieceWriter& output_;
  uint64_t pending_ = 0;
  int pending_count_ = 0;
};

class TBitReader {
 public:
  explicit TBitReader(TPieceReader& input) : input_(input) {}

  int Bit() {
    if (count_ == 0) Load();
    --count_;
    return (byte_ >> count_) & 1;
  }
  int Byte() {
    int value = 0;
    for (int i = 0; i < 8; ++i) value = value << 1 | Bit();
    return value;
  }

 private:
  // A body that ends where bits are still needed is cut short.
  void Load() {
    // Running out of input in the middle of a symbol raises kPackReadError.
    if (!input_.ReadByte(byte_)) RaisePackError(kPackReadError);
    count_ = 8;
  }

  TPieceReader& input_;
  uint8_t byte_ = 0;
  int count_ = 0;
};

void PutCode(TBitWriter& bits, TLzhHuffmanTree& tree, int symbol) {
  const TLzhHuffmanTree::Code code = tree.Encode(symbol);
  // Codes stay far below 56 bits: the frequencies bound the tree's depth.
  bits.Put(code.bits, code.length);
}

void PutPosition(TBitWriter& bits, int position) {
  const int upper = position >> kLowPositionBits;
  const int length = kPositionCodeLength[upper];
  // For example, position 100 has upper 1, whose code is 0x20 >> 4 = 0010. Then come the low 6
  // bits of 100, which are 36; Put keeps only those 6 bits.
  bits.Put(kPositionCode[upper] >> (8 - length), length);
  bits.Put(static_cast<uint64_t>(position), kLowPositionBits);
}

int GetPosition(TBitReader& bits) {
  int code = bits.Byte();
  const int upper = kPositionUpper[code];
  // The byte read holds the prefix and the first low bits; fetch the rest of the 6.
  for (int i = kPositionCodeLength[upper]; i > 2; --i) code = code << 1 | bits.Bit();
  return upper << kLowPositionBits | (code & 0x3F);
}

}  // namespace

int64_t TLZH::Encode(TPieceReader& input, TPieceWriter& output) {
  TLzhHuffmanTree tree;
  TLzhMatchTree matches;
  TBitWriter bits(output);
  uint8_t* text = matches.Text();

  // Only the part before r is filled; the look-ahead at r is filled from the input.
  std::memset(text, kRingFill, kRingStart);
  int s = 0;
  int r = kRingStart;
  int len = 0;
  uint8_t byte;
  while (len < kLookAhead && input.ReadByte(byte)) text[r + len++] = byte;
  int64_t bytes_read = len;

  // Inserts the kLookAhead fill strings just before r, then r itself, so the first bytes can match
  // the fill.
  for (int i = 1; i <= kLookAhead; ++i) matches.InsertNode(r - i);
  matches.InsertNode(r);
  // An empty source still codes one literal, which no decoder reads.
  do {
    // Near the end a match cannot be longer than the bytes still in the look-ahead.
    int match_length = std::min(matches.MatchLength(), len);
    // A match of kThreshold bytes or fewer is sent as a single literal instead.
    if (match_length <= kThreshold) {
      match_length = 1;
      PutCode(bits, tree, text[r]);
    } else {
      PutCode(bits, tree, kFirstLengthSymbol - kThreshold - 1 + match_length);
      // The decoder copies from r - position - 1, so the tree's position counts back from r that
      // way.
      PutPosition(bits, matches.MatchPosition());
    }
    int i = 0;
    for (; i < match_length && input.ReadByte(byte); ++i) {
      matches.DeleteNode(s);
      text[s] = byte;
      // The first kLookAhead-1 bytes are also copied past the ring's end in Text(), so comparisons
      // near the wrap can read straight on.
      if (s < kLookAhead - 1) text[s + kRingSize] = byte;
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      matches.InsertNode(r);
    }
    bytes_read += i;
    // With the input used up, the window keeps moving without new bytes, and len shrinks toward 0,
    // which ends the loop.
    for (; i < match_length; ++i) {
      matches.DeleteNode(s);
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      if (--len != 0) matches.InsertNode(r);
    }
  } while (len > 0);
  bits.PadToByte();
  // This counts only bytes actually taken from `input`, not the fill.
  return bytes_read;
}

void TLZH::Decode(int64_t size, TPieceReader& input, TPieceWriter& output) {
  TLzhHuffmanTree tree;
  TBitReader bits(input);
  std::array<uint8_t, kRingSize> text{};
  // Same fill and start as the encoder; a match into the fill must decode to the same bytes.
  std::memset(text.data(), kRingFill, kRingStart);
  int r = kRingStart;
  auto put = [&](uint8_t byte) {
    output.WriteByte(byte);
    text[r] = byte;
    r = (r + 1) & kRingMask;
  };

  int64_t count = 0;
  while (count < size) {
    const int symbol = tree.Decode([&] { return bits.Bit(); });
    if (symbol < kFirstLengthSymbol) {
      put(static_cast<uint8_t>(symbol));
      ++count;
      continue;
    }
    // `from` may be negative, and masking fixes that: r=5 and position 10 give -6, which reads
    // from 4090. The copy goes byte by byte, so a match that overlaps r repeats bytes it has just
    // written.
    const int from = r - GetPosition(bits) - 1;
    const int length = symbol - (kFirstLengthSymbol - kThreshold - 1);
    for (int k = 0; k < length; ++k) put(text[(from + k) & kRingMask]);
    // A last match may take `count` past `size`, and the loop then stops.
    count += length;
  }
}

}  // namespace lkp
