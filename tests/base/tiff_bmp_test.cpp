/*
 * Checks the TIFF reader of TTIFFBitMap against files made by the convert and tiffcp tools and
 * against TinyTIFF bytes built by hand. The first test decodes each pixel format in each strip
 * layout and compares every pixel with convert's own raw RGB output. The second checks which
 * layouts are refused and that an unknown compression still reports the picture size. The
 * remaining tests load from memory through LoadBytes, feed damaged or cut-off directories that
 * must end in an error, and hold the size refusal to PictureSizeAllowed.
 */
#include "base/tiff_bmp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/picture_limits.h"
#include "platform/streams.h"
#include "support/temp_dir.h"
#include "tiny_tiff.h"

namespace lkp {
namespace {

using test::RedBlue;
using test::TinyTIFF;

// Discards the command's error output and throws on any non-zero status, so a missing or failing
// tool stops the test with the command named.
void Shell(const std::string& command) {
  if (std::system((command + " 2>/dev/null").c_str()) != 0)
    throw std::runtime_error("failed: " + command);
}

// A 37 x 23 colour picture, each pixel different from its neighbours.
std::string WriteSource(const test::TempDir& dir) {
  // A binary PPM header: 37 wide, 23 high, and 255 as the largest sample value.
  std::string ppm = "P6 37 23 255\n";
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) ppm += {char(x * 7), char(y * 11), char(x * y)};
  std::ofstream(dir.File("source.ppm"), std::ios::binary) << ppm;
  return dir.File("source.ppm");
}

TEST(TIFFReader, MatchesAnotherDecoderPixelForPixel) {
  test::TempDir dir;
  const std::string source = WriteSource(dir);
  const std::pair<const char*, const char*> formats[] = {
      {"rgb24", ""},
      {"rgba32", "-alpha set"},
      {"grey8", "-colorspace Gray"},
      {"grey4", "-colorspace Gray -depth 4"},
      {"grey1", "-monochrome -depth 1"},
      {"palette8", "-type Palette"},
      {"palette4", "-colors 16 -type Palette -depth 4"},
      {"palette1", "-colors 2 -type Palette"},
  };
  const std::pair<const char*, const char*> layouts[] = {
      {"none, one strip", "-c none -r 23"},    {"none, strips of 4", "-c none -r 4"},
      {"LZW, one strip", "-c lzw -r 23"},      {"LZW, strips of 5", "-c lzw -r 5"},
      {"LZW with predictor", "-c lzw:2 -r 7"},
  };
  for (const auto& [format, options] : formats) {
    const std::string base = dir.File(std::string(format) + ".tif");
    // The picture in this format, written uncompressed, becomes the base for every layout.
    Shell("/usr/bin/convert '" + source + "' " + options + " -compress None '" + base + "'");
    // The same picture as raw 8-bit RGB, 37 × 23 × 3 = 2553 bytes, serves as the expected pixels.
    Shell("/usr/bin/convert '" + base + "' -depth 8 'rgb:" + dir.File("expected.rgb") + "'");
    const std::string expected = test::ReadFileBytes(dir.File("expected.rgb"));
    for (const auto& [layout, tiffcp] : layouts) {
      // Formats whose name ends in 4 or 1 skip the layout that uses the ':2' predictor option.
      const bool packed = std::string(format).back() == '4' || std::string(format).back() == '1';
      if (packed && std::string(tiffcp).find(":2") != std::string::npos) continue;
      // tiffcp repacks the base with this layout's compression and rows per strip into case.tif,
      // which is overwritten each round.
      Shell("tiffcp " + std::string(tiffcp) + " '" + base + "' '" + dir.File("case.tif") + "'");
      TTIFFBitMap bitmap;
      const TTIFFReadResult result = bitmap.LoadFromFile(dir.File("case.tif"));
      ASSERT_TRUE(result.Ok()) << format << ", " << layout << ": " << result.failure;
      ASSERT_EQ(bitmap.Width(), 37);
      ASSERT_EQ(bitmap.Height(), 23);
      int mismatches = 0;
      std::string first;
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
          // Pixels take three bytes each, in row order: x = 2, y = 1 starts at (37 + 2) × 3 = 117.
          const char* rgb = expected.data() + (y * 37 + x) * 3;
          const TColor want = RGB(rgb[0], rgb[1], rgb[2]);
          const TColor got = bitmap.Pixel(x, y);
          // Decoders round 16-bit colour-map entries to bytes in slightly different ways.
          const int tolerance = std::string(format).starts_with("palette") ? 1 : 0;
          if (std::abs(GetRValue(got) - GetRValue(want)) <= tolerance &&
              std::abs(GetGValue(got) - GetGValue(want)) <= tolerance &&
              std::abs(GetBValue(got) - GetBValue(want)) <= tolerance)
            continue;
          // Only the first mismatch is described; any later ones are only counted.
          if (mismatches++ == 0)
            first = std::to_string(x) + "," + std::to_string(y) + ": " +
                    std::to_string(bitmap.Pixel(x, y)) + " for " + std::to_string(want);
        }
      EXPECT_EQ(mismatches, 0) << format << ", " << layout << ", first at " << first;
    }
  }
}

TEST(TIFFReader, RefusesLayoutsItDoesNotReadAndKeepsTheSizeForUnknownCompression) {
  test::TempDir dir;
  const std::string source = WriteSource(dir);
  const std::string grey = dir.File("grey.tif");
  Shell("/usr/bin/convert '" + source + "' -colorspace Gray -compress None '" + grey + "'");
  // The output file of each command is appended in the loop; each of these files must give a
  // failure and leave the bitmap empty.
  const std::pair<const char*, std::string> refused[] = {
      {"big-endian", "tiffcp -B '" + grey + "'"},
      {"tiles", "tiffcp -t -w 16 -l 16 '" + grey + "'"},
      {"separate planes", "tiffcp -p separate '" + dir.File("grey.tif") + "'"},
      {"16-bit", "/usr/bin/convert '" + source + "' -depth 16 -compress None"},
  };
  for (const auto& [what, command] : refused) {
    std::string make = command;
    // The separate-planes case starts from a colour copy, so the file has three samples to split
    // rather than the grey picture's one.
    if (std::string(what) == "separate planes")
      make = "/usr/bin/convert '" + source + "' -compress None '" + dir.File("rgb.tif") +
             "' && tiffcp -p separate '" + dir.File("rgb.tif") + "'";
    Shell(make + " '" + dir.File("case.tif") + "'");
    TTIFFBitMap bitmap;
    const TTIFFReadResult result = bitmap.LoadFromFile(dir.File("case.tif"));
    EXPECT_FALSE(result.failure.empty()) << what;
    EXPECT_TRUE(bitmap.Empty()) << what;
  }

  // PackBits is compression 32773; the reader fails on it but still takes the width and height
  // from the directory.
  Shell("tiffcp -c packbits '" + grey + "' '" + dir.File("packbits.tif") + "'");
  TTIFFBitMap bitmap;
  const TTIFFReadResult result = bitmap.LoadFromFile(dir.File("packbits.tif"));
  EXPECT_EQ(result.failure, "TIFF compression 32773 is not supported");
  EXPECT_EQ(bitmap.Width(), 37);
  EXPECT_EQ(bitmap.Height(), 23);
  // The same bitmap is reused for the missing file, the FIFO and the link.
  EXPECT_FALSE(bitmap.LoadFromFile(dir.File("missing.tif")).failure.empty());
  // A FIFO is refused without waiting for a writer; a link leads to its picture.
  ASSERT_EQ(mkfifo(dir.File("fifo.tif").c_str(), 0600), 0);
  EXPECT_NE(bitmap.LoadFromFile(dir.File("fifo.tif")).failure.find("not a regular file"),
            std::string::npos);
  // The link leads to packbits.tif, so its load ends in that file's compression error.
  std::filesystem::create_symlink(dir.File("packbits.tif"), dir.File("link.tif"));
  EXPECT_EQ(bitmap.LoadFromFile(dir.File("link.tif")).failure,
            "TIFF compression 32773 is not supported");
}

// Rewinds after the copy, since the write leaves the position at the end and the load reads from
// the current position.
TTIFFReadResult LoadBytes(const std::string& bytes, TTIFFBitMap& bitmap) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return bitmap.LoadFromStream(stream);
}

TEST(TIFFReader, ReadsFromMemoryWithRedAndBlueInPlace) {
  TTIFFBitMap bitmap;
  ASSERT_TRUE(LoadBytes(RedBlue().Bytes(), bitmap).Ok());
  EXPECT_EQ(bitmap.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(bitmap.Pixel(9, 9), RGB(0, 0, 255));

  // White is zero: 0 shows white, 255 black.
  TinyTIFF inverted;
  // Two 8-bit samples, 0 then 255, make a 2 × 1 grey picture.
  inverted.pixels = std::string("\0\xFF", 2);
  // The directory has no compression, samples-per-pixel, rows-per-strip or byte-count entries, and
  // the load must still succeed.
  inverted.entries = {
      {256, 3, 1, 2}, {257, 3, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 0}, {273, 4, 1, 8}};
  ASSERT_TRUE(LoadBytes(inverted.Bytes(), bitmap).Ok());
  EXPECT_EQ(bitmap.Pixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(bitmap.Pixel(1, 0), RGB(0, 0, 0));
}

TEST(TIFFReader, DamagedFilesGiveErrorsNeverCrashes) {
  struct Case {
    const char* what;
    size_t entry;
    std::array<uint32_t, 4> value;
  };
  // Each case replaces one of RedBlue's nine entries: 273 holds the strip offset, 279 its byte
  // count, 256 the width, 258 the bits per sample and 262 the colour interpretation.
  const Case cases[] = {
      {"strip beyond the end", 5, {273, 4, 1, 100000}},
      {"strip length short of the rows", 8, {279, 4, 1, 150}},
      {"strip offsets array beyond the end", 5, {273, 4, 4, 0xFFFFFFF0}},
      {"byte counts not matching offsets", 8, {279, 4, 2, 8}},
      {"huge picture", 0, {256, 4, 1, 0xFFFFFF}},
      {"zero width", 0, {256, 3, 1, 0}},
      {"field of type double", 2, {258, 12, 1, 8}},
      {"mixed sample sizes", 2, {258, 3, 2, 0x00100008}},
      {"colour map beyond the end", 4, {262, 3, 1, 3}},
  };
  for (const Case& c : cases) {
    TinyTIFF tiff = RedBlue();
    tiff.entries[c.entry] = c.value;
    TTIFFBitMap bitmap;
    EXPECT_FALSE(LoadBytes(tiff.Bytes(), bitmap).failure.empty()) << c.what;
  }
  const std::string whole = RedBlue().Bytes();
  // The file is 8 + 300 + 2 + 9 × 12 + 4 = 422 bytes and the entries end at 418, so every prefix
  // tried, from 0 to 413 in steps of 7, cuts into the header, the pixels or the directory.
  for (size_t cut = 0; cut < whole.size() - 4; cut += 7) {  // all but the next-directory link
    TTIFFBitMap bitmap;
    EXPECT_FALSE(LoadBytes(whole.substr(0, cut), bitmap).Ok()) << "cut at " << cut;
  }
  std::string bad_directory = whole;
  // The directory offset 308 (0x134) becomes 0x1F0 = 496, past the end of the 422-byte file.
  bad_directory[4] = '\xF0';
  TTIFFBitMap bitmap;
  EXPECT_FALSE(LoadBytes(bad_directory, bitmap).failure.empty());
}

// A few header bytes must not claim more than any other decoder would take.
TEST(TIFFReader, PictureSizesFollowTheLimitOfEveryOtherDecoder) {
  // Type 4 entries allow sides above 65535. The byte count stays 300, so only the too-large
  // message is compared, not whether the load succeeds.
  const std::pair<uint32_t, uint32_t> sizes[] = {
      {kMaxPictureSide + 1, 1}, {1, kMaxPictureSide + 1}, {8000, 6000}, {kMaxPictureSide, 2}};
  for (const auto& [width, height] : sizes) {
    TinyTIFF tiff = RedBlue();
    tiff.entries[0] = {256, 4, 1, width};
    tiff.entries[1] = {257, 4, 1, height};
    TTIFFBitMap bitmap;
    const bool too_large = LoadBytes(tiff.Bytes(), bitmap).failure == "TIFF picture is too large";
    EXPECT_EQ(too_large, !PictureSizeAllowed(static_cast<int>(width), static_cast<int>(height)))
        << width << " x " << height;
  }
}

}  // namespace
}  // namespace lkp
