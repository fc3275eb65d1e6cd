#include "base/banner_picture_size.h"

#include <algorithm>
#include <string>

#include "base/ifd_module.h"
#include "platform/big_endian.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/picture_limits.h"

namespace lkp {
namespace {

constexpr size_t kGifHeaderSize = 13;
constexpr size_t kGifImageDescriptorSize = 10;
constexpr size_t kBmpWidthOffset = 18;
// A JPEG frame header after its length: the sample precision, then the height and the width.
constexpr size_t kJpegFrameHeightOffset = 3;
constexpr size_t kJpegFrameWidthOffset = 5;

[[noreturn]] void RaiseUnreadable() {
  throw EInvalidGraphic("The banner picture's size cannot be read");
}

// Skips GIF data sub-blocks from `at`; the position after the terminator, or the end.
size_t SkipGifSubBlocks(std::span<const uint8_t> data, size_t at) {
  while (at < data.size() && data[at] != 0) at += size_t{data[at]} + 1;
  return std::min(at + 1, data.size());
}

size_t GifColorTableSize(uint8_t flags) {
  return (flags & 0x80) != 0 ? 3 * (size_t{2} << (flags & 7)) : 0;
}

// The shown picture: the first image on its logical screen.
TBannerPictureSize GifSize(std::span<const uint8_t> data) {
  if (data.size() < kGifHeaderSize || data[0] != 'G' || data[1] != 'I' || data[2] != 'F')
    RaiseUnreadable();
  size_t at = kGifHeaderSize + GifColorTableSize(data[10]);
  while (at < data.size() && data[at] == 0x21)  // extensions: introducer, label, sub-blocks
    at = SkipGifSubBlocks(data, at + 2);
  if (at + kGifImageDescriptorSize > data.size() || data[at] != 0x2C) RaiseUnreadable();
  const uint8_t* descriptor = data.data() + at;
  return {std::max<int>(LoadLittleEndian<uint16_t>(data.data() + 6),
                        LoadLittleEndian<uint16_t>(descriptor + 1) +
                            LoadLittleEndian<uint16_t>(descriptor + 5)),
          std::max<int>(LoadLittleEndian<uint16_t>(data.data() + 8),
                        LoadLittleEndian<uint16_t>(descriptor + 3) +
                            LoadLittleEndian<uint16_t>(descriptor + 7))};
}

bool IsJpegFrameHeader(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The frame header's size in a picture's first bytes: the markers from the start of the picture,
// each segment skipped by its length, until a frame header; the scan or the end coming first
// leaves it unread.
TBannerPictureSize JpegSize(std::span<const uint8_t> data) {
  if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) RaiseUnreadable();
  size_t at = 2;
  for (;;) {
    while (at + 1 < data.size() && data[at] == 0xFF && data[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 4 > data.size() || data[at] != 0xFF) RaiseUnreadable();
    const uint8_t marker = data[at + 1];
    // The segment after the marker: its length, then its content; some markers have none.
    const size_t segment = at + 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at = segment;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) RaiseUnreadable();
    if (IsJpegFrameHeader(marker)) {
      if (segment + kJpegFrameWidthOffset + 2 > data.size()) RaiseUnreadable();
      return {LoadBigEndian<uint16_t>(data.data() + segment + kJpegFrameWidthOffset),
              LoadBigEndian<uint16_t>(data.data() + segment + kJpegFrameHeightOffset)};
    }
    const size_t length = LoadBigEndian<uint16_t>(data.data() + segment);
    if (length < 2) RaiseUnreadable();
    at = segment + length;
  }
}

TBannerPictureSize TiffSize(std::span<const uint8_t> data) {
  const TIFD directory(data, FirstIFDOffset(data));
  if (directory.image_width > INT32_MAX || directory.image_length > INT32_MAX) RaiseUnreadable();
  return {static_cast<int>(directory.image_width), static_cast<int>(directory.image_length)};
}

TBannerPictureSize BitmapSize(std::span<const uint8_t> data) {
  if (data.size() < kBmpWidthOffset + 8 || data[0] != 'B' || data[1] != 'M') RaiseUnreadable();
  const auto width =
      static_cast<int32_t>(LoadLittleEndian<uint32_t>(data.data() + kBmpWidthOffset));
  const auto height =
      static_cast<int32_t>(LoadLittleEndian<uint32_t>(data.data() + kBmpWidthOffset + 4));
  if (height == INT32_MIN) RaiseUnreadable();
  return {width, height < 0 ? -height : height};
}

TBannerPictureSize DeclaredSize(uint8_t picture_type, std::span<const uint8_t> data, bool whole) {
  switch (picture_type) {
    case kBannerJpeg: {
      if (!whole) return JpegSize(data);
      // The decoder's own header check, which says in its words why a picture is refused.
      const TJpegSize size = TJpegDecoder().ReadSize(data);
      return {size.width, size.height};
    }
    case kBannerGif:
      return GifSize(data);
    case kBannerTiff:
      return TiffSize(data);
    default:
      return BitmapSize(data);
  }
}

}  // namespace

std::optional<TBannerPictureSize> CheckedBannerPictureSize(uint8_t picture_type,
                                                           std::span<const uint8_t> first_bytes,
                                                           bool whole) {
  TBannerPictureSize size;
  try {
    size = DeclaredSize(picture_type, first_bytes, whole);
  } catch (const EInvalidGraphic&) {
    // Cut off before the header's end, or damaged: only the whole picture tells which.
    if (whole) throw;
    return std::nullopt;
  }
  if (size.width <= 0 || size.height <= 0) RaiseUnreadable();
  if (!PictureSizeAllowed(size.width, size.height)) {
    throw EInvalidGraphic("The banner picture of " + std::to_string(size.width) + " x " +
                          std::to_string(size.height) + " pixels is larger than allowed");
  }
  return size;
}

}  // namespace lkp
