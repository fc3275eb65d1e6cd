#pragma once
// Colours as the design stores them: 0x00BBGGRR, or a system colour 0x800000nn resolved through
// the application's palette, or clNone.

#include <QColor>
#include <cstdint>

namespace lkp {

using TColor = uint32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clBtnShadow = 0x80000010;
inline constexpr TColor clBtnText = 0x80000012;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clHighlightText = 0x8000000E;
inline constexpr TColor clBtnHighlight = 0x80000014;

inline constexpr uint8_t GetRValue(TColor c) {
  return c & 0xFF;
}
inline constexpr uint8_t GetGValue(TColor c) {
  return (c >> 8) & 0xFF;
}
inline constexpr uint8_t GetBValue(TColor c) {
  return (c >> 16) & 0xFF;
}
inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return r | (g << 8) | (b << 16);
}

// A system colour becomes the palette's RGB value; clNone becomes black; others are unchanged.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace lkp
