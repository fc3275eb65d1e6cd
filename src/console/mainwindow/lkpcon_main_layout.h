#pragma once
// Where the main window's parts go: the banner band at the top, the tool bar at the bottom with
// the status line directly above it, and the live picture as large as its proportions allow in
// what is left, at the left edge.

#include <QRect>
#include <QSize>

namespace lkp {

struct TMainLayoutInput {
  QSize client;
  QSize banner;  // its fixed size; taken only when shown
  bool banner_shown = false;
  bool small_view = false;  // without the tool bar and the status line
  int tool_bar_height = 0;
  int status_line_height = 0;
  QSize frame;  // the live picture's size; empty while none has come
};

struct TMainLayout {
  QRect banner;
  QRect picture;
  QRect status_line;
  QRect tool_bar;
};

// The largest size with `frame`'s proportions that fits `room`, rounded to whole pixels; `room`
// itself while the frame's size is unknown.
QSize FitPictureSize(QSize frame, QSize room);

TMainLayout MainWindowLayout(const TMainLayoutInput& input);

}  // namespace lkp
