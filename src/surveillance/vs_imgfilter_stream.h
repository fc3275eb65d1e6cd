#pragma once
// The field encodings of overlay streams: 16-bit Booleans, Windows-1250 texts, frame times as
// whole days plus fraction digits, and an optional picture as a BMP file. Every short read or
// write raises EStreamError "Stream I/O error".

#include <cstdint>
#include <string>

#include "platform/date_time.h"

namespace lkp {

class TBitmap;
class TStream;

// Written 0 or 0xFFFF; any non-zero value reads as true.
void WriteFilterBool(TStream& stream, bool value);
bool ReadFilterBool(TStream& stream);

// UTF-8 in memory, Windows-1250 in the stream; a stored length below 1 reads as empty.
void WriteFilterText(TStream& stream, const std::string& text);
std::string ReadFilterText(TStream& stream);

// The whole days (truncated toward zero) as int32, then the digits after the point of the
// fraction's shortest round-trip text, as a text (empty for a whole day). Reading takes only
// digits and no locale: anything else raises EConvertError.
void WriteFrameTime(TStream& stream, TDateTime time);
TDateTime ReadFrameTime(TStream& stream);

// The empty flag, then the BMP file only when not empty. A picture the stream holds only part of
// raises EStreamError like any other short field.
void WriteItemPicture(TStream& stream, const TBitmap& picture);
void ReadItemPicture(TStream& stream, TBitmap& picture);

}  // namespace lkp
