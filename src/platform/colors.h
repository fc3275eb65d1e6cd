#pragma once
// Colours as the design stores them: 0x00BBGGRR, or a system colour 0x800000nn resolved through
// the application's palette, or clNone.

#include <QColor>
#include <cstdint>

#include "platform/color_value.h"

namespace lkp {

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

// A system colour becomes the palette's RGB value; clNone becomes black; others are unchanged.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace lkp
