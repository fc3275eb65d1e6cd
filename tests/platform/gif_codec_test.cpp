#include "platform/gif_codec.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lkp
