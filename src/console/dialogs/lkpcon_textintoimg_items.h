#pragma once
// What the text-into-image dialog does to the overlay it edits, without its window: the item of
// each corner, the list entry an item shows, and the checks on texts and pictures a user gives
// (a TIFF's loader still tells its problems in boxes).

#include <array>
#include <string>

#include "platform/bitmap.h"
#include "surveillance/vs_imgfilter.h"

namespace lkp {

// Corners in the order of the dialog's lists: top left, bottom left, top right, bottom right.
inline constexpr int kCornerCount = 4;
// Larger corner pictures are refused: each is kept in the settings and drawn into every frame.
inline constexpr int kMaxCornerPictureWidth = 1920;
inline constexpr int kMaxCornerPictureHeight = 1080;
inline constexpr const char* kUnknownPictureFormatText = "Neznámý formát grafického souboru";

using TCornerItems = std::array<TCameraTextImageItem*, kCornerCount>;

// The first item of each position 0..3; a corner without one gets a new hidden text item at the
// end of the list. Other items stay as they are. Valid until the list changes.
TCornerItems PrepareCornerItems(TCameraTextIntoImage& overlay);

// List entries: 0 hidden, 1 + format for a visible item of format 0..4; -1 (no entry) for a
// visible item of another format.
int CornerListIndex(const TCameraTextImageItem& item);
// Index 0 hides the item, 1..5 show it with format index - 1; -1 leaves it as it is.
void ApplyCornerListIndex(TCameraTextImageItem& item, int index);

// The picture of a JPEG, GIF, bitmap or TIFF file, by its extension. Raises the unknown-format
// text for another extension and the loader's error for a damaged file; a TIFF's problems are
// told in message boxes instead, and the rows read before them are the picture (empty when no
// row could be read).
TBitmap LoadCornerPicture(const std::string& file_name);
// Beyond kMaxCornerPictureWidth x kMaxCornerPictureHeight.
bool IsCornerPictureTooLarge(const TBitmap& picture);

// The characters of `text` that overlay streams cannot hold (no Windows-1250 form), each once;
// empty when there are none.
std::string RefusedOverlayCharacters(const std::string& text);

}  // namespace lkp
