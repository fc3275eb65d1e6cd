// Corrupt packed streams and failing streams: each ends with its message, inside the buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "base/tolvan_pack.h"
#include "pack_test_data.h"

namespace lkp {
namespace {

using test::Bytes;

// a is taken by value, so the copy is extended and the caller's vector stays unchanged.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The two methods' four-byte magic values, as they open a packed stream.
const Bytes kLZRHeader = {0x1F, 0xDA, 0x59, 0x24};
const Bytes kLZHHeader = {0x8E, 0xB8, 0x31, 0x9F};

// A stored block whose bytes are already in the exchanged-halves form.
Bytes SwappedBlock(const Bytes& coded) {
  // A two-byte little-endian length followed by each byte with its nibbles swapped. For example,
  // {0x40} gives {1, 0, 0x04}.
  Bytes block = {static_cast<uint8_t>(coded.size()), static_cast<uint8_t>(coded.size() >> 8)};
  for (uint8_t b : coded) block.push_back(static_cast<uint8_t>(b << 4 | b >> 4));
  return block;
}

// Each stream is built by hand. The expected message separates short reads (kPackReadError), a
// wrong magic (kPackHeaderError) and a recorded size that disagrees with what the blocks produce
// (kPackSizeError).
TEST(PackFailure, CorruptStreamsGiveTheirMessage) {
  struct Case {
    const char* name;
    Bytes packed;
    const char* message;
  };
  const Bytes size_3 = {3, 0, 0, 0};
  Bytes runs = {0x40, 0xFF, 0x00};  // eight runs of 4111 bytes
  for (int i = 0; i < 8; ++i) runs.insert(runs.end(), {0, 0x0F, 0xFF, 'A'});
  const Case cases[] = {
      {"empty", {}, kPackReadError},
      {"magic cut short", {0x1F, 0xDA}, kPackReadError},
      {"bad magic", {0x1F, 0xDA, 0x59, 0x25, 0, 0, 0, 0, 1, 0, 8}, kPackHeaderError},
      {"size cut short", Concat(kLZRHeader, {3, 0}), kPackReadError},
      {"coded length 40000", Concat(Concat(kLZRHeader, size_3), {0x40, 0x9C, 0x80}),
       kPackReadError},
      {"copy before the block",
       Concat(Concat(kLZRHeader, size_3), SwappedBlock({0x40, 0x80, 0x00, 0x00, 0x10})),
       kPackReadError},
      {"runs overflowing the piece", Concat(Concat(kLZRHeader, {0, 0, 1, 0}), SwappedBlock(runs)),
       kPackReadError},
      {"more blocks than the size",
       Concat(Concat(kLZRHeader, size_3), SwappedBlock({0x40, 0x80, 0x00, 0x00, 0x00, 0x04, 'x'})),
       kPackSizeError},
      {"size beyond the blocks", Concat(Concat(kLZRHeader, {4, 0, 0, 0}), {3, 0, 0x08, 0x16, 0x26}),
       kPackSizeError},
      {"block cut short", Concat(Concat(kLZRHeader, size_3), {4, 0, 0x08, 0x16}), kPackReadError},
      {"LZH size beyond the body", Concat(kLZHHeader, {100, 0, 0, 0, 0x8C, 0x00, 0x00}),
       kPackReadError},
      {"LZH match beyond the size", Concat(kLZHHeader, {2, 0, 0, 0, 0x8C, 0x00, 0x00}),
       kPackSizeError},
  };
  for (const Case& c : cases) EXPECT_EQ(test::UnpackFailure(c.packed), c.message) << c.name;
}

// Every prefix of a valid stream must fail as a read error, never as a size error.
TEST(PackFailure, TruncationAnywhereIsAReadError) {
  // Several LZRW1 blocks, compressed and stored, and an LZH body of a few thousand bytes.
  Bytes source = test::RepetitiveBytes(2 * kPackPieceSize);
  const Bytes noise = test::RandomBytes(kPackPieceSize + 100);
  source.insert(source.end(), noise.begin(), noise.end());
  for (const uint8_t mode : {TLZPacker::kModeLZRW1, TLZPacker::kModeLZH}) {
    const Bytes packed = test::Pack(source, mode);
    // The header, a stride through the body, its last byte and around every block's start.
    std::set<size_t> lengths = {packed.size() - 1};
    // Every length below 64, then every 37th, keeps the number of cuts small for large streams.
    for (size_t length = 0; length < packed.size(); length += length < 64 ? 1 : 37)
      lengths.insert(length);
    // Walks the LZRW1 blocks by their two-byte little-endian lengths; each block takes 2 + length
    // bytes. The cuts around each block start split its length field.
    for (size_t block = kPackedHeaderSize; mode == TLZPacker::kModeLZRW1 && block < packed.size();
         block += 2 + (packed[block] | packed[block + 1] << 8)) {
      lengths.insert({block - 1, block, block + 1, block + 2});
    }
    for (const size_t length : lengths) {
      const Bytes cut(packed.begin(), packed.begin() + static_cast<long>(length));
      ASSERT_EQ(test::UnpackFailure(cut), kPackReadError) << "mode " << int(mode) << " " << length;
    }
  }
}

// A stream that fails on demand: reads, writes or position queries.
class TFailingStream : public TMemoryStream {
 public:
  int64_t write_limit = INT64_MAX;
  bool fail_reads = false;
  bool fail_seeks = false;

  int64_t Read(void* buffer, int64_t count) override {
    return fail_reads ? -1 : TMemoryStream::Read(buffer, count);
  }
  int64_t Write(const void* buffer, int64_t count) override {
    // Only what fits below write_limit is stored, so a write near the limit is short rather than
    // failed. For example, at Size 4990 with a limit of 5000, writing 100 stores 10.
    const int64_t allowed = std::min(count, write_limit - Size());
    return TMemoryStream::Write(buffer, std::max<int64_t>(allowed, 0));
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return fail_seeks ? -1 : TMemoryStream::Seek(offset, origin);
  }
};

std::optional<std::string> PackFailure(TStream& source, TStream& dest, uint8_t mode) {
  TLZPacker packer;
  packer.SetMode(mode);
  try {
    packer.PackStream(source, dest);
  } catch (const Exception& e) {
    return e.Message();
  }
  return std::nullopt;
}

// Every mode is checked against a short write, a failing read and a failing Seek on the
// destination. The failing Seek is reported as a read error.
TEST(PackFailure, FailingStreamsGiveTheirMessage) {
  const Bytes source = test::RepetitiveBytes(200000);
  for (const uint8_t mode : {TLZPacker::kModeLZH, TLZPacker::kModeLZRW1, TLZPacker::kModeTrial}) {
    SCOPED_TRACE(int(mode));
    {
      TMemoryStream in = test::StreamOf(source);
      TFailingStream out;
      out.write_limit = 5000;
      EXPECT_EQ(PackFailure(in, out, mode), kPackWriteError);
    }
    {
      TFailingStream in;
      in.Write(source.data(), static_cast<int64_t>(source.size()));
      in.SetPosition(0);
      in.fail_reads = true;
      TMemoryStream out;
      EXPECT_EQ(PackFailure(in, out, mode), kPackReadError);
    }
    {
      TMemoryStream in = test::StreamOf(source);
      TFailingStream out;
      out.fail_seeks = true;
      EXPECT_EQ(PackFailure(in, out, mode), kPackReadError);
    }
  }

  TLZPacker packer;
  for (const uint8_t mode : {TLZPacker::kModeLZH, TLZPacker::kModeLZRW1}) {
    TMemoryStream in = test::StreamOf(test::Pack(source, mode));
    TFailingStream out;
    out.write_limit = 100000;
    // The inner catch checks the text and rethrows, so both the type and the message are tested.
    EXPECT_THROW(
        try { packer.UnpackStream(in, out); } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), kPackWriteError);
          throw;
        },
        Exception);
  }
  // The packer stays usable after a failure.
  TMemoryStream in = test::StreamOf(test::Pack(source, TLZPacker::kModeLZRW1));
  TMemoryStream out;
  // After the failures, the same packer still unpacks and returns the full source size.
  EXPECT_EQ(packer.UnpackStream(in, out), static_cast<int64_t>(source.size()));
}

// A source whose size says more than it delivers.
class TEmptyStreamOfSize : public TStream {
 public:
  // Size claims size bytes, but every Read delivers 0 of them.
  explicit TEmptyStreamOfSize(int64_t size) : size_(size) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  int64_t Size() override { return size_; }

 private:
  int64_t size_;
};

// A source that delivers less than its Size fails as a read error. A 5 GiB source cannot be
// recorded in the 32-bit size field and is refused with its own message.
TEST(PackFailure, RefusesSourcesItCannotRecordFaithfully) {
  for (const uint8_t mode : {TLZPacker::kModeLZH, TLZPacker::kModeLZRW1}) {
    TEmptyStreamOfSize short_source(100);
    TMemoryStream out;
    EXPECT_EQ(PackFailure(short_source, out, mode), kPackReadError);
    TEmptyStreamOfSize huge_source(int64_t{5} << 30);
    EXPECT_EQ(PackFailure(huge_source, out, mode), "Stream too large to pack (over 4 GiB)");
  }
}

}  // namespace
}  // namespace lkp
