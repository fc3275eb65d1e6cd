#pragma once
// Where the main window reappears: the stored position and size, each part applied only when it
// was stored (greater than 0), the size raised to the window's minimum and cut to the screen's,
// then moved back onto the screen.

namespace lkp {

struct TWindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TWindowRect&) const = default;
};

struct TWindowSize {
  int width = 0;
  int height = 0;
};

TWindowRect RestoredWindowRect(TWindowRect current, const TWindowRect& stored, TWindowSize minimum,
                               int screen_width, int screen_height);

}  // namespace lkp
