#pragma once
// Reading GIF pictures: the first image, placed on its logical screen.

#include <string>

#include "platform/bitmap.h"

namespace lkp {

class TStream;

struct TGifPicture {
  TBitmap bitmap;
  // Transparent pixels carry `transparent_color`, a colour no opaque pixel of the picture has.
  bool transparent = false;
  TColor transparent_color = 0;
};

// Reads from the stream's position to its end; raises EInvalidGraphic for a damaged file, and for
// a picture beyond the picture limits (platform/picture_limits.h) before its memory is taken: the
// first image on its screen larger than a picture may be, more frames than a picture may have or
// more pixels in them together, or more than 4096 extension blocks or 1 MB of them. Only the
// first image is kept; every later one is decoded to find damage, then dropped.
TGifPicture LoadGifFromStream(TStream& stream);

}  // namespace lkp
