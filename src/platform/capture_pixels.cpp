/*
 * Converts captured frames into bottom-up 24-bit DIBs (B, G, R, rows padded to four bytes), and
 * DIBs into bitmaps or BMP streams. Convert checks size, stride and length before it writes, then
 * places frame row y at DIB row height - 1 - y. MJPEG frames go to the decoder, which writes into
 * the DIB memory directly. CheckDib guards both readers of a DIB.
 */
#include "platform/capture_pixels.h"

#include <cstring>
#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/yuv_rows.h"

namespace lkp {

namespace {

// Bytes of one packed row as the device lays it out.
int64_t PackedRowBytes(TCaptureSubtype subtype, int width) {
  // Packed YUV holds two pixels in four bytes and an odd width rounds up: width 5 takes 3 * 4 = 12
  // bytes. Subtypes without a case here cannot be converted and raise.
  switch (subtype) {
    case TCaptureSubtype::kYUY2:
    case TCaptureSubtype::kYVYU:
    case TCaptureSubtype::kUYVY:
      return (static_cast<int64_t>(width) + 1) / 2 * 4;
    case TCaptureSubtype::kRGB24:
      return static_cast<int64_t>(width) * 3;
    case TCaptureSubtype::kRGB32:
    case TCaptureSubtype::kARGB32:
      return static_cast<int64_t>(width) * 4;
    default:
      throw EConvertError("Cannot convert capture subtype " +
                          std::to_string(static_cast<int>(subtype)));
  }
}

// Each packed subtype's own byte order for ConvertYuvRow; YUY2 takes {0, 1, 2, 3}.
TYuvLayout LayoutOf(TCaptureSubtype subtype) {
  switch (subtype) {
    case TCaptureSubtype::kUYVY:
      return {1, 0, 3, 2};
    case TCaptureSubtype::kYVYU:
      return {0, 3, 2, 1};
    default:
      return {0, 1, 2, 3};
  }
}

// Copies B, G, R and drops each pixel's fourth byte.
void ConvertBgrxRow(const uint8_t* source, int width, uint8_t* dest) {
  for (int x = 0; x < width; ++x, source += 4, dest += 3) {
    dest[0] = source[0];
    dest[1] = source[1];
    dest[2] = source[2];
  }
}

void PrepareDib(int width, int height, TBitmapInfoHeader& header, std::vector<uint8_t>& bits) {
  const int stride = DibStride(width, 24);
  // Reset in full, so no field of an earlier frame's header remains.
  header = TBitmapInfoHeader{};
  header.width = width;
  header.height = height;
  header.bit_count = 24;
  // Width 5 gives a stride of 16, so a height of 2 takes 32 bytes.
  header.size_image = static_cast<uint32_t>(static_cast<int64_t>(stride) * height);
  bits.resize(header.size_image);
}

void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0 || !TBitmap::SizeAllowed(width, height)) {
    throw EConvertError("Invalid frame size " + std::to_string(width) + "x" +
                        std::to_string(height));
  }
}

}  // namespace

int DibStride(int width, int bit_count) {
  // Bits per row rounded up to 32 in 64-bit arithmetic: width 5 at 24 bits gives (120 + 31) / 32 *
  // 4 = 16 bytes.
  return static_cast<int>((static_cast<int64_t>(width) * bit_count + 31) / 32 * 4);
}

void TFrameToDibConverter::Convert(const TCaptureFrame& frame, TBitmapInfoHeader& header,
                                   std::vector<uint8_t>& bits) {
  if (frame.subtype == TCaptureSubtype::kMJPG) {
    // The size comes from the JPEG data itself, not from the frame's width and height.
    const TJpegSize size = decoder_.ReadSize(frame.data);
    PrepareDib(size.width, size.height, header, bits);
    decoder_.DecodeInto(frame.data, size, bits.data(), DibStride(size.width, 24), true);
    return;
  }
  CheckSize(frame.width, frame.height);
  const int64_t row_bytes = PackedRowBytes(frame.subtype, frame.width);
  // A stride of 0 or less means rows packed with no gap.
  const int64_t source_stride = frame.stride > 0 ? frame.stride : row_bytes;
  if (source_stride < row_bytes) throw EConvertError("Frame stride is shorter than a row");
  // 64-bit, as source_stride is: a stride of 1280 over 720 rows needs 921600 bytes.
  const int64_t needed = source_stride * frame.height;
  if (static_cast<int64_t>(frame.data.size()) < needed) {
    throw EConvertError("Frame of " + std::to_string(frame.data.size()) +
                        " bytes is shorter than " + std::to_string(needed));
  }
  PrepareDib(frame.width, frame.height, header, bits);
  const int dest_stride = DibStride(frame.width, 24);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* source = frame.data.data() + y * source_stride;
    // The DIB is bottom-up, so the first frame row is written last in memory.
    uint8_t* dest = bits.data() + static_cast<size_t>(frame.height - 1 - y) * dest_stride;
    switch (frame.subtype) {
      case TCaptureSubtype::kRGB24:
        std::memcpy(dest, source, static_cast<size_t>(row_bytes));
        break;
      case TCaptureSubtype::kRGB32:
      case TCaptureSubtype::kARGB32:
        ConvertBgrxRow(source, frame.width, dest);
        break;
      default:
        ConvertYuvRow(source, frame.width, LayoutOf(frame.subtype), dest);
        break;
    }
  }
}

void CheckDib(const TBitmapInfoHeader& header, std::span<const uint8_t> bits) {
  // Only 24-bit DIBs are accepted, as the converter makes them.
  if (header.bit_count != 24) {
    throw EConvertError("Cannot draw a sample of " + std::to_string(header.bit_count) + " bits");
  }
  CheckSize(header.width, header.height);
  const int64_t needed = static_cast<int64_t>(DibStride(header.width, 24)) * header.height;
  if (static_cast<int64_t>(bits.size()) < needed) {
    throw EConvertError("Sample of " + std::to_string(bits.size()) + " bytes is shorter than " +
                        std::to_string(needed));
  }
}

void DibToBitmap(const TBitmapInfoHeader& header, std::span<const uint8_t> bits, TBitmap& bitmap) {
  CheckDib(header, bits);
  const int stride = DibStride(header.width, 24);
  // Each row copies width * 3 bytes and leaves the DIB's row padding behind.
  bitmap.SetSize(header.width, header.height);
  const size_t row_bytes = static_cast<size_t>(header.width) * 3;
  for (int y = 0; y < header.height; ++y) {
    std::memcpy(bitmap.ScanLine(y),
                bits.data() + static_cast<size_t>(header.height - 1 - y) * stride, row_bytes);
  }
}

void SaveDibToStream(const TBitmapInfoHeader& header, std::span<const uint8_t> bits,
                     TStream& stream) {
  CheckDib(header, bits);
  WriteBitmapFileHeaders(stream, header.width, header.height);
  const size_t stride = static_cast<size_t>(DibStride(header.width, 24));
  const size_t row_bytes = static_cast<size_t>(header.width) * 3;
  // With width * 3 a multiple of four, rows have no padding: width 4 gives 12 bytes for both, and
  // the whole block is written at once.
  if (row_bytes == stride) {
    stream.WriteBuffer(bits.data(), static_cast<int64_t>(stride * header.height));
    return;
  }
  // A sample's padding may hold an earlier frame's bytes; the file's is zeros.
  static constexpr uint8_t kPadding[3] = {};
  for (int y = 0; y < header.height; ++y) {
    stream.WriteBuffer(bits.data() + y * stride, static_cast<int64_t>(row_bytes));
    // The padding is stride minus row bytes, at most 3: width 5 has 15-byte rows in 16-byte
    // strides, one zero byte each.
    stream.WriteBuffer(kPadding, static_cast<int64_t>(stride - row_bytes));
  }
}

}  // namespace lkp
