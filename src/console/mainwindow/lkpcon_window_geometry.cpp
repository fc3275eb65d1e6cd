#include "console/mainwindow/lkpcon_window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace lkp {

TWindowRect RestoredWindowRect(TWindowRect rect, const TWindowRect& stored, TWindowSize minimum,
                               int screen_width, int screen_height) {
  if (stored.width > 0) rect.width = stored.width;
  if (stored.height > 0) rect.height = stored.height;
  // The window never gets smaller than its minimum: the place must keep that size on the screen.
  rect.width = std::max(rect.width, minimum.width);
  rect.height = std::max(rect.height, minimum.height);
  if (stored.top > 0) rect.top = stored.top;
  if (stored.left > 0) rect.left = stored.left;
  // A stored size larger than the screen (or one past any sense, such as INT_MAX) would open a
  // window nobody can see whole and cost memory by the gigabyte.
  rect.width = std::min(rect.width, screen_width);
  rect.height = std::min(rect.height, screen_height);
  if (int64_t{rect.left} + rect.width > screen_width) rect.left = screen_width - rect.width;
  if (int64_t{rect.top} + rect.height > screen_height) rect.top = screen_height - rect.height;
  return rect;
}

}  // namespace lkp
