#pragma once
// Pixel work between capture devices and bitmaps: device frames (YUY2, UYVY, YVYU, RGB24, RGB32,
// MJPEG) become bottom-up 24-bit device-independent bitmaps with their 40-byte header, and such
// a bitmap becomes a TBitmap. A frame or sample shorter than its rows is refused, never read past.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap.h"
#include "platform/capture_backend.h"
#include "platform/jpeg_codec.h"

namespace lkp {

#pragma pack(push, 1)
struct TBitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows bottom-up
  uint16_t planes = 1;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t size_image = 0;
  int32_t x_pels_per_meter = 0;
  int32_t y_pels_per_meter = 0;
  uint32_t colors_used = 0;
  uint32_t colors_important = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);

// Bytes per row of a device-independent bitmap: padded to 4 bytes.
int DibStride(int width, int bit_count);

// Keeps its JPEG decoder between frames; one thread at a time.
class TFrameToDibConverter {
 public:
  // `bits` is resized to the picture. Raises EConvertError for a short frame or a subtype it
  // cannot convert, EJPEG for a damaged MJPEG frame.
  void Convert(const TCaptureFrame& frame, TBitmapInfoHeader& header, std::vector<uint8_t>& bits);

 private:
  TJpegDecoder decoder_;
};

// Copies a bottom-up 24-bit DIB into `bitmap` (resized). Raises EConvertError for another bit
// count, a non-positive size or a sample shorter than its rows.
void DibToBitmap(const TBitmapInfoHeader& header, std::span<const uint8_t> bits, TBitmap& bitmap);

// Raises what DibToBitmap raises for a DIB it cannot draw.
void CheckDib(const TBitmapInfoHeader& header, std::span<const uint8_t> bits);

// Writes the BMP file that DibToBitmap followed by TBitmap::SaveToStream would write, byte for
// byte (row padding as zeros), without the two copies. Raises as DibToBitmap does.
void SaveDibToStream(const TBitmapInfoHeader& header, std::span<const uint8_t> bits,
                     TStream& stream);

}  // namespace lkp
