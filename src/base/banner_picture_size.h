#pragma once
// The size a banner picture declares in its header, read without decoding the picture and from
// its first bytes only, so that one beyond the picture limits (platform/picture_limits.h) is
// refused before the rest of it is even read.

#include <cstdint>
#include <optional>
#include <span>

namespace lkp {

enum : uint8_t { kBannerJpeg = 1, kBannerGif = 2, kBannerTiff = 4 };

struct TBannerPictureSize {
  int width = 0;
  int height = 0;
};

// The size that a picture of `picture_type`, as a package stores it (any type but JPEG, GIF and
// TIFF is a bitmap), declares in `first_bytes`, its first bytes; nothing while they do not hold
// the whole header, unless they are all of the picture (`whole`). Raises EInvalidGraphic for a
// picture beyond the limits, and for a whole picture whose header cannot be read. A GIF's frames
// and extension blocks are its decoder's to judge.
std::optional<TBannerPictureSize> CheckedBannerPictureSize(uint8_t picture_type,
                                                           std::span<const uint8_t> first_bytes,
                                                           bool whole);

}  // namespace lkp
