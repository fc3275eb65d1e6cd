#pragma once
// The server's frame interval list: the item index the options keep, the interval it stands for,
// and the rate the main window shows for it.

#include <string>

namespace lkp {

// The interval list's items, not translated; index 0 takes every frame.
extern const char* const kFrameIntervalItems[17];

// Milliseconds between frames for an item index; 1000 for no item or an unknown index.
int FrameIntervalMs(int item_index);

// "6.0 fr./min." for 10000 ms (60000 / interval, one decimal in the user's locale, a blank, the
// per-minute text); the continuous text for 0.
std::string FrameRateText(int interval_ms, const std::string& continuous_text,
                          const std::string& per_minute_text);

}  // namespace lkp
