/*
 * Resolves stored colours to RGB. A value with the top bit set is a system colour whose low byte
 * picks a role in the application's current palette, so it follows palette changes; any other
 * value keeps its low 24 bits.
 */
#include "platform/colors.h"

#include <QApplication>
#include <QPalette>

namespace lkp {
namespace {

QColor SystemColor(uint32_t index) {
  const QPalette palette = QApplication::palette();
  switch (index) {
    case 0x05:
      return palette.color(QPalette::Base);
    case 0x08:
      return palette.color(QPalette::Text);
    case 0x0D:
      return palette.color(QPalette::Highlight);
    case 0x0E:
      return palette.color(QPalette::HighlightedText);
    case 0x10:
      return palette.color(QPalette::Dark);
    case 0x12:
      return palette.color(QPalette::ButtonText);
    case 0x14:
      return palette.color(QPalette::Light);
    case 0x0F:
    // Any index not listed above, 0x0F included, falls back to the button face colour.
    default:
      return palette.color(QPalette::Button);
  }
}

}  // namespace

TColor ColorToRGB(TColor color) {
  // clNone (0x1FFFFFFF) has the top bit clear, so without this test, masking would turn it into
  // white.
  if (color == clNone) return clBlack;
  if (color & 0x80000000u) return FromQColor(SystemColor(color & 0xFF));
  return color & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color) {
  return RGB(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
             static_cast<uint8_t>(color.blue()));
}

}  // namespace lkp
