#pragma once
// The thumbnail overlay: items in the top-left or bottom-left corner over a lightened band or a
// band of their background colour, an optional frame line around the picture, and up to three
// status lamps (red, yellow, green) from the top-right corner leftwards. Its items are
// TCameraThumbFilterItem (not in the item registry).

#include "platform/color_value.h"
#include "surveillance/vs_imgfilter.h"

namespace lkp {

class TCameraThumbFilter : public TTextIntoImage {
 public:
  static constexpr int32_t kKind = 3;
  static constexpr int kLampStep = 14;  // pixels between lamps, and from the right edge
  using TTextIntoImage::TTextIntoImage;

  int32_t GetKind() const override { return kKind; }

  // Set before Apply, on the thread that applies.
  bool red_lamp = false;
  bool yellow_lamp = false;
  bool green_lamp = false;
  bool frame = false;
  TColor frame_color = 0;

 protected:
  bool DoApply(TBitmap& bitmap) override;
  bool AcceptsItem(const TTextImageItem& item) const override;
};

}  // namespace lkp
