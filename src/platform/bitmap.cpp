#include "platform/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

[[noreturn]] void Invalid(const std::string& reason) {
  throw EInvalidGraphic("Bitmap image is not valid: " + reason);
}

int RowBytes(int width, int bit_count) {
  return ((width * bit_count + 31) / 32) * 4;
}

}  // namespace

void WriteBitmapFileHeaders(TStream& stream, int width, int height) {
  const uint32_t pixel_bytes = static_cast<uint32_t>(RowBytes(width, 24)) * height;
  uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {'B', 'M'};
  StoreLittleEndian<uint32_t>(header + 2, kFileHeaderSize + kInfoHeaderSize + pixel_bytes);
  StoreLittleEndian<uint32_t>(header + 10, kFileHeaderSize + kInfoHeaderSize);
  uint8_t* info = header + kFileHeaderSize;
  StoreLittleEndian<uint32_t>(info, kInfoHeaderSize);
  StoreLittleEndian<uint32_t>(info + 4, width);
  StoreLittleEndian<uint32_t>(info + 8, height);
  StoreLittleEndian<uint16_t>(info + 12, 1);
  StoreLittleEndian<uint16_t>(info + 14, 24);
  StoreLittleEndian<uint32_t>(info + 16, kBiRgb);
  StoreLittleEndian<uint32_t>(info + 20, pixel_bytes);
  stream.WriteBuffer(header, sizeof header);
}

void TBitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > kMaxPixels)
    throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                          " is not supported");
  if (width == width_ && height == height_) return;
  const int stride = RowBytes(width, 24);
  pixels_.assign(static_cast<size_t>(stride) * height, 0);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

void TBitmap::Fill(TColor color) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, color);
}

void TBitmap::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t available = stream.Size() - start;
  if (available < kFileHeaderSize + kInfoHeaderSize) Invalid("the file is too short");

  uint8_t header[kFileHeaderSize + kInfoHeaderSize];
  stream.ReadBuffer(header, sizeof header);
  const uint8_t* info = header + kFileHeaderSize;
  if (header[0] != 'B' || header[1] != 'M') Invalid("no \"BM\" signature");
  const uint32_t file_size = LoadLittleEndian<uint32_t>(header + 2);
  const uint32_t bits_offset = LoadLittleEndian<uint32_t>(header + 10);
  const uint32_t info_size = LoadLittleEndian<uint32_t>(info);
  const auto width = static_cast<int32_t>(LoadLittleEndian<uint32_t>(info + 4));
  const auto signed_height = static_cast<int32_t>(LoadLittleEndian<uint32_t>(info + 8));
  const uint16_t planes = LoadLittleEndian<uint16_t>(info + 12);
  const uint16_t bit_count = LoadLittleEndian<uint16_t>(info + 14);
  const uint32_t compression = LoadLittleEndian<uint32_t>(info + 16);
  const uint32_t image_size = LoadLittleEndian<uint32_t>(info + 20);
  const uint32_t colors_used = LoadLittleEndian<uint32_t>(info + 32);

  // The 40-byte header and its later, longer forms (which 32-bit files often carry).
  if (info_size < kInfoHeaderSize || info_size > 124) Invalid("unknown info header size");
  if (planes != 1) Invalid("plane count is not 1");
  if (bit_count != 8 && bit_count != 24 && bit_count != 32) Invalid("unsupported bit count");
  if (width <= 0 || signed_height == 0 || signed_height == INT32_MIN) Invalid("bad size");
  const int height = signed_height < 0 ? -signed_height : signed_height;
  if (static_cast<int64_t>(width) * height > kMaxPixels) Invalid("picture too large");

  const int64_t headers_end = kFileHeaderSize + static_cast<int64_t>(info_size);
  uint32_t palette_count = 0;
  if (bit_count == 8) {
    palette_count = colors_used == 0 ? 256 : colors_used;
    if (palette_count > 256) Invalid("palette larger than 256 colours");
  }
  if (compression != kBiRgb && !(bit_count == 32 && compression == kBiBitfields))
    Invalid("compressed bitmaps are not supported");
  // Colour masks sit right after the 40-byte fields, inside the longer headers or after the short
  // one.
  constexpr int64_t kMasksOffset = kFileHeaderSize + kInfoHeaderSize;
  const int64_t masks_end =
      compression == kBiBitfields ? std::max<int64_t>(headers_end, kMasksOffset + 12) : headers_end;
  const int64_t palette_end = masks_end + 4 * static_cast<int64_t>(palette_count);
  const int row_bytes = RowBytes(width, bit_count);
  const int64_t pixel_bytes = static_cast<int64_t>(row_bytes) * height;
  if (bits_offset < palette_end) Invalid("pixel data overlaps the headers");
  if (bits_offset + pixel_bytes > available) Invalid("the file is cut short");
  if (file_size != 0 && file_size < bits_offset + pixel_bytes) Invalid("file size field too small");
  if (image_size != 0 && image_size < pixel_bytes) Invalid("image size field too small");

  std::vector<uint8_t> rest(static_cast<size_t>(bits_offset + pixel_bytes - sizeof header));
  stream.ReadBuffer(rest.data(), static_cast<int64_t>(rest.size()));
  const auto at = [&](int64_t file_offset) { return rest.data() + file_offset - sizeof header; };

  if (compression == kBiBitfields) {
    const uint8_t* masks = at(kMasksOffset);
    if (LoadLittleEndian<uint32_t>(masks) != 0xFF0000 ||
        LoadLittleEndian<uint32_t>(masks + 4) != 0xFF00 ||
        LoadLittleEndian<uint32_t>(masks + 8) != 0xFF)
      Invalid("unsupported colour masks");
  }
  // Indices beyond a short palette show black.
  std::array<uint8_t, 256 * 4> palette{};
  if (palette_count > 0) std::memcpy(palette.data(), at(masks_end), 4 * palette_count);

  TBitmap result(width, height);
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = at(bits_offset) + static_cast<int64_t>(row) * row_bytes;
    uint8_t* dst = result.ScanLine(signed_height < 0 ? row : height - 1 - row);
    if (bit_count == 24) {
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
      continue;
    }
    for (int x = 0; x < width; ++x, dst += 3) {
      const uint8_t* bgr = bit_count == 8 ? &palette[src[x] * 4] : src + 4 * x;
      dst[0] = bgr[0];
      dst[1] = bgr[1];
      dst[2] = bgr[2];
    }
  }
  *this = std::move(result);
}

void TBitmap::SaveToStream(TStream& stream) const {
  if (Empty()) throw EInvalidGraphic("Cannot save an empty bitmap");
  WriteBitmapFileHeaders(stream, width_, height_);
  for (int y = height_ - 1; y >= 0; --y) stream.WriteBuffer(ScanLine(y), stride_);
}

void TBitmap::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead);
  LoadFromStream(file);
}

void TBitmap::SaveToFile(const std::string& file_name) const {
  TFileStream file(file_name, fmCreate);
  SaveToStream(file);
}

}  // namespace lkp
