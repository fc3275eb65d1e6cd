#pragma once
// The TIFF loader of the windows: it tells the user about problems in message boxes.

#include <string>

#include "base/tiff_bmp.h"

namespace lkp {

// Replaces `bitmap` with the picture in `file_name`, like TTIFFBitMap::LoadFromFile, and reports
// a short read, missing rows and a file that cannot be opened in message boxes. The rows read
// before a failure stay in the picture.
void LoadTIFFFileWithMessages(TTIFFBitMap& bitmap, const std::string& file_name);

}  // namespace lkp
