/*
 * Draws the thumbnail overlay under the filter lock. Each visible item at position 0 or 1 is drawn
 * as text in its corner, over a band that is either lightened or filled with the item's background
 * and runs to the right edge of the frame. After the items come an optional outline and the lit
 * lamps. Only TCameraThumbFilterItem items are accepted, and DoApply casts every item to that
 * class.
 */
#include "surveillance/vs_imgfilter_thumb.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/colors.h"

namespace lkp {
namespace {

constexpr TColor kLampFrameColor = 0x808080;

// Lightens rows [top, bottom) across the whole width into a pale grey of their brightness.
void ShadeRows(TBitmap& bitmap, int top, int bottom, int32_t shade) {
  // Example: shade 50 and pixel (90,120,150): sum 360, average 120, times 0.5 is 60, divided by 4
  // is 15, so each channel becomes 207. Shade 100 or more uses full strength, and results always
  // lie in 192..255.
  const double strength = std::min(shade / 100.0, 1.0);
  for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y) {
    uint8_t* pixel = bitmap.ScanLine(y);
    // The pointer steps 3 bytes per pixel across each scan line.
    for (int x = 0; x < bitmap.Width(); ++x, pixel += 3) {
      const int sum = pixel[0] + pixel[1] + pixel[2];
      const double light = std::nearbyint(sum / 3.0 * strength / 4.0);
      const auto value = static_cast<uint8_t>(std::min(light, 63.0) + 192);
      pixel[0] = pixel[1] = pixel[2] = value;
    }
  }
}

}  // namespace

// Add refuses any other item class with EInvalidCast.
bool TCameraThumbFilter::AcceptsItem(const TTextImageItem& item) const {
  return dynamic_cast<const TCameraThumbFilterItem*>(&item) != nullptr;
}

// The lock is held for the whole frame, so the items cannot change while they are drawn. An empty
// bitmap counts as handled.
bool TCameraThumbFilter::DoApply(TBitmap& bitmap) {
  std::lock_guard guard(FilterLock());
  if (bitmap.Empty()) return true;
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  TCanvas canvas(bitmap);
  for (auto& entry : Items()) {
    // An item of another class in the list raises EInvalidCast here and ends the drawing.
    const TCameraThumbFilterItem& item = ItemAs<TCameraThumbFilterItem>(*entry);
    if (!item.visible) continue;
    const std::string text = item.GetText();
    TFont font = item.DrawnFont();
    font.color = ColorToRGB(font.color);
    canvas.SetFont(font);
    const TColor background = ColorToRGB(item.background);
    const bool shaded = item.shade > 0;
    // A clear brush keeps TextOut from painting a box; for shaded items the band comes from
    // ShadeRows instead.
    canvas.SetBrush(background,
                    item.transparent || shaded ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
    TRect rect;
    // Positions 2 and 3, and anything higher, are skipped, so thumbnail text only ever appears on
    // the left.
    if (item.position > kBottomLeft ||
        !item.PlaceInCorner(canvas.TextExtent(text), width, height, rect)) {
      continue;
    }
    if (!item.transparent) {
      if (shaded) {
        ShadeRows(bitmap, rect.top, rect.bottom, item.shade);
      } else {
        // The band runs from the item's left edge to the full width of the frame, not only under
        // the text.
        canvas.FillRect({rect.left, rect.top, width, rect.bottom});
      }
    }
    canvas.TextOut(rect.left, rect.top, text);
  }
  // The outline is drawn after the items, so it lies over their bands; it runs through the corner
  // pixels (0,0) and (width-1,height-1).
  if (frame) {
    canvas.SetPen(ColorToRGB(frame_color));
    canvas.MoveTo(0, 0);
    canvas.LineTo(0, height - 1);
    canvas.LineTo(width - 1, height - 1);
    canvas.LineTo(width - 1, 0);
    canvas.LineTo(0, 0);
  }
  // Lit lamps are packed from the right, and unlit ones take no slot. With width 320 and only
  // yellow and green lit, yellow sits at 306 and green at 292. Each lamp is a grey 7x7 square at y
  // 4..10 with a 5x5 colour inside.
  int x = width - kLampStep;
  for (const auto& [lit, color] :
       {std::pair{red_lamp, TColor{0x0000FF}}, std::pair{yellow_lamp, TColor{0x00FFFF}},
        std::pair{green_lamp, TColor{0x008000}}}) {
    if (!lit) continue;
    canvas.SetBrush(kLampFrameColor);
    canvas.FillRect({x, 4, x + 7, 11});
    canvas.SetBrush(color);
    canvas.FillRect({x + 1, 5, x + 6, 10});
    x -= kLampStep;
  }
  return true;
}

}  // namespace lkp
