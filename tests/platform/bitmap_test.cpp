/*
 * Tests TBitmap's memory layout (padded BGR rows), its BMP output, and its loading from files,
 * streams and byte spans. ForeignBmp builds BMP files byte by byte with Put, so loading is checked
 * against files TBitmap did not write. Load wraps the bytes in a TStringStream. The refusal tests
 * require every bad header, truncation or oversized side to throw EInvalidGraphic and leave the
 * bitmap equal to its earlier value.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

// Each colour comes from the pixel's coordinates, so a wrong row order or offset changes a pixel.
// For the sizes used (width up to 7, height up to 3) every component stays below 256.
TBitmap Pattern(int width, int height) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, RGB(x * 40, y * 60, (x + y) * 20));
  return bitmap;
}

// Little-endian: lowest byte first. For example, Put(s, 10, 54, 4) writes 0x36, 0, 0, 0. The
// caller keeps at + bytes within s.
void Put(std::string& s, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A BMP as other programs write it: `bit_count` 8 (a 4-entry grey palette), 24 or 32.
std::string ForeignBmp(int bit_count, int width, int height) {
  // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16,
  // at 8 bits (40 + 31) / 32 * 4 = 8. The pixels start after the 14-byte file header, the 40-byte
  // info header and 4 bytes per palette entry: 54, or 70 with 4 entries.
  const int palette = bit_count == 8 ? 4 : 0;
  const int row = ((width * bit_count + 31) / 32) * 4;
  const int offset = 54 + 4 * palette;
  // A negative height marks a top-down file. The buffer uses its absolute value, while the header
  // keeps the signed value.
  std::string s(offset + row * std::abs(height), '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put(s, 2, s.size(), 4);
  Put(s, 10, offset, 4);
  Put(s, 14, 40, 4);
  Put(s, 18, width, 4);
  Put(s, 22, static_cast<uint32_t>(height), 4);
  Put(s, 26, 1, 2);
  Put(s, 28, bit_count, 2);
  Put(s, 46, palette, 4);
  // Entry k puts k * 80 into each of the three low bytes: greys 0, 80, 160 and 240.
  for (int k = 0; k < palette; ++k) Put(s, 54 + 4 * k, 0x010101u * (k * 80), 4);
  for (int r = 0; r < std::abs(height); ++r)
    for (int x = 0; x < width; ++x) {
      // First byte of pixel x in stored row r. A 32-bit pixel writes only 3 bytes, so its fourth
      // stays 0.
      const size_t at = offset + r * row + x * bit_count / 8;
      if (bit_count == 8)
        s[at] = static_cast<char>((x + r) % 4);
      else
        Put(s, at, RGB(10 * x, 20 * r, 7), 3);  // bytes B, G, R: blue 10x, green 20r, red 7
    }
  return s;
}

TBitmap Load(const std::string& bytes) {
  TStringStream stream(bytes);
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  return bitmap;
}

// A view into the string's buffer: the string must outlive every use of the span.
std::span<const uint8_t> AsBytes(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

TEST(Bitmap, RowsArePaddedAndPixelsAreBgr) {
  TBitmap bitmap(5, 2);
  // 5 pixels times 3 bytes is 15, padded to 16. Pixel 4 therefore starts 12 bytes into its row.
  EXPECT_EQ(bitmap.Stride(), 16);
  bitmap.SetPixel(4, 1, RGB(1, 2, 3));
  const uint8_t* p = bitmap.ScanLine(1) + 12;
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[2], 1);
  EXPECT_EQ(bitmap.Pixel(4, 1), RGB(1, 2, 3));
  EXPECT_THROW(bitmap.SetSize(-1, 5), EInvalidGraphic);
  EXPECT_THROW(bitmap.SetSize(65535, 65535), EInvalidGraphic);
}

// 3 pixels take 9 bytes, padded to 12 per row; 2 rows plus the 54-byte headers give 78. Offset 28
// holds the 16-bit bit count and offset 34 the 24 bytes of pixel data.
TEST(Bitmap, SavedFileIsBottomUpWithExactHeaders) {
  TStringStream stream;
  Pattern(3, 2).SaveToStream(stream);
  const std::string& s = stream.DataString();
  ASSERT_EQ(s.size(), 54u + 2 * 12);
  const auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  };
  EXPECT_EQ(s.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), s.size());
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 3u);
  EXPECT_EQ(u32(22), 2u);
  EXPECT_EQ(u32(28) & 0xFFFF, 24u);
  EXPECT_EQ(u32(34), 24u);
  // The first stored row is the bottom one: pixel (0, 1) has green 60.
  EXPECT_EQ(static_cast<uint8_t>(s[54 + 1]), 60);
}

TEST(Bitmap, FileRoundTripKeepsEveryPixel) {
  test::TempDir dir;
  // Row sizes 3, 6, 9, 12 and 21 bytes need 1, 2, 3, 0 and 3 padding bytes, so every padding
  // amount is exercised.
  for (int width : {1, 2, 3, 4, 7}) {
    const TBitmap original = Pattern(width, 3);
    original.SaveToFile(dir.File("p.bmp"));
    TBitmap loaded;
    loaded.LoadFromFile(dir.File("p.bmp"));
    EXPECT_EQ(loaded, original) << "width " << width;
  }
  EXPECT_THROW(TBitmap().SaveToFile(dir.File("empty.bmp")), EInvalidGraphic);
}

TEST(Bitmap, ReadsPaletteAndThirtyTwoBitFilesBothWaysUp) {
  const TBitmap grey = Load(ForeignBmp(8, 5, 3));
  ASSERT_EQ(grey.Width(), 5);
  // Stored row 0 is the bottom row; its pixel 1 has palette index 1.
  EXPECT_EQ(grey.Pixel(1, 2), RGB(80, 80, 80));
  EXPECT_EQ(grey.Pixel(3, 0), RGB(80, 80, 80));  // row 2 stored, index (3 + 2) % 4 = 1

  const TBitmap bottom_up = Load(ForeignBmp(32, 4, 3));
  const TBitmap top_down = Load(ForeignBmp(32, 4, -3));
  // 32-bit rows store blue 10x, green 20r and red 7. Bottom-up, loaded row 2 is stored row 0;
  // top-down, loaded row 0 is stored row 0, and row 2 has green 40 and blue 30.
  EXPECT_EQ(bottom_up.Pixel(2, 2), RGB(7, 0, 20));
  EXPECT_EQ(top_down.Pixel(2, 0), RGB(7, 0, 20));
  EXPECT_EQ(top_down.Pixel(3, 2), RGB(7, 40, 30));
  // The 24-bit file is 2 rows high and bottom-up, so loaded row 0 is stored row 1: green 20, blue
  // 10 * 2.
  EXPECT_EQ(Load(ForeignBmp(24, 3, 2)).Pixel(2, 0), RGB(7, 20, 20));
}

TEST(Bitmap, LoadsFromMemoryAsFromAStream) {
  TBitmap bitmap = Pattern(4, 3);
  // Loads replace the earlier size and pixels, from a 4x3 start through various sizes and both row
  // orders.
  for (const std::string& file :
       {ForeignBmp(8, 5, 3), ForeignBmp(32, 4, -3), ForeignBmp(24, 3, 2), ForeignBmp(24, 4, 3)}) {
    bitmap.LoadFromBytes(AsBytes(file));
    EXPECT_EQ(bitmap, Load(file));
  }
  // Bytes after the pixels are not the picture's.
  bitmap.LoadFromBytes(AsBytes(ForeignBmp(24, 3, 2) + "tail"));
  EXPECT_EQ(bitmap, Load(ForeignBmp(24, 3, 2)));
}

// Each case overwrites one header field of a valid 8-bit 4x4 file (86 bytes, pixels at 70, 16
// bytes of pixel data). Both loaders must throw and keep the bitmap unchanged.
TEST(Bitmap, DamagedHeadersAreRefusedAndLeaveThePictureAlone) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
  };
  const Case cases[] = {
      {"signature", 0, 'X', 1},
      {"file size too small", 2, 60, 4},
      {"offset past the end", 10, 5000, 4},
      {"offset inside the headers", 10, 20, 4},
      {"info header size", 14, 12, 4},
      {"width zero", 18, 0, 4},
      {"width negative", 18, 0xFFFFFFFF, 4},
      {"height zero", 22, 0, 4},
      {"huge height", 22, 0x7FFFFFFF, 4},
      {"planes", 26, 2, 2},
      {"bit count 16", 28, 16, 2},
      {"run-length compression", 30, 1, 4},
      {"image size too small", 34, 10, 4},
      {"palette of 300", 46, 300, 4},
  };
  TBitmap bitmap = Pattern(2, 2);
  const TBitmap before = bitmap;
  for (const Case& c : cases) {
    std::string bytes = ForeignBmp(8, 4, 4);
    Put(bytes, c.at, c.value, c.bytes);
    TStringStream stream(bytes);
    EXPECT_THROW(bitmap.LoadFromStream(stream), EInvalidGraphic) << c.what;
    EXPECT_EQ(bitmap, before) << c.what;
    EXPECT_THROW(bitmap.LoadFromBytes(AsBytes(bytes)), EInvalidGraphic) << c.what;
    EXPECT_EQ(bitmap, before) << c.what;
  }
  const std::string whole = ForeignBmp(24, 4, 4);
  // Cuts: empty, inside the file header, one byte short of both headers, and one byte short of the
  // pixels.
  for (size_t cut : {0ul, 10ul, 53ul, whole.size() - 1}) {
    TStringStream stream(whole.substr(0, cut));
    EXPECT_THROW(bitmap.LoadFromStream(stream), EInvalidGraphic) << "cut at " << cut;
    EXPECT_THROW(bitmap.LoadFromBytes(AsBytes(whole.substr(0, cut))), EInvalidGraphic) << cut;
    EXPECT_EQ(bitmap, before) << "cut at " << cut;
  }
}

// With one side 0 the pixel count says nothing: each side is bounded too, before a row's byte
// count is computed.
TEST(Bitmap, SidesBeyondTheLimitAreRefusedWhateverTheOtherSide) {
  // Pairs with a zero side have a zero pixel count, so only a limit on each side refuses them.
  const int side = TBitmap::kMaxSide;
  const std::pair<int, int> refused[] = {{100'000'000, 0}, {0, 100'000'000}, {side + 1, 1},
                                         {1, side + 1},    {-1, 5},          {5, -1}};
  for (const auto& [width, height] : refused) {
    TBitmap bitmap = Pattern(2, 2);
    EXPECT_THROW(bitmap.SetSize(width, height), EInvalidGraphic) << width << " x " << height;
    // The refused size leaves the earlier 2x2 bitmap in place.
    EXPECT_EQ(bitmap.Width(), 2);
  }
  TBitmap wide(side, 1);
  // The largest allowed side still works; its stride is side * 3 rounded up to a multiple of 4.
  EXPECT_EQ(wide.Stride(), (side * 3 + 3) / 4 * 4);

  // A 32-bit file one row high and 64 M pixels wide: within the pixel count, beyond any side.
  std::string bytes = ForeignBmp(32, 4, 1);
  Put(bytes, 18, 64 * 1024 * 1024, 4);
  TBitmap bitmap;
  EXPECT_THROW(bitmap.LoadFromBytes(AsBytes(bytes)), EInvalidGraphic);
}

}  // namespace
}  // namespace lkp
