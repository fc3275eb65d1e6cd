#pragma once
// The items of an overlay: each draws one text (date, time, fixed text) or one small picture into
// a corner of a frame, with its own font and background. Items know their stream record and their
// text; the filters (surveillance/vs_imgfilter.h) place and draw them.
//
// Fonts keep the stored family name ("MS Sans Serif"); drawing finds the nearest installed family.
// Colours are 0x00BBGGRR or system colours, resolved when drawn.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/date_time.h"

namespace lkp {

class TStream;

// Item formats of camera and thumbnail items.
enum TImageItemFormat : uint8_t {
  kFormatDateTime = 0,  // "dd.mm.yy hh:nn:ss:zzz"
  kFormatDate = 1,      // "dd.mm.yy"
  kFormatTime = 2,      // "hh:nn:ss"
  kFormatText = 3,
  kFormatPicture = 4,  // no text: the camera item draws its picture
  kFormatText2 = 5,
};

// Corners: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
enum TImageItemPosition : uint8_t {
  kTopLeft = 0,
  kBottomLeft = 1,
  kTopRight = 2,
  kBottomRight = 3,
};

class TTextImageItem {
 public:
  // Font sizes are drawn within these points; the stored size is kept as it is.
  static constexpr int kMinDrawnFontSize = 1;
  static constexpr int kMaxDrawnFontSize = 1000;

  explicit TTextImageItem(void* owner);
  virtual ~TTextImageItem() = default;
  TTextImageItem(const TTextImageItem&) = default;
  TTextImageItem& operator=(const TTextImageItem&) = default;

  // Reads the record behind its kind. Meant for new items: a failure leaves this item partly read
  // (the filters discard it).
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  virtual std::string GetText() const { return {}; }
  virtual int32_t GetKind() const = 0;
  // A new item of the same class with the same fields and another owner.
  virtual std::unique_ptr<TTextImageItem> Clone(void* owner) const = 0;

  // The font as the canvas draws it: the size held within the drawn limits.
  TFont DrawnFont() const;

  TFont font;          // stored name, size in points, style and colour
  int32_t spare1 = 0;  // stored and loaded only
  int32_t spare2 = 0;
  bool visible = false;
  bool transparent = false;  // text without a background box
  TColor background = 0xFFFFFF;

  void* Owner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }

 private:
  void* owner_;
};

class TStaticTextImageItem : public TTextImageItem {
 public:
  static constexpr int32_t kKind = 1;
  using TTextImageItem::TTextImageItem;

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  // " " + text + " ".
  std::string GetText() const override;
  int32_t GetKind() const override { return kKind; }
  std::unique_ptr<TTextImageItem> Clone(void* owner) const override;

  std::string text;
};

// The fields camera and thumbnail items share, and their text by format.
class TCornerTextImageItem : public TStaticTextImageItem {
 public:
  explicit TCornerTextImageItem(void* owner);

  // By format (TImageItemFormat): the time texts are empty while the time is not above 0; texts
  // carry a blank on each side; formats 4 and unknown ones give no text.
  std::string GetText() const override;
  // The item's box of `size` in its corner of a frame; false for a position outside 0..3.
  bool PlaceInCorner(TSize size, int frame_width, int frame_height, TRect& rect) const;

  uint8_t position = kTopLeft;
  uint8_t format = kFormatText;
  TDateTime time = 0;  // the time printed; the current time when made

 protected:
  // The fields behind the static part, without a picture.
  void LoadCornerFields(TStream& stream);
  void SaveCornerFields(TStream& stream) const;
};

class TCameraTextImageItem : public TCornerTextImageItem {
 public:
  static constexpr int32_t kKind = 2;
  using TCornerTextImageItem::TCornerTextImageItem;

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  int32_t GetKind() const override { return kKind; }
  std::unique_ptr<TTextImageItem> Clone(void* owner) const override;

  // The picture of format 4; the caller loads a picture into it.
  TBitmap& GetBitmap() { return picture_; }
  const TBitmap& GetBitmap() const { return picture_; }
  // The colour the picture leaves out when drawn: its bottom-left pixel; white when empty.
  TColor TransparentColor() const;

 private:
  TBitmap picture_;
};

class TCameraThumbFilterItem : public TCornerTextImageItem {
 public:
  static constexpr int32_t kKind = 3;
  using TCornerTextImageItem::TCornerTextImageItem;

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  int32_t GetKind() const override { return kKind; }
  std::unique_ptr<TTextImageItem> Clone(void* owner) const override;

  int32_t shade = 0;  // percent; not stored
};

}  // namespace lkp
