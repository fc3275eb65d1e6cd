#pragma once
// Small TIFF files written byte by byte, for cases the usual tools will not make.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lkp::test {

// A little-endian TIFF built by hand: header, then pixel data, then the directory.
struct TinyTIFF {
  std::vector<std::array<uint32_t, 4>> entries;  // tag, type, count, value
  std::string pixels;

  std::string Bytes() const {
    std::string s = "II*";
    s += '\0';
    const uint32_t ifd = 8 + static_cast<uint32_t>(pixels.size());
    Append(s, ifd, 4);
    s += pixels;
    Append(s, static_cast<uint32_t>(entries.size()), 2);
    for (const auto& [tag, type, count, value] : entries) {
      Append(s, tag, 2);
      Append(s, type, 2);
      Append(s, count, 4);
      Append(s, value, 4);
    }
    Append(s, 0, 4);
    return s;
  }
  static void Append(std::string& s, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
};

// 10 x 10 RGB, uncompressed, one strip: red on the left half, blue on the right.
inline TinyTIFF RedBlue() {
  TinyTIFF tiff;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      tiff.pixels += x < 5 ? std::string("\xFF\0\0", 3) : std::string("\0\0\xFF", 3);
  tiff.entries = {{256, 3, 1, 10}, {257, 3, 1, 10}, {258, 3, 1, 8},
                  {259, 3, 1, 1},  {262, 3, 1, 2},  {273, 4, 1, 8},
                  {277, 3, 1, 3},  {278, 3, 1, 10}, {279, 4, 1, 300}};
  return tiff;
}

}  // namespace lkp::test
