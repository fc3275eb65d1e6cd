/*
 * Derives the web presentation's sizes and interval from the wizard's indexes, and serves fixed
 * layout values by name. Height and page width both follow from the picture width, so all three
 * stay consistent for a size index. Unknown indexes fall back to the largest picture or a
 * one-minute interval instead of failing.
 */
#include "console/webpresentation/lkpcon_wizwww_values.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace lkp {

int32_t WebPictureWidth(int size_index) {
  switch (size_index) {
    case 0:
      // Any index other than 0 and 1 falls to the default case, so a negative index also gives
      // 640.
      return 320;
    case 1:
      return 480;
    default:
      return 640;
  }
}

int32_t WebPictureHeight(int size_index) {
  // Three quarters of the width, rounded: 320 gives 240, 480 gives 360 and 640 gives 480.
  return static_cast<int32_t>(std::lround(WebPictureWidth(size_index) * 0.75));
}

int32_t WebPageWidth(int size_index) {
  constexpr int32_t kVisitBookWidth = 220;
  constexpr int32_t kMarginsWidth = 100;
  // For example, size index 0 gives 320 + 220 + 100 = 640.
  return WebPictureWidth(size_index) + kVisitBookWidth + kMarginsWidth;
}

int32_t WebRefreshIntervalMs(int refresh_index) {
  constexpr std::array<int32_t, 10> kIntervalsMs = {10000,  20000,  30000,  60000,   120000,
                                                    300000, 600000, 900000, 1800000, 3600000};
  // The out-of-range fallback, 60000, equals index 3, so "none" and one minute produce the same
  // pages.
  if (refresh_index < 0 || refresh_index >= static_cast<int>(kIntervalsMs.size())) return 60000;
  return kIntervalsMs[refresh_index];
}

std::string StyleParam(const std::string& name) {
  static constexpr std::pair<std::string_view, std::string_view> kParams[] = {
      {"page_height", "600"},
      {"button_font", "Arial"},
      {"button_font_size", "8"},
      {"menu_top_margin", "30"},
      {"menucapt_height", "25"},
      {"show_header", "V1"},
      {"header_text_left_margin", "10"},
      {"logo_params", "Bez obrázku"},
      {"header_textpos", "Vpravo"},
      {"header_textvpos", "Dole"},
      {"button_pos", "Vlevo"},
      {"header_font", "Arial"},
      {"main_font", "Arial"},
      {"header_font_size", "12"},
      {"cont_font_size", "9"},
  };
  // Linear search with an exact, case-sensitive match on the name.
  for (const auto& [param, value] : kParams) {
    if (param == name) return std::string(value);
  }
  return {};
}

}  // namespace lkp
