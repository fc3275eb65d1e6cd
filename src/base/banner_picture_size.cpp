#include "base/banner_picture_size.h"

#include <algorithm>
#include <string>

#include "base/ifd_module.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/picture_limits.h"

namespace lkp {
namespace {

constexpr size_t kGifHeaderSize = 13;
constexpr size_t kGifImageDescriptorSize = 10;
constexpr size_t kBmpWidthOffset = 18;
// The decoder keeps every extension block (comments, application data) of a GIF: a few bytes each
// on the wire, far more in memory.
constexpr int kMaxGifExtensionBlocks = 4096;
constexpr size_t kMaxGifExtensionBytes = 1 << 20;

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

// The shown picture is the first frame on its logical screen; decoding holds every frame's pixels.
TBannerPictureSize GifSize(std::span<const uint8_t> data) {
  if (data.size() < kGifHeaderSize || data[0] != 'G' || data[1] != 'I' || data[2] != 'F')
    RaiseUnreadable();
  TBannerPictureSize size{LoadLittleEndian<uint16_t>(data.data() + 6),
                          LoadLittleEndian<uint16_t>(data.data() + 8), 0, 0};
  bool first = true;
  int extension_blocks = 0;
  size_t extension_bytes = 0;
  size_t at = kGifHeaderSize + GifColorTableSize(data[10]);
  while (at < data.size() && data[at] != 0x3B) {
    if (data[at] == 0x21) {  // extension: label, then sub-blocks
      const size_t end = SkipGifSubBlocks(data, at + 2);
      extension_bytes += end - at;
      if (++extension_blocks > kMaxGifExtensionBlocks || extension_bytes > kMaxGifExtensionBytes) {
        throw EInvalidGraphic("The banner picture holds more than " +
                              std::to_string(kMaxGifExtensionBlocks) + " extension blocks or " +
                              std::to_string(kMaxGifExtensionBytes >> 20) + " MB of them");
      }
      at = end;
    } else if (data[at] == 0x2C && at + kGifImageDescriptorSize <= data.size()) {
      const uint8_t* descriptor = data.data() + at;
      const int left = LoadLittleEndian<uint16_t>(descriptor + 1);
      const int top = LoadLittleEndian<uint16_t>(descriptor + 3);
      const int width = LoadLittleEndian<uint16_t>(descriptor + 5);
      const int height = LoadLittleEndian<uint16_t>(descriptor + 7);
      if (first) {
        size.width = std::max(size.width, left + width);
        size.height = std::max(size.height, top + height);
        first = false;
      }
      size.decoded_pixels += int64_t{width} * height;
      ++size.frames;
      // The descriptor, its colour table and the code size byte, then the picture's sub-blocks.
      at = SkipGifSubBlocks(data,
                            at + kGifImageDescriptorSize + GifColorTableSize(descriptor[9]) + 1);
    } else {
      break;  // damage the decoder reports
    }
  }
  return size;
}

TBannerPictureSize TiffSize(std::span<const uint8_t> data) {
  const TIFD directory(data, FirstIFDOffset(data));
  if (directory.image_width > INT32_MAX || directory.image_length > INT32_MAX) RaiseUnreadable();
  return {static_cast<int>(directory.image_width), static_cast<int>(directory.image_length), 0};
}

TBannerPictureSize BitmapSize(std::span<const uint8_t> data) {
  if (data.size() < kBmpWidthOffset + 8 || data[0] != 'B' || data[1] != 'M') RaiseUnreadable();
  const auto width =
      static_cast<int32_t>(LoadLittleEndian<uint32_t>(data.data() + kBmpWidthOffset));
  const auto height =
      static_cast<int32_t>(LoadLittleEndian<uint32_t>(data.data() + kBmpWidthOffset + 4));
  if (height == INT32_MIN) RaiseUnreadable();
  return {width, height < 0 ? -height : height, 0};
}

TBannerPictureSize DeclaredSize(uint8_t picture_type, std::span<const uint8_t> data) {
  switch (picture_type) {
    case kBannerJpeg: {
      const TJpegSize size = TJpegDecoder().ReadSize(data);
      return {size.width, size.height, 0};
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

TBannerPictureSize CheckedBannerPictureSize(uint8_t picture_type, std::span<const uint8_t> data) {
  TBannerPictureSize size = DeclaredSize(picture_type, data);
  if (size.width <= 0 || size.height <= 0) RaiseUnreadable();
  size.decoded_pixels = std::max(size.decoded_pixels, int64_t{size.width} * size.height);
  if (!PictureSizeAllowed(size.width, size.height) || size.decoded_pixels > kMaxPicturePixels ||
      size.frames > kMaxPictureFrames) {
    throw EInvalidGraphic("The banner picture of " + std::to_string(size.width) + " x " +
                          std::to_string(size.height) + " pixels is larger than allowed");
  }
  return size;
}

}  // namespace lkp
