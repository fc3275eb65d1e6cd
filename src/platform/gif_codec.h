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

// Reads from the stream's position to its end; raises EInvalidGraphic for a damaged file.
TGifPicture LoadGifFromStream(TStream& stream);
TGifPicture LoadGifFromFile(const std::string& file_name);

}  // namespace lkp
