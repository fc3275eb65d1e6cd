#pragma once
// The fifteen colour schemes of the web presentation, numbered 1..15. Each scheme record has
// fourteen colours; the seven that the pages and the wizard's preview paint with are kept here,
// named by their position in the record.

#include <cstdint>
#include <string>

namespace lkp {

inline constexpr int kFzColorSchemeCount = 15;

enum TFzSchemeColor {
  fzcHeader = 0,              // header background without a header picture
  fzcContent = 2,             // content, intro-text row and frame-page background
  fzcVisitBook = 3,           // visit-book background
  fzcPage = 5,                // page and header-row background
  fzcVisitBookHighlight = 6,  // visit-book highlighted text
  fzcText = 8,                // intro text and visit-book text
  fzcBorder = 9,              // border of the outer page table
};

// 0xRRGGBB. A scheme outside 1..15 raises EConvertError.
uint32_t FzSchemeRgb(int scheme, TFzSchemeColor color);
// "RRGGBB", upper-case hex digits.
std::string SchemeColor(int scheme, TFzSchemeColor color);

}  // namespace lkp
