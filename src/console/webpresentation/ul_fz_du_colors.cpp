/*
 * Provides the colours of the 15 colour schemes, looked up by the scheme number and a colour role.
 * Column maps each role to a column of the table, FzSchemeRgb checks the scheme number and reads
 * the packed RGB value, and SchemeColor turns that value into the six hex digits the pages write
 * after "#". Any invalid scheme number or role raises EConvertError instead of returning a
 * default.
 */
#include "console/webpresentation/ul_fz_du_colors.h"

#include <array>
#include <cstdio>

#include "platform/exceptions.h"

namespace lkp {

namespace {

// Per scheme: colours 0, 2, 3, 5, 6, 8 and 9 of its record.
constexpr std::array<std::array<uint32_t, 7>, kFzColorSchemeCount> kSchemes = {{
    {0x2B4F80, 0x9DCCD2, 0x3E679F, 0xD2E7EC, 0x1C3353, 0x2B4F80, 0x4E73A5},  // Blue 3
    {0x287537, 0x8FCD83, 0x64BB56, 0xBDDFB0, 0x2E6541, 0x287537, 0x77C87D},  // Green 2
    {0xB92020, 0xFF5555, 0xFF3C3C, 0xFF7575, 0x7E212D, 0xB92020, 0xB41F1F},  // Red 1
    {0x9B423E, 0xF0B6A0, 0xD76F60, 0xF9D5C8, 0x782C37, 0x9B423E, 0x7A2E39},  // Reddish brown 1
    {0xA9D363, 0xDCE399, 0xC0DA74, 0xDCECB3, 0x647A21, 0x596C1E, 0xA8D03E},  // Green 1
    {0xE18853, 0xEED3A2, 0xEBBA7E, 0xF0DFBD, 0xAD6230, 0xC87137, 0xDEB96B},  // Orange
    {0x8EC6AF, 0xDEE7E1, 0xA9D6C8, 0xDCE7DF, 0x367474, 0x397979, 0xAFC5B6},  // Blue 1
    {0x136A69, 0x77BFAA, 0x188983, 0x82B5A0, 0x0F5350, 0x136A69, 0x116060},  // Blue 2
    {0xC2C5C9, 0xE3E6EA, 0xD6D7DA, 0xB6B6B6, 0xC81135, 0xA60D1C, 0xC8C8C8},  // Light grey
    {0x00361D, 0x1A472B, 0x063722, 0x052E1D, 0x000000, 0x02170F, 0x031F14},  // Green 3
    {0x9A2937, 0xCF4B5C, 0xB13040, 0xD86D7B, 0x491021, 0x792634, 0x792634},  // Red 2
    {0x1C2368, 0x1C3B86, 0x212B83, 0x101E4B, 0x000041, 0x000041, 0x000041},  // Blue 4
    {0x941E1B, 0xD5332B, 0xAA2522, 0xD35350, 0x57110F, 0x6B1412, 0x6B1412},  // Red 3
    {0x141414, 0x000000, 0x161616, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},  // Black
    {0xFF59AC, 0xFFB9DC, 0xFF9BCD, 0xFF75B7, 0xFF2F97, 0xFF2F97, 0xFF2F97},  // Baby rose
}};

// Only the seven roles in this switch have a column. Any other role value skips the switch and
// raises.
int Column(TFzSchemeColor color) {
  switch (color) {
    case fzcHeader:
      return 0;
    case fzcContent:
      return 1;
    case fzcVisitBook:
      return 2;
    case fzcPage:
      return 3;
    case fzcVisitBookHighlight:
      return 4;
    case fzcText:
      return 5;
    case fzcBorder:
      return 6;
  }
  throw EConvertError("Unused scheme colour (" + std::to_string(static_cast<int>(color)) + ")");
}

}  // namespace

uint32_t FzSchemeRgb(int scheme, TFzSchemeColor color) {
  // Scheme numbers start at 1, so scheme s reads row s - 1, and both 0 and 16 are refused.
  if (scheme < 1 || scheme > kFzColorSchemeCount) {
    throw EConvertError("Invalid colour scheme number (" + std::to_string(scheme) + ")");
  }
  return kSchemes[scheme - 1][Column(color)];
}

std::string SchemeColor(int scheme, TFzSchemeColor color) {
  char text[7];
  // Six uppercase hex digits with leading zeros, without "#": 0x0000FF gives "0000FF". The buffer
  // holds those six plus the terminating NUL.
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(FzSchemeRgb(scheme, color)));
  return text;
}

}  // namespace lkp
