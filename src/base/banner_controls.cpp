/*
 * Implements two painted widgets. TBannerImage holds its picture as a BGR888 QImage, either a deep
 * copy of a bitmap or a view over a shared bitmap's own rows. Every change of picture goes through
 * PictureChanged, which resizes the control when AutoSize is on and schedules a repaint; painting
 * tiles the picture from x = 0. TBannerPanel paints into an off-screen image in layers (outer
 * bevel, face, border inset, inner bevel, plain face or gradient, caption) and then copies a
 * widget-sized area of it to the screen.
 */
#include "base/banner_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "base/imgtools.h"
#include "platform/qt_text.h"

namespace lkp {

TBannerImage::TBannerImage(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
}

void TBannerImage::SetBannerPicture(const TBitmap& picture) {
  // The QImage built over picture.Bits() only borrows those rows; copy() gives it pixels of its
  // own, so the bitmap may change or be freed afterwards.
  picture_ = QImage(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(),
                    QImage::Format_BGR888)
                 .copy();
  PictureChanged();
}

void TBannerImage::SetBannerPicture(std::shared_ptr<const TBitmap> picture) {
  // A null or empty picture clears the image: PictureChanged then skips the resize, and paintEvent
  // draws nothing because the width is 0.
  if (!picture || picture->Empty()) {
    picture_ = QImage();
    PictureChanged();
    return;
  }
  // The reference is taken before the move below; the bitmap itself does not move, it only gets a
  // new owner in the heap-held shared_ptr, which QImage's cleanup function deletes when its last
  // sharer goes.
  const TBitmap& pixels = *picture;
  // The image reads the bitmap's own rows; the last holder of the copy below lets it go.
  auto* keeper = new std::shared_ptr<const TBitmap>(std::move(picture));
  picture_ = QImage(
      pixels.Bits(), pixels.Width(), pixels.Height(), pixels.Stride(), QImage::Format_BGR888,
      [](void* kept) { delete static_cast<std::shared_ptr<const TBitmap>*>(kept); }, keeper);
  PictureChanged();
}

void TBannerImage::PictureChanged() {
  if (auto_size_ && !picture_.isNull()) resize(picture_.size());
  update();
}

void TBannerImage::SetSingleImage(bool single) {
  if (single_image_ == single) return;
  single_image_ = single;
  update();
}

void TBannerImage::paintEvent(QPaintEvent*) {
  // A width of 0 would make the tiling loop below step by 0 forever.
  if (picture_.width() <= 0) return;
  QPainter painter(this);
  // Example: a widget 250 wide with a picture 100 wide draws at x = 0, 100 and 200, the last one
  // clipped; with SingleImage only at 0.
  for (int x = 0; x < width(); x += picture_.width()) {
    painter.drawImage(x, 0, picture_);
    if (single_image_) break;
  }
}

void TBannerImage::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Only a left-button release inside the control counts, so a press dragged out and released
  // outside is no click; OnClick may be unset.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick();
}

TBannerPanel::TBannerPanel(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
}

// Top and left get one colour, bottom and right the other, and lowered swaps highlight and shadow;
// the one-pixel inset keeps later drawing inside the bevel, while bvNone leaves the rect
// unchanged.
void TBannerPanel::PaintBevel(QPainter& painter, QRect& rect, TPanelBevel bevel) const {
  if (bevel == TPanelBevel::bvNone) return;
  const bool lowered = bevel == TPanelBevel::bvLowered;
  const QColor top_left = ToQColor(lowered ? clBtnShadow : clBtnHighlight);
  const QColor bottom_right = ToQColor(lowered ? clBtnHighlight : clBtnShadow);
  painter.fillRect(rect.left(), rect.top(), rect.width(), 1, top_left);
  painter.fillRect(rect.left(), rect.top(), 1, rect.height(), top_left);
  painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, bottom_right);
  painter.fillRect(rect.right(), rect.top(), 1, rect.height(), bottom_right);
  rect.adjust(1, 1, -1, -1);
}

void TBannerPanel::PaintGradient(QPainter& painter, const QRect& rect) const {
  const bool horizontal = grad_type_ == TGradType::gtHSingle || grad_type_ == TGradType::gtHDouble;
  const bool both_edges = grad_type_ == TGradType::gtHDouble || grad_type_ == TGradType::gtVDouble;
  const int extent = horizontal ? rect.width() : rect.height();
  // Example: a double horizontal gradient 10 wide gives n = 5 and 6 lines, each drawn at column k
  // and 9 - k, so the last one repaints columns 5 and 4; at width 11 it paints the middle column 5
  // once.
  const int n = both_edges ? extent / 2 : extent;
  const int lines = both_edges ? n + 1 : n;
  const TColor from = ColorToRGB(color_), to = ColorToRGB(grad_color_);
  const TRGBFloat step = ColorGradientStep(from, to, grad_soft_, n);
  const TRGBFloat target = ColorToRGBFloat(to);
  TRGBFloat channels = ColorToRGBFloat(from);
  const auto line = [&](int offset, const QColor& color) {
    if (horizontal)
      painter.fillRect(rect.left() + offset, rect.top(), 1, rect.height(), color);
    else
      painter.fillRect(rect.left(), rect.top() + offset, rect.width(), 1, color);
  };
  for (int i = 0; i < lines; ++i) {
    const QColor color = ToQColor(RGBFloatToColor(channels));
    // Inverting lays the colours from the far end: in a double gradient, the middle gets the start
    // colour and the edges the last.
    const int k = grad_invert_ ? lines - 1 - i : i;
    line(k, color);
    if (both_edges) line(extent - 1 - k, color);
    // The channels advance only after a line is drawn, so the first line has exactly the panel
    // colour.
    ColorApproach(channels, target, step);
  }
}

void TBannerPanel::paintEvent(QPaintEvent*) {
  // The work image is reallocated only when the widget outgrows it, to the larger of each
  // dimension, and is never shrunk.
  if (work_bitmap_.width() < width() || work_bitmap_.height() < height())
    work_bitmap_ = QImage(std::max(work_bitmap_.width(), width()),
                          std::max(work_bitmap_.height(), height()), QImage::Format_RGB32);
  QPainter canvas(&work_bitmap_);
  const QColor face = ToQColor(color_);
  QRect rect(0, 0, width(), height());
  PaintBevel(canvas, rect, bevel_outer_);
  canvas.fillRect(rect, face);
  // The face fill above already covers this border band; the inner bevel and the content are drawn
  // inside it.
  rect.adjust(border_width_, border_width_, -border_width_, -border_width_);
  PaintBevel(canvas, rect, bevel_inner_);
  if (grad_type_ == TGradType::gtNone)
    canvas.fillRect(rect, face);
  else
    PaintGradient(canvas, rect);
  if (!caption_.empty()) {
    // Any alignment other than left or right justify centres the caption.
    const Qt::Alignment align = alignment_ == TAlignment::taLeftJustify    ? Qt::AlignLeft
                                : alignment_ == TAlignment::taRightJustify ? Qt::AlignRight
                                                                           : Qt::AlignHCenter;
    canvas.setFont(font());
    canvas.setPen(palette().color(QPalette::WindowText));
    canvas.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(caption_));
  }
  // Painting on the work image is finished before it is copied onto the widget.
  canvas.end();
  QPainter(this).drawImage(0, 0, work_bitmap_, 0, 0, width(), height());
}

}  // namespace lkp
