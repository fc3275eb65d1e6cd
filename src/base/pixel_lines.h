#pragma once
// Lines drawn pixel by pixel as the design's canvas draws them: from the start point up to,
// not including, the end point; horizontal, vertical or diagonal at 45 degrees.

#include <QColor>
#include <QPainter>
#include <QPoint>

namespace lkp {

inline void PaintLine(QPainter& painter, const QColor& color, QPoint from, QPoint to) {
  const int dx = (to.x() > from.x()) - (to.x() < from.x());
  const int dy = (to.y() > from.y()) - (to.y() < from.y());
  for (QPoint p = from; p != to; p += QPoint(dx, dy)) painter.fillRect(p.x(), p.y(), 1, 1, color);
}

// A polyline through `points`, each segment leaving out its end point.
template <size_t N>
void PaintPolyline(QPainter& painter, const QColor& color, const QPoint (&points)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) PaintLine(painter, color, points[i], points[i + 1]);
}

}  // namespace lkp
