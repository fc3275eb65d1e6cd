/*
 * Works out the main window's rectangles from a TMainLayoutInput alone, without touching widgets.
 * MainWindowLayout puts the tool bar on the bottom edge and the status line just above it, unless
 * small_view is set. It puts the banner at the top left when shown, and gives the picture the band
 * between them, sized by FitPictureSize.
 */
#include "console/mainwindow/lkpcon_main_layout.h"

#include <algorithm>
#include <cmath>

namespace lkp {

QSize FitPictureSize(QSize frame, QSize room) {
  // A negative room is clamped to zero first, so no returned size is ever negative.
  room = room.expandedTo(QSize(0, 0));
  if (frame.isEmpty()) return room;
  // Wider than the room in proportion: the width decides.
  if (int64_t{frame.width()} * room.height() >= int64_t{frame.height()} * room.width()) {
    const double height = double(room.width()) * frame.height() / frame.width();
    return {room.width(), std::min(room.height(), int(std::lround(height)))};
  }
  const double width = double(room.height()) * frame.width() / frame.height();
  return {std::min(room.width(), int(std::lround(width))), room.height()};
}

TMainLayout MainWindowLayout(const TMainLayoutInput& input) {
  TMainLayout layout;
  const int width = input.client.width();
  const int height = input.client.height();
  int bottom = height;
  if (!input.small_view) {
    layout.tool_bar = QRect(0, height - input.tool_bar_height, width, input.tool_bar_height);
    layout.status_line =
        QRect(0, layout.tool_bar.top() - input.status_line_height, width, input.status_line_height);
    bottom = layout.status_line.top();
  }
  int top = 0;
  if (input.banner_shown) {
    layout.banner = QRect(QPoint(0, 0), input.banner);
    top = input.banner.height();
  }
  layout.picture = QRect(QPoint(0, top), FitPictureSize(input.frame, {width, bottom - top}));
  return layout;
}

}  // namespace lkp
