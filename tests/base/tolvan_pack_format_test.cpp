// Exact packed streams of both methods, and what the trial chooses.
#include <gtest/gtest.h>

#include "base/tolvan_pack.h"
#include "pack_test_data.h"
#include "platform/little_endian.h"

namespace lkp {
namespace {

using test::Bytes;

TEST(PackedFormat, LZRW1Vectors) {
  EXPECT_EQ(test::Pack({}, TLZPacker::kModeLZRW1),
            (Bytes{0x1F, 0xDA, 0x59, 0x24, 0, 0, 0, 0, 0x01, 0x00, 0x08}));
  EXPECT_EQ(test::Pack({'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'},
                       TLZPacker::kModeLZRW1),
            (Bytes{0x1F, 0xDA, 0x59, 0x24, 0x0C, 0, 0, 0, 0x08, 0x00, 0x04, 0x01, 0x00, 0x16, 0x26,
                   0x36, 0x00, 0x63}));
  // A whole piece is followed by a block that codes nothing.
  const Bytes packed = test::Pack(Bytes(kPackPieceSize, 0x78), TLZPacker::kModeLZRW1);
  EXPECT_EQ(Bytes(packed.begin() + 4, packed.begin() + 10), (Bytes{0, 0x80, 0, 0, 0x26, 0}));
  EXPECT_EQ(Bytes(packed.end() - 3, packed.end()), (Bytes{0x01, 0x00, 0x08}));
  EXPECT_EQ(test::Unpack(packed), Bytes(kPackPieceSize, 0x78));
}

TEST(PackedFormat, LZHVectors) {
  // The body of an empty source codes one literal (0x00) that no decoder reads.
  EXPECT_EQ(test::Pack({}, TLZPacker::kModeLZH),
            (Bytes{0x8E, 0xB8, 0x31, 0x9F, 0, 0, 0, 0, 0xC6, 0x00}));
  // 'a' from the initial tree: 111101101, padded.
  EXPECT_EQ(test::Pack({'a'}, TLZPacker::kModeLZH),
            (Bytes{0x8E, 0xB8, 0x31, 0x9F, 1, 0, 0, 0, 0xF6, 0x80}));
  // Three blanks match the preset ring: length 3 (10001100), position 0 (000 000000).
  const Bytes blanks = {' ', ' ', ' '};
  EXPECT_EQ(test::Pack(blanks, TLZPacker::kModeLZH),
            (Bytes{0x8E, 0xB8, 0x31, 0x9F, 3, 0, 0, 0, 0x8C, 0x00, 0x00}));
  EXPECT_EQ(test::Unpack({0x8E, 0xB8, 0x31, 0x9F, 3, 0, 0, 0, 0x8C, 0x00, 0x00}), blanks);
  EXPECT_EQ(test::Unpack({0x8E, 0xB8, 0x31, 0x9F, 0, 0, 0, 0, 0xC6, 0x00}), Bytes{});
}

TEST(PackedFormat, UnknownModesPackAsLZH) {
  EXPECT_EQ(test::Pack({'a'}, 7), test::Pack({'a'}, TLZPacker::kModeLZH));
}

uint32_t MagicOf(const Bytes& packed) {
  return LoadLittleEndian<uint32_t>(packed.data());
}

TEST(PackedFormat, TrialPicksLZRW1ForRepetitiveSourcesOnly) {
  constexpr size_t kTrialMin = 3 * kPackPieceSize;
  EXPECT_EQ(MagicOf(test::Pack(test::RepetitiveBytes(kTrialMin - 1), TLZPacker::kModeTrial)),
            kLZHMagic);
  EXPECT_EQ(MagicOf(test::Pack(test::RepetitiveBytes(kTrialMin), TLZPacker::kModeTrial)),
            kLZRMagic);
  EXPECT_EQ(MagicOf(test::Pack(test::RandomBytes(kTrialMin), TLZPacker::kModeTrial)), kLZHMagic);

  // The samples come from the middle thirds: a repetitive head does not decide.
  Bytes mixed = test::RepetitiveBytes(kPackPieceSize);
  const Bytes noise = test::RandomBytes(5 * kPackPieceSize);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  EXPECT_EQ(MagicOf(test::Pack(mixed, TLZPacker::kModeTrial)), kLZHMagic);

  TMemoryStream source = test::StreamOf(test::RepetitiveBytes(kTrialMin));
  TMemoryStream dest;
  TLZPacker packer;
  packer.SetMode(TLZPacker::kModeTrial);
  packer.SetThreshold(0);
  packer.PackStream(source, dest);
  EXPECT_EQ(LoadLittleEndian<uint32_t>(dest.Memory()), kLZHMagic);
}

}  // namespace
}  // namespace lkp
