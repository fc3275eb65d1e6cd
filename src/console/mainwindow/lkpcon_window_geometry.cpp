#include "console/mainwindow/lkpcon_window_geometry.h"

namespace lkp {

TWindowRect RestoredWindowRect(TWindowRect rect, const TWindowRect& stored, int screen_width,
                               int screen_height) {
  if (stored.width > 0) rect.width = stored.width;
  if (stored.height > 0) rect.height = stored.height;
  if (stored.top > 0) rect.top = stored.top;
  if (stored.left > 0) rect.left = stored.left;
  if (rect.left + rect.width > screen_width) rect.left = screen_width - rect.width;
  if (rect.top + rect.height > screen_height) rect.top = screen_height - rect.height;
  return rect;
}

}  // namespace lkp
