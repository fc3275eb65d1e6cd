/*
 * Draws overlay items onto plain-colour and patterned frames and checks the pixels that result.
 * The camera overlay tests fill a frame with one colour, add items through AddItem and call Apply.
 * They then compare regions against boxes built from TextExtent, so each box comes from the same
 * font the filter draws with. The byte-for-byte test draws the expected frame with
 * DrawItemsWithCanvas on an identical PatternFrame and needs DifferentBytes to be zero across four
 * frames with moving times. The thumbnail tests check shaded bands, background bands, the border
 * line and the lamp squares.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/colors.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_imgfilter_thumb.h"

namespace lkp {
namespace {

// Every frame made by Frame has this size, so right and bottom boxes start at kWidth - cx and
// kHeight - cy of the measured text.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The fill colour of a plain frame, distinct from kRed and kBlue, so pixels changed by drawing can
// be counted by colour alone.
constexpr TColor kFrameColor = RGB(40, 80, 120);
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

// Each call returns a new bitmap equal to the previous one, which lets tests compare a drawn frame
// against an untouched Frame().
TBitmap Frame(TColor color = kFrameColor) {
  TBitmap frame(kWidth, kHeight);
  frame.Fill(color);
  return frame;
}

// Measures the text on a throwaway 1x1 canvas with DrawnFont, the size-limited font the item draws
// with, so the extent matches what Apply lays out without touching the frame under test.
TSize TextExtent(const TTextImageItem& item) {
  TBitmap scratch(1, 1);
  TCanvas canvas(scratch);
  canvas.SetFont(item.DrawnFont());
  return canvas.TextExtent(item.GetText());
}

// Makes an item without owner, visible, with 12-point text at the given corner, and hands it to
// the filter. Tests change the returned item after adding it, which relies on the filter keeping
// that same object.
template <typename T>
T& AddItem(TTextIntoImage& filter, uint8_t position, const std::string& text) {
  auto owned = std::make_unique<T>(nullptr);
  T& item = *owned;
  item.visible = true;
  item.position = position;
  item.text = text;
  item.font.size = 12;
  filter.Add(std::move(owned));
  return item;
}

// Half-open: right and bottom are outside, so a box {0, 0, cx, cy} covers exactly cx by cy pixels.
bool Inside(const TRect& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Pixels outside `rect` that differ from `color`.
int ChangedOutside(const TBitmap& frame, const TRect& rect, TColor color) {
  int changed = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      if (!Inside(rect, x, y) && frame.Pixel(x, y) != color) ++changed;
    }
  }
  return changed;
}

// Counts only within rect, calling Pixel for each of its coordinates, so rect must lie inside the
// frame.
int CountColor(const TBitmap& frame, const TRect& rect, TColor color) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) count += frame.Pixel(x, y) == color;
  }
  return count;
}

// Each corner anchors the text extent at that corner of the frame. At kBottomRight with extent cx
// by cy in a 160x120 frame, the box runs from (160 - cx, 120 - cy) to (160, 120). No pixel inside
// may keep the frame colour, so the red background covers the whole extent, and nothing outside
// may change.
TEST(CameraOverlayDrawing, EachCornerBoxIsTheTextExtentAndNothingOutsideChanges) {
  for (uint8_t position : {kTopLeft, kBottomLeft, kTopRight, kBottomRight}) {
    TCameraTextIntoImage filter(nullptr);
    auto& item = AddItem<TCameraTextImageItem>(filter, position, "Vchod 1");
    item.background = kRed;
    const TSize size = TextExtent(item);
    ASSERT_GT(size.cx, 0);
    const bool left = position == kTopLeft || position == kBottomLeft;
    const bool top = position == kTopLeft || position == kTopRight;
    const TRect box{left ? 0 : kWidth - size.cx, top ? 0 : kHeight - size.cy,
                    left ? size.cx : kWidth, top ? size.cy : kHeight};

    TBitmap frame = Frame();
    EXPECT_TRUE(filter.Apply(frame));
    // The cast to int prints the corner as a number rather than as a uint8_t character.
    EXPECT_EQ(ChangedOutside(frame, box, kFrameColor), 0) << int(position);
    EXPECT_EQ(CountColor(frame, box, kFrameColor), 0) << int(position);
    // The leading blank's column is all background.
    for (int y = box.top; y < box.bottom; ++y) EXPECT_EQ(frame.Pixel(box.left, y), kRed);
  }
}

// A transparent item fills no background: the box holds no red, yet some of its pixels differ from
// the frame colour, and only the glyphs can have changed them.
TEST(CameraOverlayDrawing, TransparentTextHasNoBox) {
  TCameraTextIntoImage filter(nullptr);
  auto& item = AddItem<TCameraTextImageItem>(filter, kBottomRight, "Vchod 1");
  item.background = kRed;
  item.transparent = true;
  const TSize size = TextExtent(item);
  const TRect box{kWidth - size.cx, kHeight - size.cy, kWidth, kHeight};
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(ChangedOutside(frame, box, kFrameColor), 0);
  EXPECT_EQ(CountColor(frame, box, kRed), 0);
  EXPECT_GT(size.cx * size.cy - CountColor(frame, box, kFrameColor), 0);
}

// Both items sit at kTopLeft. The blue "x", added second, covers the origin. The last column of
// the longer first text's extent keeps the first item's red because the second extent is narrower.
TEST(CameraOverlayDrawing, LaterItemsDrawOverEarlierOnes) {
  TCameraTextIntoImage filter(nullptr);
  AddItem<TCameraTextImageItem>(filter, kTopLeft, "long first text").background = kRed;
  AddItem<TCameraTextImageItem>(filter, kTopLeft, "x").background = kBlue;
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(frame.Pixel(0, 0), kBlue);
  EXPECT_EQ(frame.Pixel(TextExtent(*filter.GetItem(0)).cx - 1, 0), kRed);
}

// Four items that each show nothing: a date with time 0 gives empty text, one is invisible, 7 is
// outside the corner positions 0 to 3, and a picture item has an empty bitmap. The frame must
// equal a fresh one.
TEST(CameraOverlayDrawing, ItemsThatShowNothingLeaveTheFrame) {
  TCameraTextIntoImage filter(nullptr);
  auto& no_time = AddItem<TCameraTextImageItem>(filter, kTopLeft, "");
  no_time.format = kFormatDate;
  no_time.time = 0;
  AddItem<TCameraTextImageItem>(filter, kTopRight, "hidden").visible = false;
  AddItem<TCameraTextImageItem>(filter, 7, "nowhere");
  AddItem<TCameraTextImageItem>(filter, kBottomLeft, "").format = kFormatPicture;
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(frame, Frame());
}

// SetFrameTime passes the time to the item, whose date format turns it into padded text. The
// bottom-left pixel then shows the item's default background, and the opposite corner stays
// untouched.
TEST(CameraOverlayDrawing, DateOfATimeIsDrawnInItsCorner) {
  TCameraTextIntoImage filter(nullptr);
  auto& item = AddItem<TCameraTextImageItem>(filter, kBottomLeft, "");
  item.format = kFormatDate;
  filter.SetFrameTime(EncodeDate(2024, 1, 1) + 0.5);
  EXPECT_EQ(item.GetText(), " 01.01.24 ");
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(frame.Pixel(0, kHeight - 1), item.background);
  EXPECT_EQ(frame.Pixel(kWidth - 1, 0), kFrameColor);
}

// The bitmap's bottom-left pixel decides the colour left out. Each picture pixel of that colour
// shows the frame through, the other pixels are copied unchanged, and the picture sits flush in
// the bottom-right corner.
TEST(CameraOverlayDrawing, PictureLeavesOutItsBottomLeftColour) {
  TCameraTextIntoImage filter(nullptr);
  auto& item = AddItem<TCameraTextImageItem>(filter, kBottomRight, "");
  item.format = kFormatPicture;
  const TColor key = RGB(0, 255, 0);
  TBitmap& picture = item.GetBitmap();
  picture.SetSize(4, 3);
  picture.Fill(kBlue);
  picture.SetPixel(0, 2, key);  // bottom-left: the left-out colour
  picture.SetPixel(2, 0, key);
  picture.SetPixel(3, 1, kRed);
  EXPECT_EQ(item.TransparentColor(), key);

  TBitmap frame = Frame();
  filter.Apply(frame);
  // For the 4x3 picture in a 160x120 frame the top-left of the placed picture is (156, 117).
  const int left = kWidth - 4, top = kHeight - 3;
  EXPECT_EQ(ChangedOutside(frame, {left, top, kWidth, kHeight}, kFrameColor), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const TColor source = picture.Pixel(x, y);
      EXPECT_EQ(frame.Pixel(left + x, top + y), source == key ? kFrameColor : source) << x << y;
    }
  }
}

// Apply on an empty bitmap must still report success, though there are no pixels to draw on.
TEST(CameraOverlayDrawing, EmptyFrameIsLeftAlone) {
  TCameraTextIntoImage filter(nullptr);
  AddItem<TCameraTextImageItem>(filter, kTopLeft, "x");
  TBitmap empty;
  EXPECT_TRUE(filter.Apply(empty));
}

// A frame whose every pixel differs from its neighbours, so that blended glyph edges show.
TBitmap PatternFrame(int width, int height, int shift) {
  TBitmap frame(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each channel is masked to 0..255. shift moves red and green, so frames with different
      // shifts differ while the blue channel stays the same.
      frame.SetPixel(x, y, RGB((x * 7 + shift) & 0xFF, (y * 5 + shift * 3) & 0xFF, (x ^ y) & 0xFF));
    }
  }
  return frame;
}

// Each visible item drawn straight on the frame with the canvas, in list order.
void DrawItemsWithCanvas(TCameraTextIntoImage& filter, TBitmap& frame) {
  TCanvas canvas(frame);
  for (int i = 0; i < filter.GetCount(); ++i) {
    // The cast assumes every item of a TCameraTextIntoImage is a TCameraTextImageItem, which Add
    // keeps by refusing other item kinds.
    auto& item = static_cast<TCameraTextImageItem&>(*filter.GetItem(i));
    if (!item.visible) continue;
    TRect rect;
    // A picture is placed by its bitmap size and drawn with its left-out colour. When
    // PlaceInCorner returns false, nothing is drawn for that item.
    if (item.format == kFormatPicture) {
      const TBitmap& picture = item.GetBitmap();
      if (item.PlaceInCorner({picture.Width(), picture.Height()}, frame.Width(), frame.Height(),
                             rect)) {
        canvas.DrawTransparent(rect, picture, item.TransparentColor());
      }
      continue;
    }
    TFont font = item.DrawnFont();
    // ColorToRGB turns system colours such as clWindowText and clWindow, used in one case below,
    // into plain RGB before drawing.
    font.color = ColorToRGB(font.color);
    canvas.SetFont(font);
    // bsClear for transparent items makes TextOut leave the frame under the glyphs instead of
    // filling the extent.
    canvas.SetBrush(ColorToRGB(item.background),
                    item.transparent ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
    const std::string text = item.GetText();
    if (item.PlaceInCorner(canvas.TextExtent(text), frame.Width(), frame.Height(), rect)) {
      canvas.TextOut(rect.left, rect.top, text);
    }
  }
}

// Returns -1 when the buffers differ in size, so a size mismatch can never pass as zero differing
// bytes.
int DifferentBytes(const TBitmap& a, const TBitmap& b) {
  if (a.BitsSize() != b.BitsSize()) return -1;
  int different = 0;
  for (int64_t i = 0; i < a.BitsSize(); ++i) different += a.Bits()[i] != b.Bits()[i];
  return different;
}

// The cases below set these fields by position in declaration order, so each field a case leaves
// out keeps its default here: 8-point plain type, opaque, black on white.
struct OverlayItemSetting {
  uint8_t position;
  uint8_t format;
  std::string text;
  int font_size = 8;
  bool bold = false;
  bool italic = false;
  bool transparent = false;
  TColor font_color = clBlack;
  TColor background = clWhite;
  std::string font_name = "MS Sans Serif";
};

// Apply must write exactly the bytes the reference canvas drawing writes. The seven cases cover
// corners, font styles, text and pictures larger than the frame, items drawn over each other,
// sizes out of range, control and separator characters, and right-to-left text.
TEST(CameraOverlayDrawing, SameBytesAsTheCanvasDrawingEachItemFrameAfterFrame) {
  struct Case {
    std::string name;
    int width;
    int height;
    std::vector<OverlayItemSetting> items;
  };
  const Case cases[] = {
      {"four corners as the console sets them",
       640,
       480,
       {{kTopLeft, kFormatDateTime, ""},
        {kBottomLeft, kFormatText, "Vchod - kamera 1"},
        {kTopRight, kFormatTime, ""},
        {kBottomRight, kFormatDate, ""}}},
      {"transparent, bold, italic and coloured texts",
       320,
       240,
       {{kTopLeft, kFormatDateTime, "", 14, true, false, true, RGB(255, 255, 0)},
        {kBottomLeft, kFormatText, "fjord Wy", 12, false, true, true, RGB(0, 0, 255)},
        {kTopRight, kFormatText2, "Vchod \xc4\x8d. 1", 10, true, true, false, clWindowText,
         clWindow},
        {kBottomRight, kFormatTime, "", 20, false, false, false, RGB(10, 200, 30), RGB(90, 0, 90),
         "DejaVu Serif"}}},
      {"texts wider and taller than the frame",
       50,
       40,
       {{kTopLeft, kFormatText, "a long text at the top", 10},
        {kBottomLeft, kFormatText, "a long transparent text", 16, true, true, true},
        {kTopRight, kFormatDateTime, "", 12, false, true},
        {kBottomRight, kFormatText, "right", 30, false, false, true, RGB(200, 0, 0)}}},
      {"items over each other, a picture among them, sizes out of range",
       200,
       100,
       {{kTopLeft, kFormatText, "under", 0},
        {kTopLeft, kFormatPicture, ""},
        {kTopLeft, kFormatText, "over", 9, false, false, true, RGB(255, 255, 255)},
        {kBottomRight, kFormatText, "x", 5000, false, false, true},
        {kBottomRight, kFormatText, "", -3}}},
      {"pictures larger than the frame",
       20,
       12,
       {{kTopLeft, kFormatPicture, ""},
        {kBottomLeft, kFormatPicture, ""},
        {kTopRight, kFormatPicture, ""},
        {kBottomRight, kFormatPicture, ""}}},
      {"line breaks and tabs in a text",
       300,
       120,
       {{kTopLeft, kFormatText, "two\nlines", 12, false, false, true},
        {kBottomLeft, kFormatText, "tab\there\r", 12},
        {kTopRight, kFormatText, "line\xe2\x80\xa8separator", 12, false, false, true},
        {kBottomRight, kFormatText, "para\xe2\x80\xa9graph", 12}}},
      {"right-to-left texts",
       300,
       120,
       {{kTopLeft, kFormatText, "\xd7\xa9\xd7\xa2\xd7\xa8 1", 12},
        {kBottomRight, kFormatText, "Cam \xd7\xa9\xd7\xa2\xd7\xa8 2", 14, false, false, true},
        {kBottomLeft, kFormatText, "\xd8\xa8\xd8\xa7\xd8\xa8 3", 12, true}}},
  };
  // Every item gets a copy of this 30x20 pattern, but only picture-format items draw it. Pixel (0,
  // 19) is its bottom-left, so RGB(1, 2, 3) becomes the left-out colour, and (5, 5) shares it.
  TBitmap picture = PatternFrame(30, 20, 9);
  picture.SetPixel(0, 19, RGB(1, 2, 3));
  picture.SetPixel(5, 5, RGB(1, 2, 3));
  for (const Case& c : cases) {
    TCameraTextIntoImage filter(nullptr);
    for (const OverlayItemSetting& setting : c.items) {
      auto& item = AddItem<TCameraTextImageItem>(filter, setting.position, setting.text);
      item.format = setting.format;
      item.font = {setting.font_name, setting.font_size, setting.bold, setting.italic,
                   setting.font_color};
      item.transparent = setting.transparent;
      item.background = setting.background;
      // Set after the other fields, so text items carry a bitmap too, and it must not change how
      // their text is drawn.
      item.GetBitmap() = picture;
    }
    // The time moves on and comes back, and the frames underneath change.
    const TDateTime start = EncodeDate(2024, 1, 1) + EncodeTime(23, 59, 58, 990);
    // Frame 2 repeats frame 1's time and frame 3 returns to the first, so each frame's output must
    // depend only on the current time and pixels, not on earlier frames.
    const TDateTime times[] = {start, start + 1.234 / 86400, start + 1.234 / 86400, start};
    for (int frame_index = 0; frame_index < 4; ++frame_index) {
      filter.SetFrameTime(times[frame_index]);
      // Each item's bottom-left pixel changes here, and with it the left-out colour. The reference
      // drawing reads TransparentColor afresh, so Apply must as well.
      if (frame_index == 2) {
        // A picture changed in place, its left-out colour with it.
        for (int i = 0; i < filter.GetCount(); ++i) {
          TBitmap& changed = static_cast<TCameraTextImageItem*>(filter.GetItem(i))->GetBitmap();
          changed.SetPixel(0, changed.Height() - 1, RGB(9, 9, 9));
          changed.SetPixel(7, 3, RGB(9, 9, 9));
        }
      }
      // Both frames use the same shift, so they start identical and any differing byte comes from
      // drawing.
      TBitmap expected = PatternFrame(c.width, c.height, frame_index * 11);
      DrawItemsWithCanvas(filter, expected);
      TBitmap drawn = PatternFrame(c.width, c.height, frame_index * 11);
      filter.Apply(drawn);
      ASSERT_EQ(DifferentBytes(drawn, expected), 0) << c.name << ", frame " << frame_index;
    }
  }
}

// --- Thumbnail overlay ---

TEST(ThumbOverlayDrawing, ShadeLightensTheItemRowsAcrossTheWidth) {
  struct Case {
    int gray;
    int32_t shade;
    int expected;
  };
  // v / 3 * s / 4 rounded half to even, at most 63, plus 192.
  const Case cases[] = {
      {52, 50, 198},    // 6.5 -> 6
      {60, 50, 200},    // 7.5 -> 8
      {52, 200, 205},   // strength held at 1: 13
      {255, 100, 255},  // 63.75 -> 64, held at 63
  };
  // A gray frame with one shaded top-left item. Row 0 and the last text row are lightened across
  // the full width, the row below the band is untouched, and the red background is never drawn
  // inside the band.
  for (const Case& c : cases) {
    TCameraThumbFilter filter(nullptr);
    auto& item = AddItem<TCameraThumbFilterItem>(filter, kTopLeft, "x");
    item.shade = c.shade;
    item.background = kRed;
    // The band is as tall as the item's text extent.
    const int rows = TextExtent(item).cy;
    TBitmap frame = Frame(RGB(c.gray, c.gray, c.gray));
    filter.Apply(frame);
    EXPECT_EQ(frame.Pixel(kWidth - 1, 0), RGB(c.expected, c.expected, c.expected)) << c.gray;
    EXPECT_EQ(frame.Pixel(kWidth - 1, rows - 1), RGB(c.expected, c.expected, c.expected));
    EXPECT_EQ(frame.Pixel(kWidth - 1, rows), RGB(c.gray, c.gray, c.gray));
    EXPECT_EQ(CountColor(frame, {0, 0, kWidth, rows}, kRed), 0);
  }
}

// Without shade the item fills a full-width bottom band of text height with its background. Once
// transparent is set, that band and all red disappear.
TEST(ThumbOverlayDrawing, UnshadedItemFillsABandInItsBackground) {
  TCameraThumbFilter filter(nullptr);
  auto& item = AddItem<TCameraThumbFilterItem>(filter, kBottomLeft, "x");
  item.background = kRed;
  const int rows = TextExtent(item).cy;
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(ChangedOutside(frame, {0, kHeight - rows, kWidth, kHeight}, kFrameColor), 0);
  EXPECT_EQ(frame.Pixel(kWidth - 1, kHeight - rows), kRed);
  EXPECT_EQ(frame.Pixel(kWidth - 1, kHeight - 1), kRed);

  item.transparent = true;
  TBitmap transparent = Frame();
  filter.Apply(transparent);
  EXPECT_EQ(transparent.Pixel(kWidth - 1, kHeight - 1), kFrameColor);
  EXPECT_EQ(CountColor(transparent, {0, 0, kWidth, kHeight}, kRed), 0);
}

// Thumbnail items are placed only in the left corners, so the right-corner items leave the frame
// equal to a fresh one.
TEST(ThumbOverlayDrawing, RightCornersAreNotPlaced) {
  TCameraThumbFilter filter(nullptr);
  AddItem<TCameraThumbFilterItem>(filter, kTopRight, "x");
  AddItem<TCameraThumbFilterItem>(filter, kBottomRight, "x");
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(frame, Frame());
}

// The border is a one-pixel line of frame_color on all four edges. The pixel at (1, 1), just
// inside it, keeps the frame colour.
TEST(ThumbOverlayDrawing, FrameLineAndLamps) {
  TCameraThumbFilter filter(nullptr);
  filter.frame = true;
  filter.frame_color = kBlue;
  filter.red_lamp = true;
  filter.green_lamp = true;
  TBitmap frame = Frame();
  filter.Apply(frame);

  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(frame.Pixel(x, 0), kBlue);
    EXPECT_EQ(frame.Pixel(x, kHeight - 1), kBlue);
  }
  for (int y = 0; y < kHeight; ++y) {
    EXPECT_EQ(frame.Pixel(0, y), kBlue);
    EXPECT_EQ(frame.Pixel(kWidth - 1, y), kBlue);
  }
  EXPECT_EQ(frame.Pixel(1, 1), kFrameColor);

  const TColor grey = 0x808080;
  // Red in the first slot from the right, green in the next (yellow is off).
  for (const auto& [x, color] :
       {std::pair{kWidth - 14, TColor{0x0000FF}}, std::pair{kWidth - 28, TColor{0x008000}}}) {
    // Each lamp is a 7x7 square at rows 4 to 10 with a grey one-pixel outline of 49 - 25 = 24
    // pixels around a 5x5 fill. The slots step 14 pixels from the right: x = 146 and 132 in a
    // 160-wide frame.
    EXPECT_EQ(CountColor(frame, {x, 4, x + 7, 11}, grey), 7 * 7 - 5 * 5);
    EXPECT_EQ(CountColor(frame, {x + 1, 5, x + 6, 10}, color), 5 * 5);
    EXPECT_EQ(frame.Pixel(x - 1, 4), kFrameColor);
    EXPECT_EQ(frame.Pixel(x + 7, 4), kFrameColor);
    EXPECT_EQ(frame.Pixel(x, 11), kFrameColor);
  }
  // The third slot, at x = 118, has no grey outline at all.
  EXPECT_EQ(CountColor(frame, {kWidth - 42, 4, kWidth - 35, 11}, grey), 0);
}

}  // namespace
}  // namespace lkp
