#pragma once
// Reading baseline TIFF pictures (little-endian; 1, 4 and 8-bit grey or palette, 24-bit RGB and
// 32-bit RGBA; uncompressed or LZW with or without the horizontal predictor) into a bitmap.

#include <string>

#include "platform/bitmap.h"

namespace lkp {

class TStream;

// The texts an interactive loader shows for the outcome.
inline constexpr const char* kTIFFShortReadText = "File not quite readed";
inline constexpr const char* kTIFFShortReadCaption = "Error!";
inline constexpr const char* kTIFFReadFailedText = "Picture reading failed!";
inline constexpr const char* kTIFFReadFailedCaption = "Error";

struct TTIFFReadResult {
  // Fewer bytes arrived than the file's size; reading went on with what came.
  bool short_read = false;
  // Empty when every row was read; otherwise why not. The rows read before stay in the picture.
  std::string failure;
  bool Ok() const { return !short_read && failure.empty(); }
};

class TTIFFBitMap : public TBitmap {
 public:
  // Replace the content with the picture. A file that cannot be opened leaves the bitmap empty;
  // a refused or damaged directory leaves it empty; missing rows leave a picture of the right
  // size with the rows that could be read.
  TTIFFReadResult LoadFromFile(const std::string& file_name);
  TTIFFReadResult LoadFromStream(TStream& stream);
};

}  // namespace lkp
