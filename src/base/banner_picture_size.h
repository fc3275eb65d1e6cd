#pragma once
// The size a banner picture declares in its header, read without decoding the picture, so that
// one beyond the picture limits (platform/picture_limits.h) is refused before it takes memory.

#include <cstdint>
#include <span>

namespace lkp {

enum : uint8_t { kBannerJpeg = 1, kBannerGif = 2, kBannerTiff = 4 };

struct TBannerPictureSize {
  int width = 0;
  int height = 0;
  // The pixels decoding holds at once: a GIF decodes every frame, not just the one shown.
  int64_t decoded_pixels = 0;
  int frames = 1;
};

// `picture_type` as a package stores it (any type but JPEG, GIF and TIFF is a bitmap). Raises
// EInvalidGraphic when the header cannot be read, or when the picture is beyond the limits (a GIF
// also by its count of frames, and by more than 4096 extension blocks or 1 MB of them).
TBannerPictureSize CheckedBannerPictureSize(uint8_t picture_type, std::span<const uint8_t> data);

}  // namespace lkp
