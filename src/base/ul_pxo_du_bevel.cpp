/*
 * Provides a widget that paints a bevel in two stored colours. Each setter repaints only when its
 * value actually changes. paintEvent chooses the figure by shape: a two-coloured box, a frame made
 * of two offset single-colour boxes, or a double line along one side. The spacer paints nothing.
 */
#include "base/ul_pxo_du_bevel.h"

#include <QPainter>

#include "base/pixel_lines.h"
#include "platform/qt_text.h"

namespace lkp {
namespace {

// The box on (l, t, r, b): `top_left` along the left and top edges, `bottom_right` along the
// right and bottom ones.
void PaintBox(QPainter& painter, QRect box, const QColor& top_left, const QColor& bottom_right) {
  // r and b lie one past the last pixel, so r - 1 and b - 1 are the right column and bottom row; a
  // 10 by 4 widget gets a box from (0,0) to (9,3).
  const int l = box.left(), t = box.top(), r = box.right() + 1, b = box.bottom() + 1;
  // Runs from bottom-left up to top-left, then across to top-right.
  const QPoint first[] = {{l, b - 1}, {l, t}, {r - 1, t}};
  // Goes on from top-right down to bottom-right, then back to bottom-left, which closes the box.
  const QPoint second[] = {{r - 1, t}, {r - 1, b - 1}, {l, b - 1}};
  PaintPolyline(painter, top_left, first);
  PaintPolyline(painter, bottom_right, second);
}

}  // namespace

TPxoBevel::TPxoBevel(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
}

void TPxoBevel::SetColor1(TColor color) {
  if (color == color1_) return;
  color1_ = color;
  update();
}

void TPxoBevel::SetColor2(TColor color) {
  if (color == color2_) return;
  color2_ = color;
  update();
}

void TPxoBevel::SetShape(TBevelShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  update();
}

void TPxoBevel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  const QColor c1 = ToQColor(color1_), c2 = ToQColor(color2_);
  switch (shape_) {
    case TBevelShape::bsBox:
      PaintBox(painter, rect(), c1, c2);
      break;
    case TBevelShape::bsFrame:
      // The colour-2 box, shifted one pixel right and down, shows below and to the right of the
      // colour-1 box drawn after it.
      PaintBox(painter, QRect(QPoint(1, 1), QPoint(w - 2, h - 2)), c2, c2);
      PaintBox(painter, QRect(QPoint(0, 0), QPoint(w - 3, h - 3)), c1, c1);
      break;
    case TBevelShape::bsTopLine:
      PaintLine(painter, c1, {0, 0}, {w, 0});
      PaintLine(painter, c2, {0, 1}, {w, 1});
      break;
    case TBevelShape::bsBottomLine:
      // The two lines fill the last two pixel rows, colour 1 above colour 2; the right line uses
      // the last two columns the same way.
      PaintLine(painter, c1, {0, h - 2}, {w, h - 2});
      PaintLine(painter, c2, {0, h - 1}, {w, h - 1});
      break;
    case TBevelShape::bsLeftLine:
      PaintLine(painter, c1, {0, 0}, {0, h});
      PaintLine(painter, c2, {1, 0}, {1, h});
      break;
    case TBevelShape::bsRightLine:
      PaintLine(painter, c1, {w - 2, 0}, {w - 2, h});
      PaintLine(painter, c2, {w - 1, 0}, {w - 1, h});
      break;
    case TBevelShape::bsSpacer:
      break;
  }
}

}  // namespace lkp
