#include <gtest/gtest.h>

#include <string>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_imgfilter_thumb.h"

namespace lkp {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr TColor kFrameColor = RGB(40, 80, 120);
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

TBitmap Frame(TColor color = kFrameColor) {
  TBitmap frame(kWidth, kHeight);
  frame.Fill(color);
  return frame;
}

TSize TextExtent(const TTextImageItem& item) {
  TBitmap scratch(1, 1);
  TCanvas canvas(scratch);
  canvas.SetFont(item.DrawnFont());
  return canvas.TextExtent(item.GetText());
}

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

int CountColor(const TBitmap& frame, const TRect& rect, TColor color) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) count += frame.Pixel(x, y) == color;
  }
  return count;
}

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
    EXPECT_EQ(ChangedOutside(frame, box, kFrameColor), 0) << int(position);
    EXPECT_EQ(CountColor(frame, box, kFrameColor), 0) << int(position);
    // The leading blank's column is all background.
    for (int y = box.top; y < box.bottom; ++y) EXPECT_EQ(frame.Pixel(box.left, y), kRed);
  }
}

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

TEST(CameraOverlayDrawing, LaterItemsDrawOverEarlierOnes) {
  TCameraTextIntoImage filter(nullptr);
  AddItem<TCameraTextImageItem>(filter, kTopLeft, "long first text").background = kRed;
  AddItem<TCameraTextImageItem>(filter, kTopLeft, "x").background = kBlue;
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(frame.Pixel(0, 0), kBlue);
  EXPECT_EQ(frame.Pixel(TextExtent(*filter.GetItem(0)).cx - 1, 0), kRed);
}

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
  const int left = kWidth - 4, top = kHeight - 3;
  EXPECT_EQ(ChangedOutside(frame, {left, top, kWidth, kHeight}, kFrameColor), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const TColor source = picture.Pixel(x, y);
      EXPECT_EQ(frame.Pixel(left + x, top + y), source == key ? kFrameColor : source) << x << y;
    }
  }
}

TEST(CameraOverlayDrawing, EmptyFrameIsLeftAlone) {
  TCameraTextIntoImage filter(nullptr);
  AddItem<TCameraTextImageItem>(filter, kTopLeft, "x");
  TBitmap empty;
  EXPECT_TRUE(filter.Apply(empty));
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
  for (const Case& c : cases) {
    TCameraThumbFilter filter(nullptr);
    auto& item = AddItem<TCameraThumbFilterItem>(filter, kTopLeft, "x");
    item.shade = c.shade;
    item.background = kRed;
    const int rows = TextExtent(item).cy;
    TBitmap frame = Frame(RGB(c.gray, c.gray, c.gray));
    filter.Apply(frame);
    EXPECT_EQ(frame.Pixel(kWidth - 1, 0), RGB(c.expected, c.expected, c.expected)) << c.gray;
    EXPECT_EQ(frame.Pixel(kWidth - 1, rows - 1), RGB(c.expected, c.expected, c.expected));
    EXPECT_EQ(frame.Pixel(kWidth - 1, rows), RGB(c.gray, c.gray, c.gray));
    EXPECT_EQ(CountColor(frame, {0, 0, kWidth, rows}, kRed), 0);
  }
}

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

TEST(ThumbOverlayDrawing, RightCornersAreNotPlaced) {
  TCameraThumbFilter filter(nullptr);
  AddItem<TCameraThumbFilterItem>(filter, kTopRight, "x");
  AddItem<TCameraThumbFilterItem>(filter, kBottomRight, "x");
  TBitmap frame = Frame();
  filter.Apply(frame);
  EXPECT_EQ(frame, Frame());
}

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
    EXPECT_EQ(CountColor(frame, {x, 4, x + 7, 11}, grey), 7 * 7 - 5 * 5);
    EXPECT_EQ(CountColor(frame, {x + 1, 5, x + 6, 10}, color), 5 * 5);
    EXPECT_EQ(frame.Pixel(x - 1, 4), kFrameColor);
    EXPECT_EQ(frame.Pixel(x + 7, 4), kFrameColor);
    EXPECT_EQ(frame.Pixel(x, 11), kFrameColor);
  }
  EXPECT_EQ(CountColor(frame, {kWidth - 42, 4, kWidth - 35, 11}, grey), 0);
}

}  // namespace
}  // namespace lkp
