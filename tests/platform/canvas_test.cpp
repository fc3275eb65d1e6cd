/*
 * Tests TCanvas drawing into TBitmap: shape and line coverage (right and bottom edges excluded),
 * text in a font colour with an opaque or clear background, and prepared text and keyed pictures
 * that must match their plain counterparts pixel for pixel. It also checks nearest-pixel
 * stretching and transparent copies that are clipped at the edges. Blank and Striped give known
 * backgrounds; CountColor counts matching pixels in a rectangle.
 */
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <string>

namespace lkp {
namespace {

// Colours hold red in the low byte and blue in the high byte, as RGB builds them.
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

TBitmap Blank(int width, int height) {
  TBitmap bitmap(width, height);
  bitmap.Fill(kWhite);
  return bitmap;
}

// The area is half-open: right and bottom are not counted, as in TRect drawing.
int CountColor(const TBitmap& bitmap, const TRect& area, bool (*match)(TColor)) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += match(bitmap.Pixel(x, y)) ? 1 : 0;
  return n;
}

TEST(Canvas, ShapesCoverExactlyTheirPixels) {
  TBitmap bitmap = Blank(10, 8);
  {
    TCanvas canvas(bitmap);
    canvas.SetPen(kBlue);
    canvas.SetBrush(kRed);
    canvas.Rectangle({1, 1, 5, 4});
    canvas.MoveTo(0, 6);
    canvas.LineTo(7, 6);
    canvas.SetBrush(0x00FF00);
    canvas.FillRect({8, 0, 10, 2});
  }
  EXPECT_EQ(bitmap.Pixel(1, 1), kBlue);
  EXPECT_EQ(bitmap.Pixel(4, 3), kBlue);  // right and bottom are excluded: the outline ends at 4, 3
  EXPECT_EQ(bitmap.Pixel(5, 3), kWhite);
  EXPECT_EQ(bitmap.Pixel(2, 2), kRed);
  EXPECT_EQ(bitmap.Pixel(0, 6), kBlue);
  EXPECT_EQ(bitmap.Pixel(6, 6), kBlue);
  EXPECT_EQ(bitmap.Pixel(7, 6), kWhite);  // a line leaves out its end point
  EXPECT_EQ(bitmap.Pixel(9, 1), 0x00FF00u);
  EXPECT_EQ(bitmap.Pixel(9, 2), kWhite);
}

TEST(Canvas, TextUsesFontColourAndBackgroundMode) {
  const std::string text = "Cam 1 12:00";
  TBitmap opaque = Blank(200, 40);
  TBitmap clear = Blank(200, 40);
  TSize extent, bold_extent, big_extent;
  {
    TCanvas canvas(opaque);
    canvas.SetFont({.name = "DejaVu Sans", .size = 10, .color = kRed});
    canvas.SetBrush(kBlue);
    canvas.TextOut(5, 5, text);
    extent = canvas.TextExtent(text);
    canvas.SetFont({.name = "DejaVu Sans", .size = 10, .bold = true});
    bold_extent = canvas.TextExtent(text);
    canvas.SetFont({.name = "DejaVu Sans", .size = 20, .italic = true});
    big_extent = canvas.TextExtent(text);
  }
  {
    TCanvas canvas(clear);
    canvas.SetFont({.name = "DejaVu Sans", .size = 10, .color = kRed});
    canvas.SetBrush(kBlue, TBrushStyle::bsClear);
    canvas.TextOut(5, 5, text);
  }
  EXPECT_GT(extent.cx, 40);
  // The extent's height equals the font height of the same font without a colour, so colour does
  // not affect measuring.
  EXPECT_EQ(extent.cy, GetFontHeight({.name = "DejaVu Sans", .size = 10}));
  EXPECT_GT(bold_extent.cx, extent.cx);
  EXPECT_GT(big_extent.cy, extent.cy * 3 / 2);

  const TRect box{5, 5, 5 + extent.cx, 5 + extent.cy};
  const auto reddish = [](TColor c) { return GetRValue(c) > 200 && GetBValue(c) < 60; };
  const auto blue = [](TColor c) { return c == kBlue; };
  const auto white = [](TColor c) { return c == kWhite; };
  EXPECT_GT(CountColor(opaque, box, reddish), 20);
  // An opaque background fills most of the text box with the brush; a clear one leaves the white
  // underneath.
  EXPECT_GT(CountColor(opaque, box, blue), extent.cx * extent.cy / 2);
  EXPECT_GT(CountColor(clear, box, reddish), 20);
  EXPECT_EQ(CountColor(clear, box, blue), 0);
  EXPECT_GT(CountColor(clear, box, white), extent.cx * extent.cy / 2);
  // Nothing is drawn right of the text's extent: every pixel from one past the box to the edge
  // stays white.
  EXPECT_EQ(CountColor(opaque, {box.right + 1, 0, 200, 40}, white), (200 - box.right - 1) * 40);
}

// shift changes the background per drawing, so a prepared text that reused earlier pixels would
// not match.
TBitmap Striped(int width, int height, int shift) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, RGB(x * 9 + shift, y * 13, x ^ y));
  return bitmap;
}

TEST(Canvas, PreparedTextDrawsAsTextOutEveryTime) {
  struct Case {
    std::string text;
    TFont font;
    TBrushStyle brush;
  };
  // The cases cover a solid and a clear background, bold italic, a non-ASCII letter, control and
  // separator characters, and an empty string.
  const Case cases[] = {
      {" 01.01.24 12:00:00:000 ", {"DejaVu Sans", 8, false, false, 0x000000}, TBrushStyle::bsSolid},
      {" fjord \xc4\x8c ", {"MS Sans Serif", 17, true, true, 0x00FFFF}, TBrushStyle::bsClear},
      {" a\nline\tand\xe2\x80\xa8separator\xe2\x80\xa9 ",
       {"DejaVu Serif", 11, false, false, kBlue},
       TBrushStyle::bsClear},
      {"", {"DejaVu Sans", 10, false, false, kRed}, TBrushStyle::bsSolid},
  };
  for (const Case& c : cases) {
    TPreparedText prepared(c.text, c.font);
    TBitmap scratch(1, 1);
    TCanvas measuring(scratch);
    measuring.SetFont(c.font);
    const TSize extent = measuring.TextExtent(c.text);
    EXPECT_EQ(prepared.Extent().cx, extent.cx) << c.text;
    EXPECT_EQ(prepared.Extent().cy, extent.cy) << c.text;
    // The first drawing and the later ones, at other places and over other pixels.
    for (int drawing = 0; drawing < 3; ++drawing) {
      // Drawing 2 starts at x = -7, left of the bitmap, so clipping is compared too; y goes 2, 3,
      // 4.
      const int x = 3 + 5 * drawing - 10 * (drawing == 2), y = 2 + drawing;
      TBitmap expected = Striped(200, 40, drawing * 50);
      TBitmap drawn = expected;
      {
        TCanvas canvas(expected);
        canvas.SetFont(c.font);
        canvas.SetBrush(kRed, c.brush);
        canvas.TextOut(x, y, c.text);
      }
      {
        // No font is set here: the prepared text must draw with the font it was made with.
        TCanvas canvas(drawn);
        canvas.SetBrush(kRed, c.brush);
        canvas.TextOut(x, y, prepared);
      }
      EXPECT_TRUE(drawn == expected) << c.text << ", drawing " << drawing;
    }
  }
}

// The key colour sits at two corners and fills row 3. Positions cover inside, partly off each edge
// and wholly off the left (-20 + 9 < 0), plus a key above the 24-bit colour range.
TEST(Canvas, KeyedPictureDrawsAsATransparentCopyAtItsSize) {
  TBitmap picture = Striped(9, 5, 0);
  const TColor key = picture.Pixel(2, 1);
  picture.SetPixel(0, 0, key);
  picture.SetPixel(8, 4, key);
  for (int x = 0; x < 9; ++x) picture.SetPixel(x, 3, key);
  const struct {
    TColor key;
    int x;
    int y;
  } cases[] = {{key, 2, 3}, {key, -4, -2}, {key, 10, 6}, {key, -20, 0}, {0x1FFFFFFF, 1, 1}};
  for (const auto& c : cases) {
    const TKeyedPicture keyed(picture, c.key);
    EXPECT_TRUE(keyed.IsOf(picture, c.key));
    TBitmap expected = Striped(14, 9, 77);
    TBitmap drawn = expected;
    TCanvas(expected).DrawTransparent({c.x, c.y, c.x + 9, c.y + 5}, picture, c.key);
    TCanvas(drawn).Draw(c.x, c.y, keyed);
    EXPECT_TRUE(drawn == expected) << c.x << ", " << c.y;
  }
  const TKeyedPicture keyed(picture, key);
  // IsOf fails for another key and, once the picture changes, for the same key too.
  EXPECT_FALSE(keyed.IsOf(picture, 0));
  picture.SetPixel(4, 4, key);
  EXPECT_FALSE(keyed.IsOf(picture, key));
}

TEST(Canvas, StretchAndTransparentCopiesPickNearestPixels) {
  TBitmap source(2, 2);
  source.SetPixel(0, 0, kRed);
  source.SetPixel(1, 0, kBlue);
  source.SetPixel(0, 1, 0x00FF00);
  source.SetPixel(1, 1, kWhite);

  TBitmap stretched = Blank(6, 4);
  TBitmap keyed(4, 4);
  {
    TCanvas canvas(stretched);
    // 2x2 stretched to 4x4: each source pixel covers a 2x2 block; x = 4 lies outside the rectangle
    // and stays white.
    canvas.StretchDraw({0, 0, 4, 4}, source);
  }
  {
    TCanvas canvas(keyed);
    // The 8x4 rectangle from x = -2 scales the 2-pixel source by 4: source x = (x + 2) * 2 / 8, so
    // destination x 2 and 3 take source pixel 1.
    canvas.DrawTransparent({-2, 0, 6, 4}, source, kBlue);  // partly outside: clipped
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(stretched.Pixel(x, y), source.Pixel(x / 2, y / 2));
  EXPECT_EQ(stretched.Pixel(4, 0), kWhite);
  EXPECT_EQ(keyed.Pixel(0, 0), kRed);  // source x = (0 + 2) * 2 / 8 = 0
  EXPECT_EQ(keyed.Pixel(2, 0), 0u);    // blue is the key: the black destination shows
  EXPECT_EQ(keyed.Pixel(3, 3), kWhite);
}

}  // namespace
}  // namespace lkp
