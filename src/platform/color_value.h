#pragma once
// A colour as the design stores it: 0x00BBGGRR (system colours and clNone: platform/colors.h).

#include <cstdint>

namespace lkp {

using TColor = uint32_t;

constexpr TColor RGB(uint8_t red, uint8_t green, uint8_t blue) {
  return red | (green << 8) | (static_cast<TColor>(blue) << 16);
}
constexpr uint8_t GetRValue(TColor color) {
  return color & 0xFF;
}
constexpr uint8_t GetGValue(TColor color) {
  return (color >> 8) & 0xFF;
}
constexpr uint8_t GetBValue(TColor color) {
  return (color >> 16) & 0xFF;
}

}  // namespace lkp
