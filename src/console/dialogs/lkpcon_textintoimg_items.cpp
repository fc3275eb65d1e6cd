/*
 * Does the dialog's work on the overlay without widgets: it finds or adds one item per corner,
 * maps items to and from the entries of the corner lists, loads corner pictures and checks their
 * size, and finds the characters that have no Windows-1250 form.
 */
#include "console/dialogs/lkpcon_textintoimg_items.h"

#include <memory>

#include "base/imgtools.h"
#include "base/tiff_bmp_messages.h"
#include "platform/exceptions.h"
#include "platform/windows1250.h"

namespace lkp {

TCornerItems PrepareCornerItems(TCameraTextIntoImage& overlay) {
  TCornerItems corners{};
  for (int i = 0; i < overlay.GetCount(); ++i) {
    auto& item = ItemAs<TCameraTextImageItem>(*overlay.GetItem(i));
    // An item whose position is 4 or more is skipped, and of several items with the same position
    // only the first one is kept.
    if (item.position < kCornerCount && !corners[item.position]) corners[item.position] = &item;
  }
  for (int corner = 0; corner < kCornerCount; ++corner) {
    if (corners[corner]) continue;
    auto item = std::make_unique<TCameraTextImageItem>(overlay.Owner());
    item->position = static_cast<uint8_t>(corner);
    item->visible = false;
    item->format = kFormatText;
    // The pointer is taken before the move, because the overlay takes the item over.
    corners[corner] = item.get();
    overlay.Add(std::move(item));
  }
  return corners;
}

int CornerListIndex(const TCameraTextImageItem& item) {
  if (!item.visible) return 0;
  // Example: a visible item of format 0 gives entry 1, of format 2 gives entry 3, and of format 7
  // gives -1.
  return item.format <= kFormatPicture ? item.format + 1 : -1;
}

void ApplyCornerListIndex(TCameraTextImageItem& item, int index) {
  if (index < 0) return;
  item.visible = index > 0;
  // Example: index 3 shows the item with format 2; index 0 hides it and keeps its format.
  if (index > 0) item.format = static_cast<uint8_t>(index - 1);
}

TBitmap LoadCornerPicture(const std::string& file_name) {
  const TPictureType type = PictureTypeFromExt(file_name);
  if (type == ptUnknown) throw EInvalidGraphic(kUnknownPictureFormatText);
  if (type == ptTIFF) {
    TTIFFBitMap tiff;
    LoadTIFFFileWithMessages(tiff, file_name);
    return tiff;
  }
  TPicture picture;
  picture.LoadFromFile(file_name);
  return picture.Bitmap();
}

bool IsCornerPictureTooLarge(const TBitmap& picture) {
  return picture.Width() > kMaxCornerPictureWidth || picture.Height() > kMaxCornerPictureHeight;
}

std::string RefusedOverlayCharacters(const std::string& text) {
  std::string bytes;
  std::string refused;
  // Only the refused characters are used; the converted bytes are dropped.
  TryUtf8ToWindows1250(text, bytes, &refused);
  return refused;
}

}  // namespace lkp
