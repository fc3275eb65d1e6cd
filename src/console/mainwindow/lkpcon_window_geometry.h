#pragma once
// Where the main window reappears: the stored position and size, each part applied only when it
// was stored (greater than 0), the size cut to the screen's, then moved back onto the screen.

namespace lkp {

struct TWindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TWindowRect&) const = default;
};

TWindowRect RestoredWindowRect(TWindowRect current, const TWindowRect& stored, int screen_width,
                               int screen_height);

}  // namespace lkp
