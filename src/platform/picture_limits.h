#pragma once

// The largest picture any source may hand us: a bigger one is refused before it is decoded, so
// a lying header cannot take the machine's memory.

namespace lkp {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr long long kMaxPicturePixels = 40'000'000;
// Frames of one animated picture: each costs decoding time and memory however small it is.
inline constexpr int kMaxPictureFrames = 1000;

constexpr bool PictureSizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         static_cast<long long>(width) * height <= kMaxPicturePixels;
}

}  // namespace lkp
