/*
 * Maps the interval list's item index to milliseconds through a table that runs parallel to
 * kFrameIntervalItems, and turns an interval into the per-minute rate text.
 */
#include "camserver/lkpsrv_frame_interval.h"

#include <array>

#include "platform/locale_format.h"

namespace lkp {
namespace {

constexpr std::array<int, 17> kIntervalsMs = {0,      100,    200,    500,     1000,   2000,
                                              3000,   5000,   10000,  30000,   60000,  120000,
                                              180000, 300000, 600000, 1800000, 3600000};

}  // namespace

const char* const kFrameIntervalItems[17] = {
    "Průběžně", "100 msec.", "200 msec.", "500 msec.", "1 sec.", "2 sec.",
    "3 sec.",   "5 sec.",    "10 sec.",   "30 sec.",   "1 min.", "2 min.",
    "3 min.",   "5 min.",    "10 min.",   "30 min.",   "60 min."};

int FrameIntervalMs(int item_index) {
  // An index outside the table, such as -1 for no selection, falls back to one second rather than
  // to continuous capture.
  if (item_index < 0 || item_index >= static_cast<int>(kIntervalsMs.size())) return 1000;
  return kIntervalsMs[item_index];
}

std::string FrameRateText(int interval_ms, const std::string& continuous_text,
                          const std::string& per_minute_text) {
  // Zero or less means continuous, which also avoids a division by zero; 3600000 ms gives 60000 /
  // 3600000, shown as 0.0.
  if (interval_ms <= 0) return continuous_text;
  return FormatFixed(60000.0 / interval_ms, 1) + " " + per_minute_text;
}

}  // namespace lkp
