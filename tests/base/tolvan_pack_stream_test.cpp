// How the packer uses its streams: start positions, streams in a row, files and progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tolvan_pack.h"
#include "pack_test_data.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

using test::Bytes;

TEST(PackStreams, PacksFromTheSourcePosition) {
  const Bytes prefix = test::RandomBytes(1000, 7);
  const Bytes rest = test::RepetitiveBytes(100000);
  // All three modes run over the same source, and the mode is added to the failure message so a
  // failing one can be identified.
  for (const uint8_t mode : {TLZPacker::kModeLZH, TLZPacker::kModeLZRW1, TLZPacker::kModeTrial}) {
    TMemoryStream source = test::StreamOf(prefix);
    // Seeking to the end before writing appends rest after the prefix, so the stream holds 1000
    // random bytes followed by 100000 repetitive ones.
    source.Seek(0, TSeekOrigin::soEnd);
    source.Write(rest.data(), static_cast<int64_t>(rest.size()));
    // Packing starts at position 1000, and the expected result is rest alone, so the packer must
    // not rewind to zero.
    source.SetPosition(static_cast<int64_t>(prefix.size()));
    TMemoryStream packed;
    TLZPacker packer;
    packer.SetMode(mode);
    packer.PackStream(source, packed);
    EXPECT_EQ(test::Unpack(test::StreamBytes(packed)), rest) << int(mode);
  }
}

TEST(PackStreams, UnpacksStreamsInARowAndAtDestPosition) {
  const Bytes first = test::RepetitiveBytes(70000, 4);
  const Bytes second = test::RandomBytes(5000, 5);
  const Bytes third = test::RepetitiveBytes(40000, 6);
  TMemoryStream packed;
  // "head" before the packed data and "tail" after it check two things: packing appends at the
  // current position, and each unpack stops exactly at the end of its own stream.
  packed.Write("head", 4);
  TLZPacker packer;
  packer.SetMode(TLZPacker::kModeLZH);
  TMemoryStream s1 = test::StreamOf(first);
  packer.PackStream(s1, packed);
  packer.SetMode(TLZPacker::kModeLZRW1);
  TMemoryStream s2 = test::StreamOf(second);
  packer.PackStream(s2, packed);
  // The mode changes between streams, yet every stream unpacks with LZH set, so each packed stream
  // must carry its own mode.
  packer.SetMode(TLZPacker::kModeLZH);
  TMemoryStream s3 = test::StreamOf(third);
  packer.PackStream(s3, packed);
  packed.Write("tail", 4);

  packed.SetPosition(4);
  TMemoryStream out;
  // out already holds one byte, so each unpacked stream must be appended after it rather than
  // written from the start.
  out.Write("x", 1);
  EXPECT_EQ(packer.UnpackStream(packed, out), static_cast<int64_t>(first.size()));
  EXPECT_EQ(packer.UnpackStream(packed, out), static_cast<int64_t>(second.size()));
  EXPECT_EQ(packer.UnpackStream(packed, out), static_cast<int64_t>(third.size()));
  char tail[4];
  // After three unpacks the source position must sit exactly on "tail".
  EXPECT_EQ(packed.Read(tail, 4), 4);
  EXPECT_EQ(std::string(tail, 4), "tail");

  Bytes expected = {'x'};
  for (const Bytes* part : {&first, &second, &third})
    expected.insert(expected.end(), part->begin(), part->end());
  EXPECT_EQ(test::StreamBytes(out), expected);
}

TEST(PackStreams, PacksFileToFile) {
  test::TempDir dir;
  const Bytes source = test::RepetitiveBytes(300000);
  test::StreamOf(source).SaveToFile(dir.File("program"));
  TLZPacker packer;
  packer.SetMode(TLZPacker::kModeTrial);
  {
    TFileStream in(dir.File("program"), fmOpenRead);
    TFileStream out(dir.File("program.pck"), fmCreate);
    packer.PackStream(in, out);
  }
  TFileStream in(dir.File("program.pck"), fmOpenRead);
  TFileStream out(dir.File("program.out"), fmCreate);
  EXPECT_EQ(packer.UnpackStream(in, out), static_cast<int64_t>(source.size()));
  TMemoryStream result;
  result.LoadFromFile(dir.File("program.out"));
  EXPECT_EQ(test::StreamBytes(result), source);
}

TEST(PackStreams, ReportsProgressAfterEveryWrite) {
  // Random bytes barely compress, so both directions write about 300000 bytes and produce many
  // progress reports.
  const Bytes source = test::RandomBytes(300000);
  for (const uint8_t mode : {TLZPacker::kModeLZH, TLZPacker::kModeLZRW1}) {
    TLZPacker packer;
    packer.SetMode(mode);
    std::vector<int64_t> reports;
    packer.SetOnProgress([&](int64_t bytes_written) { reports.push_back(bytes_written); });
    TMemoryStream in = test::StreamOf(source);
    TMemoryStream packed;
    const int64_t packed_size = packer.PackStream(in, packed);
    // Reports are running totals of bytes written: they never decrease, and the last one equals
    // the packed size.
    ASSERT_GT(reports.size(), 5u);
    EXPECT_EQ(reports.back(), packed_size);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    // The same packer and callback serve the unpack, whose reports end at the unpacked size.
    reports.clear();
    packed.SetPosition(0);
    TMemoryStream out;
    EXPECT_EQ(packer.UnpackStream(packed, out), static_cast<int64_t>(source.size()));
    ASSERT_GT(reports.size(), 5u);
    EXPECT_EQ(reports.back(), static_cast<int64_t>(source.size()));
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  }
}

}  // namespace
}  // namespace lkp
