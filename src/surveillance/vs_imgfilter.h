#pragma once
// Overlays drawn into camera pictures: a filter holds a list of items (surveillance/
// vs_imgfilter_items.h) and draws them into a frame with Apply. Filters and their items are
// stored as streams: a count, then each item's kind and record; the kinds come from the registry
// (surveillance/vs_imgfilter_registry.h).
//
// Use: create (or CreateFromStream), CreateDefaultItems when nothing is stored, then per frame
// SetFrameTime and Apply. Every filter has its own lock, held while it touches its items.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "surveillance/vs_imgfilter_items.h"

namespace lkp {

class TBitmap;
class TStream;

class TCommonImgFilter {
 public:
  // `owner`: the camera the filter belongs to, or nullptr.
  explicit TCommonImgFilter(void* owner) : owner_(owner) {}
  virtual ~TCommonImgFilter() = default;
  TCommonImgFilter(const TCommonImgFilter&) = delete;
  TCommonImgFilter& operator=(const TCommonImgFilter&) = delete;

  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);
  virtual void SetOwner(void* owner);
  // Copies the owner and, from a filter with items, the items.
  virtual void Assign(TCommonImgFilter& source);
  virtual int32_t GetKind() const = 0;

  // Draws into `bitmap`; true when the frame was handled.
  bool Apply(TBitmap& bitmap) { return DoApply(bitmap); }

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }
  void* Owner() const { return owner_; }

 protected:
  virtual bool DoApply(TBitmap& bitmap);
  TCriticalSection& FilterLock() { return lock_; }

 private:
  TCriticalSection lock_;
  void* owner_;
};

class TTextIntoImage : public TCommonImgFilter {
 public:
  static constexpr int32_t kKind = 1;
  using TCommonImgFilter::TCommonImgFilter;

  static std::unique_ptr<TTextIntoImage> CreateFromStream(TStream& stream, void* owner);

  // Appends the stored items, all or none: a failure (EStreamError "Stream I/O error", "Text image
  // item class not found", EInvalidCast "Invalid class typecast" for an item the filter cannot
  // draw) leaves the list as it was.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void SetOwner(void* owner) override;
  // All or nothing, like loading; a filter may assign itself.
  void Assign(TCommonImgFilter& source) override;
  int32_t GetKind() const override { return kKind; }

  int GetCount();
  // Raises EListError for an index out of range. Valid until the list changes.
  TTextImageItem* GetItem(int index);
  // Raises EInvalidCast "Invalid class typecast" for an item the filter cannot draw.
  void Add(std::unique_ptr<TTextImageItem> item);
  void Clear();

 protected:
  virtual bool AcceptsItem(const TTextImageItem&) const { return true; }
  std::vector<std::unique_ptr<TTextImageItem>>& Items() { return items_; }

 private:
  void CheckAccepted(const TTextImageItem& item) const;

  std::vector<std::unique_ptr<TTextImageItem>> items_;
};

inline constexpr const char* kInvalidCastMessage = "Invalid class typecast";

// The item as the filter's own class; another class raises EInvalidCast "Invalid class typecast".
template <typename T>
T& ItemAs(TTextImageItem& item) {
  if (auto* typed = dynamic_cast<T*>(&item)) return *typed;
  throw EInvalidCast(kInvalidCastMessage);
}

// The per-camera overlay; its items are TCameraTextImageItem.
class TCameraTextIntoImage : public TTextIntoImage {
 public:
  static constexpr int32_t kKind = 2;
  using TTextIntoImage::TTextIntoImage;

  static std::unique_ptr<TCameraTextIntoImage> CreateFromStream(TStream& stream, void* owner);
  int32_t GetKind() const override { return kKind; }

  // Four hidden text items, one in each corner 0..3, in place of every item there was.
  void CreateDefaultItems();
  void SetFrameTime(TDateTime time);

 protected:
  // Each visible item in list order, later ones over earlier ones: its text (with a background
  // box unless transparent) or its picture without the picture's bottom-left colour.
  bool DoApply(TBitmap& bitmap) override;
  bool AcceptsItem(const TTextImageItem& item) const override;

 private:
  // What each item drew last, by item index: shaping a text and sorting out a picture's left-out
  // pixels cost more than drawing them, and most items stay the same from frame to frame.
  struct TDrawnItem {
    std::optional<TPreparedText> text;
    std::optional<TKeyedPicture> picture;
  };
  TPreparedText& PreparedText(TDrawnItem& drawn, const std::string& text, const TFont& font);
  const TKeyedPicture& KeyedPicture(TDrawnItem& drawn, const TCameraTextImageItem& item);

  std::vector<TDrawnItem> drawn_items_;
};

}  // namespace lkp
