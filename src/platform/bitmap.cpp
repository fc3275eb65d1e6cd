/*
 * Reads and writes BMP files for TBitmap. Loading first checks the 54 header bytes in ReadLayout,
 * which yields a TBmpLayout giving where the masks, the palette and the rows lie, with every
 * offset checked against the bytes available. Only then does Decode turn the rows into top-down
 * 24-bit scan lines. It calls SetSize after its own checks, so a refused file leaves the bitmap as
 * it was. Saving always writes a bottom-up 24-bit file. FindBmpRows gives 24-bit layouts to
 * callers that read the rows straight into scan lines.
 */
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

// Declared noreturn so callers can use it in a branch without a return after it.
[[noreturn]] void Invalid(const std::string& reason) {
  throw EInvalidGraphic("Bitmap image is not valid: " + reason);
}

int RowBytes(int width, int bit_count) {
  // Rounds each row up to whole 4-byte words: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
  // bytes, and at 8 bits gives 8 bytes.
  return ((width * bit_count + 31) / 32) * 4;
}

}  // namespace

void WriteBitmapFileHeaders(TStream& stream, int width, int height) {
  const uint32_t pixel_bytes = static_cast<uint32_t>(RowBytes(width, 24)) * height;
  // The bytes not set below stay zero: the reserved fields, the resolution and the colours-used
  // count.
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
  // The size of the pixel data, the same count the file size above includes.
  StoreLittleEndian<uint32_t>(info + 20, pixel_bytes);
  stream.WriteBuffer(header, sizeof header);
}

void TBitmap::SetSize(int width, int height) {
  if (!SizeAllowed(width, height))
    throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                          " is not supported");
  // An unchanged size keeps the pixel memory and its contents.
  if (width == width_ && height == height_) return;
  const int stride = RowBytes(width, 24);
  // A fresh block: a smaller picture must not keep a larger one's memory.
  pixels_ = std::vector<uint8_t>(static_cast<size_t>(stride) * height, 0);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

void TBitmap::Fill(TColor color) {
  // Goes through SetPixel, so the row padding bytes are never touched.
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, color);
}

namespace {

constexpr int kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// Ties the local sum to the public constant that callers use to size their header buffers.
static_assert(kHeadersSize == kBmpHeadersSize);

// Where the parts of a BMP file lie, from its headers.
struct TBmpLayout {
  int width = 0;
  int height = 0;
  bool top_down = false;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  int64_t masks_end = 0;
  uint32_t palette_count = 0;
  uint32_t bits_offset = 0;
  int row_bytes = 0;
  int64_t end = 0;  // of the pixel data
};

// Raises for headers we cannot load or that do not agree with the `available` bytes.
TBmpLayout ReadLayout(const uint8_t* header, int64_t available) {
  if (available < kHeadersSize) Invalid("the file is too short");
  const uint8_t* info = header + kFileHeaderSize;
  if (header[0] != 'B' || header[1] != 'M') Invalid("no \"BM\" signature");
  const uint32_t file_size = LoadLittleEndian<uint32_t>(header + 2);
  TBmpLayout layout;
  layout.bits_offset = LoadLittleEndian<uint32_t>(header + 10);
  const uint32_t info_size = LoadLittleEndian<uint32_t>(info);
  const auto width = static_cast<int32_t>(LoadLittleEndian<uint32_t>(info + 4));
  // A negative height marks rows stored top-down.
  const auto signed_height = static_cast<int32_t>(LoadLittleEndian<uint32_t>(info + 8));
  const uint16_t planes = LoadLittleEndian<uint16_t>(info + 12);
  layout.bit_count = LoadLittleEndian<uint16_t>(info + 14);
  layout.compression = LoadLittleEndian<uint32_t>(info + 16);
  const uint32_t image_size = LoadLittleEndian<uint32_t>(info + 20);
  const uint32_t colors_used = LoadLittleEndian<uint32_t>(info + 32);

  // The 40-byte header and its later, longer forms (which 32-bit files often carry).
  if (info_size < kInfoHeaderSize || info_size > 124) Invalid("unknown info header size");
  if (planes != 1) Invalid("plane count is not 1");
  const uint16_t bit_count = layout.bit_count;
  if (bit_count != 8 && bit_count != 24 && bit_count != 32) Invalid("unsupported bit count");
  // INT32_MIN is refused because negating it would overflow.
  if (width <= 0 || signed_height == 0 || signed_height == INT32_MIN) Invalid("bad size");
  layout.width = width;
  layout.height = signed_height < 0 ? -signed_height : signed_height;
  layout.top_down = signed_height < 0;
  if (!TBitmap::SizeAllowed(width, layout.height)) Invalid("picture too large");

  const int64_t headers_end = kFileHeaderSize + static_cast<int64_t>(info_size);
  if (bit_count == 8) {
    // A colours-used field of 0 means a full 256-entry palette.
    layout.palette_count = colors_used == 0 ? 256 : colors_used;
    if (layout.palette_count > 256) Invalid("palette larger than 256 colours");
  }
  if (layout.compression != kBiRgb && !(bit_count == 32 && layout.compression == kBiBitfields))
    Invalid("compressed bitmaps are not supported");
  // Colour masks sit right after the 40-byte fields, inside the longer headers or after the short
  // one.
  constexpr int64_t kMasksOffset = kHeadersSize;
  // The three masks take 12 bytes from offset 54. After a 40-byte header they end at 66. A
  // 108-byte header already holds them and ends at 122.
  layout.masks_end = layout.compression == kBiBitfields
                         ? std::max<int64_t>(headers_end, kMasksOffset + 12)
                         : headers_end;
  const int64_t palette_end = layout.masks_end + 4 * static_cast<int64_t>(layout.palette_count);
  layout.row_bytes = RowBytes(width, bit_count);
  const int64_t pixel_bytes = static_cast<int64_t>(layout.row_bytes) * layout.height;
  // The pixel data must start after the palette, which also keeps the palette read in Decode
  // within the checked bytes.
  if (layout.bits_offset < palette_end) Invalid("pixel data overlaps the headers");
  layout.end = layout.bits_offset + pixel_bytes;
  if (layout.end > available) Invalid("the file is cut short");
  // A size field of 0 counts as unset; a non-zero field only has to be large enough.
  if (file_size != 0 && file_size < layout.end) Invalid("file size field too small");
  if (image_size != 0 && image_size < pixel_bytes) Invalid("image size field too small");
  return layout;
}

// `file` holds layout.end bytes. Every check comes before `bitmap` changes; its memory is reused
// when the size stays.
void Decode(const uint8_t* file, const TBmpLayout& layout, TBitmap& bitmap) {
  if (layout.compression == kBiBitfields) {
    const uint8_t* masks = file + kHeadersSize;
    // Only the masks that put the bytes in BGR order are accepted, so a 32-bit pixel can be copied
    // byte by byte with its fourth byte dropped.
    if (LoadLittleEndian<uint32_t>(masks) != 0xFF0000 ||
        LoadLittleEndian<uint32_t>(masks + 4) != 0xFF00 ||
        LoadLittleEndian<uint32_t>(masks + 8) != 0xFF)
      Invalid("unsupported colour masks");
  }
  // Indices beyond a short palette show black.
  std::array<uint8_t, 256 * 4> palette{};
  // The palette is stored as 4-byte BGR entries; only the first palette_count entries are copied
  // over the zeroed table.
  if (layout.palette_count > 0)
    std::memcpy(palette.data(), file + layout.masks_end, 4 * layout.palette_count);

  bitmap.SetSize(layout.width, layout.height);
  const int width = layout.width;
  for (int row = 0; row < layout.height; ++row) {
    const uint8_t* src = file + layout.bits_offset + static_cast<int64_t>(row) * layout.row_bytes;
    uint8_t* dst = bitmap.ScanLine(layout.top_down ? row : layout.height - 1 - row);
    if (layout.bit_count == 24) {
      // Only the pixel bytes are copied; the destination's padding is left alone.
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
      continue;
    }
    for (int x = 0; x < width; ++x, dst += 3) {
      // An 8-bit pixel looks up its 4-byte palette entry, while a 32-bit pixel is read in place.
      const uint8_t* bgr = layout.bit_count == 8 ? &palette[src[x] * 4] : src + 4 * x;
      dst[0] = bgr[0];
      dst[1] = bgr[1];
      dst[2] = bgr[2];
    }
  }
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
  // Counts only from the current position, so a BMP that starts partway into a stream still loads.
  const int64_t available = stream.Size() - stream.Position();
  if (available < kHeadersSize) Invalid("the file is too short");
  std::vector<uint8_t> file(kHeadersSize);
  stream.ReadBuffer(file.data(), kHeadersSize);
  const TBmpLayout layout = ReadLayout(file.data(), available);
  // Resizing keeps the 54 header bytes already read; ReadLayout has checked that layout.end bytes
  // are available.
  file.resize(static_cast<size_t>(layout.end));
  stream.ReadBuffer(file.data() + kHeadersSize, layout.end - kHeadersSize);
  Decode(file.data(), layout, *this);
}

void TBitmap::LoadFromBytes(std::span<const uint8_t> file) {
  const auto available = static_cast<int64_t>(file.size());
  if (available < kHeadersSize) Invalid("the file is too short");
  // Decodes straight from the caller's bytes without copying them.
  Decode(file.data(), ReadLayout(file.data(), available), *this);
}

std::optional<TBmpRows> FindBmpRows(std::span<const uint8_t> headers, int64_t file_size) {
  if (file_size < kHeadersSize || std::ssize(headers) < kHeadersSize)
    Invalid("the file is too short");
  const TBmpLayout layout = ReadLayout(headers.data(), file_size);
  // Only 24-bit rows match TBitmap's scan lines byte for byte, padding included; other depths are
  // left to the loader to convert.
  if (layout.bit_count != 24) return std::nullopt;
  return TBmpRows{layout.width, layout.height, layout.top_down, layout.bits_offset, layout.end};
}

void TBitmap::SaveToStream(TStream& stream) const {
  if (Empty()) throw EInvalidGraphic("Cannot save an empty bitmap");
  WriteBitmapFileHeaders(stream, width_, height_);
  // The file is bottom-up, so the last scan line goes first. Each row is written whole with its
  // padding, which matches the RowBytes size in the header.
  for (int y = height_ - 1; y >= 0; --y) stream.WriteBuffer(ScanLine(y), stride_);
}

void TBitmap::LoadFromFile(const std::string& file_name) {
  // Read whole, so a regular file only: a FIFO of the name would keep the caller waiting.
  TFileStream file(file_name, fmOpenRead | fmRegularOnly | fmFollowLinks);
  LoadFromStream(file);
}

void TBitmap::SaveToFile(const std::string& file_name) const {
  WriteFileReplacing(file_name, [this](TStream& file) { SaveToStream(file); });
}

}  // namespace lkp
