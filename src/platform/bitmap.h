#pragma once
// The system's one picture type: 24-bit BGR pixels with rows top-down in memory, each row padded
// to 4 bytes (the layout of a device-independent bitmap, turned upside down).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/color_value.h"

namespace lkp {

class TStream;

class TBitmap {
 public:
  // Pictures larger than this are refused rather than allocated (a damaged header must not
  // exhaust memory).
  static constexpr int64_t kMaxPixels = 64 * 1024 * 1024;
  // A side is bounded too: with the other side 0 the product says nothing, and a row's byte count
  // must stay an int.
  static constexpr int kMaxSide = 65535;
  static constexpr bool SizeAllowed(int width, int height) {
    return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<int64_t>(width) * height <= kMaxPixels;
  }

  TBitmap() = default;
  TBitmap(int width, int height) { SetSize(width, height); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Keeps the pixels when the size does not change (decoders reuse the memory frame by frame);
  // otherwise the picture becomes black. Raises EInvalidGraphic for a size SizeAllowed refuses.
  void SetSize(int width, int height);

  uint8_t* Bits() { return pixels_.data(); }
  const uint8_t* Bits() const { return pixels_.data(); }
  int64_t BitsSize() const { return static_cast<int64_t>(pixels_.size()); }
  uint8_t* ScanLine(int y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* ScanLine(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }

  TColor Pixel(int x, int y) const {
    const uint8_t* p = ScanLine(y) + x * 3;
    return RGB(p[2], p[1], p[0]);
  }
  void SetPixel(int x, int y, TColor color) {
    uint8_t* p = ScanLine(y) + x * 3;
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
  }
  void Fill(TColor color);

  // BMP files: written as 24-bit with a 40-byte info header; read from 8-bit (palette), 24-bit
  // and 32-bit files, top-down or bottom-up. A header that does not agree with the data raises
  // EInvalidGraphic and leaves the bitmap as it was.
  void LoadFromStream(TStream& stream);
  // The same from a whole file image in memory, reusing the pixel memory when the size stays.
  void LoadFromBytes(std::span<const uint8_t> file);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& file_name);
  // Replaces the file only once the whole bitmap is written (WriteFileReplacing).
  void SaveToFile(const std::string& file_name) const;

  bool operator==(const TBitmap& other) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<uint8_t> pixels_;
};

// The 54 bytes that open a bottom-up 24-bit BMP file of that size, as SaveToStream writes them.
void WriteBitmapFileHeaders(TStream& stream, int width, int height);

// The file header and the fields of the info header every BMP has.
constexpr int kBmpHeadersSize = 54;

// Where the rows of a 24-bit BMP file lie. Such rows are a TBitmap's rows of that size as they
// stand, padding included: a loader may read them straight into their scan lines.
struct TBmpRows {
  int width = 0;
  int height = 0;
  bool top_down = false;
  int64_t offset = 0;  // of the file's first row
  int64_t end = 0;     // of its last row

  // The scan line that holds the file's row `file_row`.
  int ScanLineOf(int file_row) const { return top_down ? file_row : height - 1 - file_row; }
};

// The rows of a BMP file of `file_size` bytes from its first kBmpHeadersSize bytes (fewer only
// when the file is that short); nothing when the loader converts them (8- and 32-bit files).
// Raises EInvalidGraphic as LoadFromBytes would for headers it refuses.
std::optional<TBmpRows> FindBmpRows(std::span<const uint8_t> headers, int64_t file_size);

}  // namespace lkp
