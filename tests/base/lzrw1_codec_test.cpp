/*
 * Tests the TLZR block codec through two helpers: one compresses a piece into a scratch buffer of
 * TLZR::kCodedBufferSize, and the other decompresses into a buffer of kPackPieceSize. Each helper
 * trims its buffer to the length the coder returns. The tests pin exact coded bytes for small
 * inputs and check that pieces which do not shrink come back as 0x80 followed by the raw piece.
 * They also round-trip every prefix of a repetitive pattern and feed malformed blocks, which the
 * Decompress helper must turn into std::nullopt.
 */
#include "base/lzrw1_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "pack_test_data.h"

namespace lkp {
namespace {

using test::Bytes;

Bytes Compress(const Bytes& piece) {
  // The piece sits in a buffer of exactly its size, so any look past its end is caught.
  const auto exact = std::make_unique<uint8_t[]>(piece.size());
  std::copy(piece.begin(), piece.end(), exact.get());
  // The coder writes into a buffer of TLZR::kCodedBufferSize, which is then cut to the length
  // Compress returns.
  Bytes coded(TLZR::kCodedBufferSize);
  TLZR coder;
  const int length = coder.Compress(exact.get(), coded.data(), static_cast<int>(piece.size()));
  coded.resize(static_cast<size_t>(length));
  return coded;
}

// Decoding goes into one full piece of kPackPieceSize bytes, so a block that decodes to more than
// a piece has nowhere to go. An empty result from the coder becomes std::nullopt; otherwise the
// bytes are cut to the reported length.
std::optional<Bytes> Decompress(const Bytes& coded) {
  Bytes piece(kPackPieceSize);
  TLZR coder;
  const auto length = coder.Decompress(coded.data(), piece.data(), static_cast<int>(coded.size()));
  if (!length) return std::nullopt;
  piece.resize(static_cast<size_t>(*length));
  return piece;
}

// Whole coded streams are compared here, so any change to the item layout or control words fails
// these checks even if round trips still work.
TEST(LZRW1Codec, CodesCopiesAndRunsAsPublished) {
  EXPECT_EQ(Compress({'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}),
            (Bytes{0x40, 0x10, 0x00, 0x61, 0x62, 0x63, 0x00, 0x36}));
  EXPECT_EQ(Compress(Bytes(20, 0x78)), (Bytes{0x40, 0x80, 0x00, 0x00, 0x00, 0x04, 0x78}));
  // 17 items: the second group's word holds one bit, at the top.
  Bytes items(16, 'x');
  for (char c = 'a'; c <= 'o'; ++c) items.push_back(static_cast<uint8_t>(c));
  items.insert(items.end(), {'a', 'b', 'c'});
  const Bytes coded = Compress(items);
  // Only the first three and last four bytes are pinned, so the middle of the stream may change
  // without failing this check; the full round trip is checked below.
  EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 3), (Bytes{0x40, 0x80, 0x00}));
  EXPECT_EQ(Bytes(coded.end() - 4, coded.end()), (Bytes{0x80, 0x00, 0x00, 0xF0}));
  EXPECT_EQ(Decompress(coded), items);
}

// Every piece here, from the empty one and one to three bytes up to a whole random piece, must
// code to exactly one more byte than its length. That extra leading byte is 0x80, and the piece
// follows unchanged and decodes back.
TEST(LZRW1Codec, StoresPiecesThatDoNotShrink) {
  for (const Bytes& piece : {Bytes{}, Bytes{1}, Bytes{1, 1}, Bytes{1, 1, 1}, test::RandomBytes(100),
                             test::RandomBytes(kPackPieceSize)}) {
    const Bytes coded = Compress(piece);
    ASSERT_EQ(coded.size(), piece.size() + 1);
    EXPECT_EQ(coded[0], 0x80);
    EXPECT_EQ(Bytes(coded.begin() + 1, coded.end()), piece);
    EXPECT_EQ(Decompress(coded), piece);
  }
}

TEST(LZRW1Codec, RoundTripsEveryShortTail) {
  // Pieces whose last bytes could start a copy or a run, at every length near the look-up's end.
  const Bytes pattern = test::RepetitiveBytes(64);
  // Sizes run from 0 to 64 inclusive, each a prefix of the same pattern, so every tail length is
  // tried; the failing size is printed.
  for (size_t size = 0; size <= pattern.size(); ++size) {
    const Bytes piece(pattern.begin(), pattern.begin() + static_cast<long>(size));
    EXPECT_EQ(Decompress(Compress(piece)), piece) << size;
  }
  // The same check at the largest size, a full kPackPieceSize piece.
  const Bytes full = test::RepetitiveBytes(kPackPieceSize);
  EXPECT_EQ(Decompress(Compress(full)), full);
}

TEST(LZRW1Codec, RejectsCorruptBlocks) {
  struct Case {
    const char* name;
    Bytes coded;
  };
  // Adds a list of bytes to the end; the overflow streams below are built from repeated four-byte
  // groups with it.
  const auto append = [](Bytes& bytes, std::initializer_list<uint8_t> more) {
    for (const uint8_t byte : more) bytes.push_back(byte);
  };
  Bytes overflowing_runs = {0x40, 0xFF, 0x00};
  for (int i = 0; i < 8; ++i) append(overflowing_runs, {0, 0x0F, 0xFF, 'A'});
  // Runs up to 32760 bytes, then a copy of 18.
  Bytes overflowing_copy = {0x40, 0xFF, 0x80};
  for (int i = 0; i < 7; ++i) append(overflowing_copy, {0, 0x0F, 0xFF, 'A'});
  append(overflowing_copy, {0, 0x0F, 0x7F, 'A', 0x00, 0x1F});
  // The last case is one byte longer than TLZR::kMaxCodedLength, all bytes 0x80.
  const Case cases[] = {
      {"copy before the block's start", {0x40, 0x80, 0x00, 0x00, 0x10}},
      {"copy further back than the output", {0x40, 0x40, 0x00, 'a', 0x00, 0x2F}},
      {"copy item cut short", {0x40, 0x80, 0x00, 0x00}},
      {"run item cut short", {0x40, 0x80, 0x00, 0x00, 0x00, 0x04}},
      {"control word with no item",
       {0x40, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00, 0x00}},
      {"runs beyond a piece", overflowing_runs},
      {"copy beyond a piece", overflowing_copy},
      {"longer than a stored piece", Bytes(TLZR::kMaxCodedLength + 1, 0x80)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decompress(c.coded), std::nullopt) << c.name;

  // The same items ending exactly at a full piece are sound.
  Bytes full_piece(overflowing_copy.begin(), overflowing_copy.end() - 2);
  full_piece.insert(full_piece.end(), {0x00, 0x15});
  const std::optional<Bytes> decoded = Decompress(full_piece);
  ASSERT_TRUE(decoded);
  // Output that reaches exactly kPackPieceSize bytes is accepted; the limit refuses only output
  // beyond a piece.
  EXPECT_EQ(*decoded, Bytes(kPackPieceSize, 'A'));
}

}  // namespace
}  // namespace lkp
