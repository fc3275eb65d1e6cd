#include "platform/gif_codec.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"

namespace lkp {
namespace {

int WriteToString(GifFileType* gif, const GifByteType* data, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), count);
  return count;
}

// A 4 x 3 screen holding a 3 x 2 image at (1, 1); pixel (x, y) of the image has index (x + y) % 4.
std::string MakeGif(int transparent_index) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToString, &error);
  const GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 4, 3, 2, 3, map);
  if (transparent_index >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = transparent_index;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
  }
  EGifPutImageDesc(gif, 1, 1, 3, 2, false, nullptr);
  for (int y = 0; y < 2; ++y) {
    GifPixelType line[3];
    for (int x = 0; x < 3; ++x) line[x] = static_cast<GifPixelType>((x + y) % 4);
    EGifPutLine(gif, line, 3);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

TGifPicture Load(const std::string& bytes) {
  TStringStream stream(bytes);
  return LoadGifFromStream(stream);
}

TEST(GifCodec, FirstImageSitsOnItsScreen) {
  const TGifPicture picture = Load(MakeGif(-1));
  EXPECT_FALSE(picture.transparent);
  ASSERT_EQ(picture.bitmap.Width(), 4);
  ASSERT_EQ(picture.bitmap.Height(), 3);
  EXPECT_EQ(picture.bitmap.Pixel(0, 0), RGB(0, 0, 255));  // background: index 3
  EXPECT_EQ(picture.bitmap.Pixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(picture.bitmap.Pixel(2, 1), RGB(0, 255, 0));
  EXPECT_EQ(picture.bitmap.Pixel(3, 2), RGB(0, 0, 255));
}

TEST(GifCodec, TransparencyBecomesAKeyNoOpaquePixelShares) {
  // Entry 2 is transparent but has the same red as the opaque entry 0.
  const TGifPicture picture = Load(MakeGif(2));
  ASSERT_TRUE(picture.transparent);
  EXPECT_NE(picture.transparent_color, RGB(255, 0, 0));
  EXPECT_EQ(picture.bitmap.Pixel(0, 0), picture.transparent_color);  // the uncovered screen
  EXPECT_EQ(picture.bitmap.Pixel(3, 1), picture.transparent_color);  // index 2
  EXPECT_EQ(picture.bitmap.Pixel(1, 1), RGB(255, 0, 0));             // index 0 stays opaque
}

TEST(GifCodec, DamagedFilesRaise) {
  const std::string good = MakeGif(-1);
  for (const std::string& bytes :
       {std::string(), std::string("GIF89a"), std::string("BM1234567890"),
        good.substr(0, good.size() / 2), good.substr(0, 20)}) {
    EXPECT_THROW(Load(bytes), EInvalidGraphic) << bytes.size() << " bytes";
  }
}

// Rows of four colours in turn, 3 wide and 8 high: interlaced, the file holds rows 0, then 4,
// then 2 and 6, then the odd ones.
std::string MakeStripes(bool interlaced) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToString, &error);
  const GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(gif, 3, 8, 2, 0, map);
  EGifPutImageDesc(gif, 0, 0, 3, 8, interlaced, nullptr);
  const std::vector<int> rows = interlaced ? std::vector<int>{0, 4, 2, 6, 1, 3, 5, 7}
                                           : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
  for (const int y : rows) {
    GifPixelType line[3];
    for (GifPixelType& pixel : line) pixel = static_cast<GifPixelType>(y % 4);
    EGifPutLine(gif, line, 3);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

TEST(GifCodec, InterlacedRowsComeToTheirPlaces) {
  const TColor colors[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "in order");
    const TGifPicture picture = Load(MakeStripes(interlaced));
    ASSERT_EQ(picture.bitmap.Height(), 8);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(picture.bitmap.Pixel(1, y), colors[y % 4]) << y;
  }
}

// Only the first image shows, with the transparency of the control block before it; a later
// image is still read, so that its damage is found.
TEST(GifCodec, TheFirstImageShowsAndLaterOnesAreCheckedForDamage) {
  const std::string first = MakeGif(-1);
  const std::string transparent = MakeGif(2);
  // Header and colour table, then the control block and the image of the transparent picture.
  const size_t records = 13 + 3 * 4;
  const std::string second_image = first.substr(records, first.size() - records - 1);
  const std::string with_control = transparent.substr(records, transparent.size() - records - 1);

  const TGifPicture later_control = Load(first.substr(0, first.size() - 1) + with_control + ";");
  EXPECT_FALSE(later_control.transparent) << "a control block after the first image";
  EXPECT_EQ(later_control.bitmap.Pixel(3, 1), RGB(255, 0, 0));

  const std::string two = first.substr(0, first.size() - 1) + second_image + ";";
  EXPECT_EQ(Load(two).bitmap.Pixel(1, 1), RGB(255, 0, 0));
  EXPECT_THROW(Load(two.substr(0, two.size() - 6)), EInvalidGraphic) << "the second image cut";
}

// One white pixel on a `width` x 1 screen, then `more` and the trailer.
std::string OneWhitePixel(int width, const std::string& more = "") {
  std::string gif("GIF89a\x00\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 19);
  gif[6] = static_cast<char>(width & 0xFF);
  gif[7] = static_cast<char>(width >> 8);
  return gif + std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15) + more + ";";
}

// What the limits refuse is refused before it is decoded, even when its data never comes.
TEST(GifCodec, PicturesBeyondTheLimitsAreRefusedBeforeTheirMemoryIsTaken) {
  // An image descriptor of 8000 x 5000 at the screen's corner and its code size, but no data.
  const std::string large_frame("\x2C\0\0\0\0\x40\x1F\x88\x13\0\x02", 11);
  std::string frames;
  for (int i = 0; i < 1000; ++i) frames += OneWhitePixel(1).substr(19, 15);
  std::string comments;
  for (int i = 0; i < 4097; ++i) comments += std::string("\x21\xFE\x01X\x00", 5);
  const struct {
    const char* what;
    std::string gif;
    std::string error;
  } cases[] = {
      {"a screen 8193 wide", OneWhitePixel(8193),
       "GIF picture of 8193 x 1 pixels is larger than allowed"},
      {"1000 frames after the first", OneWhitePixel(1, frames),
       "GIF picture of 1 x 1 pixels in 1001 frames is larger than allowed"},
      {"40,000,000 pixels in a second frame", OneWhitePixel(1, large_frame),
       "GIF picture of 1 x 1 pixels in 2 frames is larger than allowed"},
      {"4097 comments", OneWhitePixel(1, comments),
       "GIF picture holds more than 4096 extension blocks or 1 MB of them"},
  };
  EXPECT_EQ(Load(OneWhitePixel(8192)).bitmap.Width(), 8192) << "the limit itself";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Load(c.gif);
      ADD_FAILURE() << "decoded";
    } catch (const EInvalidGraphic& error) {
      EXPECT_EQ(error.Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace lkp
