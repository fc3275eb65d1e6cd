/*
 * Image filters that draw into a camera's bitmap. The base filter keeps its owner under its own
 * lock and streams one int. The text filter keeps a list of text items under FilterLock, streamed
 * as a count and then each item's kind and data, and every item must pass AcceptsItem before it is
 * kept. The camera text filter accepts only camera text items, draws the visible ones into corners
 * of each picture, and caches prepared text and keyed pictures by index so unchanged items are not
 * rebuilt every frame.
 */
#include "surveillance/vs_imgfilter.h"

#include <mutex>
#include <optional>

#include "base/stream_helpers.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/colors.h"
#include "platform/streams.h"
#include "surveillance/vs_imgfilter_registry.h"

namespace lkp {

void TCommonImgFilter::LoadFromStream(TStream& stream) {
  // The int read here is not checked; SaveToStream always writes 1.
  ReadStreamInt(stream);
}

void TCommonImgFilter::SaveToStream(TStream& stream) {
  WriteStreamInt(stream, 1);
}

void TCommonImgFilter::SetOwner(void* owner) {
  std::lock_guard guard(lock_);
  owner_ = owner;
}

void TCommonImgFilter::Assign(TCommonImgFilter& source) {
  SetOwner(source.Owner());
}

bool TCommonImgFilter::DoApply(TBitmap&) {
  return true;
}

std::unique_ptr<TTextIntoImage> TTextIntoImage::CreateFromStream(TStream& stream, void* owner) {
  auto filter = std::make_unique<TTextIntoImage>(owner);
  filter->LoadFromStream(stream);
  return filter;
}

void TTextIntoImage::LoadFromStream(TStream& stream) {
  // Items are built unlocked into a local list and appended only when all of them have loaded, so
  // a bad kind or a refused item leaves the list as it was; existing items are kept, not replaced.
  std::vector<std::unique_ptr<TTextImageItem>> loaded;
  const int32_t count = ReadStreamInt(stream);
  for (int32_t i = 0; i < count; ++i) {
    const TTextItemClass item_class = FindTextItemClass(ReadStreamInt(stream));
    auto item = item_class.create(Owner());
    item->LoadFromStream(stream);
    CheckAccepted(*item);
    loaded.push_back(std::move(item));
  }
  std::lock_guard guard(FilterLock());
  for (auto& item : loaded) items_.push_back(std::move(item));
}

void TTextIntoImage::SaveToStream(TStream& stream) {
  std::lock_guard guard(FilterLock());
  WriteStreamInt(stream, static_cast<int32_t>(items_.size()));
  for (const auto& item : items_) {
    WriteStreamInt(stream, item->GetKind());
    item->SaveToStream(stream);
  }
}

void TTextIntoImage::SetOwner(void* owner) {
  std::lock_guard guard(FilterLock());
  TCommonImgFilter::SetOwner(owner);
  for (auto& item : items_) item->SetOwner(owner);
}

void TTextIntoImage::Assign(TCommonImgFilter& source) {
  auto* text_source = dynamic_cast<TTextIntoImage*>(&source);
  if (!text_source) {
    TCommonImgFilter::Assign(source);
    return;
  }
  // One lock at a time: holding both would take them in the opposite order when another thread
  // assigns the other way round.
  std::vector<std::unique_ptr<TTextImageItem>> copies;
  void* owner;
  {
    std::lock_guard source_guard(text_source->FilterLock());
    owner = source.Owner();
    for (const auto& item : text_source->items_) {
      // The source may hold items this filter refuses; checking before anything changes leaves
      // this filter untouched when EInvalidCast is raised.
      CheckAccepted(*item);
      copies.push_back(item->Clone(owner));
    }
  }
  std::lock_guard guard(FilterLock());
  TCommonImgFilter::SetOwner(owner);
  // After the swap, the old items sit in `copies` and are destroyed after the guard, once the lock
  // has been released.
  items_.swap(copies);
}

int TTextIntoImage::GetCount() {
  std::lock_guard guard(FilterLock());
  return static_cast<int>(items_.size());
}

TTextImageItem* TTextIntoImage::GetItem(int index) {
  std::lock_guard guard(FilterLock());
  if (index < 0 || index >= static_cast<int>(items_.size())) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  // The pointer is returned after the lock is left and stays owned by the filter, so it is valid
  // only until Clear or Assign replaces the list.
  return items_[index].get();
}

void TTextIntoImage::Add(std::unique_ptr<TTextImageItem> item) {
  CheckAccepted(*item);
  std::lock_guard guard(FilterLock());
  // An added item takes the filter's owner, whatever owner it was made with.
  item->SetOwner(Owner());
  items_.push_back(std::move(item));
}

void TTextIntoImage::Clear() {
  std::lock_guard guard(FilterLock());
  items_.clear();
}

void TTextIntoImage::CheckAccepted(const TTextImageItem& item) const {
  if (!AcceptsItem(item)) throw EInvalidCast(kInvalidCastMessage);
}

std::unique_ptr<TCameraTextIntoImage> TCameraTextIntoImage::CreateFromStream(TStream& stream,
                                                                             void* owner) {
  auto filter = std::make_unique<TCameraTextIntoImage>(owner);
  filter->LoadFromStream(stream);
  return filter;
}

bool TCameraTextIntoImage::AcceptsItem(const TTextImageItem& item) const {
  return dynamic_cast<const TCameraTextImageItem*>(&item) != nullptr;
}

void TCameraTextIntoImage::CreateDefaultItems() {
  std::lock_guard guard(FilterLock());
  // Any existing items are replaced by four, one per corner, in this order.
  Items().clear();
  for (uint8_t position : {kTopLeft, kBottomLeft, kTopRight, kBottomRight}) {
    auto item = std::make_unique<TCameraTextImageItem>(Owner());
    item->position = position;
    Items().push_back(std::move(item));
  }
}

void TCameraTextIntoImage::SetFrameTime(TDateTime time) {
  std::lock_guard guard(FilterLock());
  for (auto& item : Items()) ItemAs<TCameraTextImageItem>(*item).time = time;
}

bool TCameraTextIntoImage::DoApply(TBitmap& bitmap) {
  std::lock_guard guard(FilterLock());
  // An empty bitmap draws nothing but still counts as applied.
  if (bitmap.Empty()) return true;
  // Made only for an item that is drawn: every picture passes here, mostly with nothing to draw,
  // and a painter's set-up between two pictures costs about 0.1 ms.
  std::optional<TCanvas> canvas;
  // The caches are kept by item index, so after the list changes an entry may hold another item's
  // text or picture; PreparedText and KeyedPicture rebuild it when it no longer matches.
  drawn_items_.resize(Items().size());
  for (size_t index = 0; index < Items().size(); ++index) {
    const TCameraTextImageItem& item = ItemAs<TCameraTextImageItem>(*Items()[index]);
    if (!item.visible) continue;
    TDrawnItem& drawn = drawn_items_[index];
    const bool picture = item.format == kFormatPicture;
    TPreparedText* text = nullptr;
    TSize size;
    if (picture) {
      size = {item.GetBitmap().Width(), item.GetBitmap().Height()};
    } else {
      TFont font = item.DrawnFont();
      font.color = ColorToRGB(font.color);
      text = &PreparedText(drawn, item.GetText(), font);
      size = text->Extent();
    }
    TRect rect;
    // An item that PlaceInCorner cannot place is skipped before any canvas is made for it.
    if (!item.PlaceInCorner(size, bitmap.Width(), bitmap.Height(), rect)) continue;
    if (!canvas) canvas.emplace(bitmap);
    if (picture) {
      canvas->Draw(rect.left, rect.top, KeyedPicture(drawn, item));
    } else {
      // A transparent item draws its text with a clear brush, leaving the picture behind it
      // visible; otherwise the text is drawn on a solid brush of its background colour.
      canvas->SetBrush(ColorToRGB(item.background),
                       item.transparent ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
      canvas->TextOut(rect.left, rect.top, *text);
    }
  }
  return true;
}

TPreparedText& TCameraTextIntoImage::PreparedText(TDrawnItem& drawn, const std::string& text,
                                                  const TFont& font) {
  // The prepared text is rebuilt when missing, or when the text or the font (colour included) has
  // changed since the last picture.
  if (!drawn.text || drawn.text->Text() != text || drawn.text->Font() != font) {
    drawn.text.emplace(text, font);
  }
  return *drawn.text;
}

const TKeyedPicture& TCameraTextIntoImage::KeyedPicture(TDrawnItem& drawn,
                                                        const TCameraTextImageItem& item) {
  const TColor key = item.TransparentColor();
  // The keyed picture is rebuilt when missing, or when the item's bitmap or transparent colour
  // differs from the cached one.
  if (!drawn.picture || !drawn.picture->IsOf(item.GetBitmap(), key)) {
    drawn.picture.emplace(item.GetBitmap(), key);
  }
  return *drawn.picture;
}

}  // namespace lkp
