/*
 * Paints TVTSButton and follows its hover and pressed state from Qt's mouse events. paintEvent
 * draws the frame and the gradient face only while the button is hot, pressed or set to always
 * show its border. It then places the picture and the caption in the inset content area, moved by
 * one pixel while pressed. The grey disabled picture is built at the first paint that needs it and
 * is dropped by SetImage. The colour helpers derive the darker and grey shades used for the
 * corners, the disabled text and the disabled picture. A click fires on a left-button release
 * inside the button after a press.
 */
#include "base/vs_controls.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "base/pixel_lines.h"
#include "platform/qt_text.h"

namespace lkp {
namespace {

// The framework's MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c) {
  // The product is taken in 64 bits, so a * b cannot overflow int. MulDiv(3, -5, 2) gives -((15 +
  // 1) / 2) = -8, which is -7.5 rounded away from zero.
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

// For example, 255 becomes 153.
uint8_t Scale06(uint8_t byte) {
  return static_cast<uint8_t>(std::lround(byte * 0.6));
}

// Each channel is a + (b - a) * k / m. From 0 to 200 with k = 1 and m = 4, the channel is 0 + 50 =
// 50. The mask keeps the result in a byte.
QColor GradientColor(TColor from, TColor to, int k, int m) {
  auto channel = [&](uint8_t a, uint8_t b) { return (a + MulDiv(k, b - a, m)) & 0xFF; };
  return QColor(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
                channel(GetBValue(from), GetBValue(to)));
}

// The picture with its pixels of `transparent` left out.
QImage WithoutColor(const QImage& image, QRgb transparent) {
  // The picture is converted to ARGB32 so that a cleared pixel has alpha 0 and is not drawn. The
  // comparison below ignores the alpha byte.
  QImage result = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < result.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[x] = 0;
  }
  return result;
}

QRgb ToQRgb(TColor color) {
  return ToQColor(color).rgb();
}

}  // namespace

TColor DarkenColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return RGB(Scale06(GetRValue(rgb)), Scale06(GetGValue(rgb)), Scale06(GetBValue(rgb)));
}

TColor GreyColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  const double sum = GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb);
  // For example, bytes 30, 60 and 90 give 180 / 3 * 0.6 = 36.
  const auto grey = static_cast<uint8_t>(std::lround(sum / 3 * 0.6));
  return RGB(grey, grey, grey);
}

TVTSButton::TVTSButton(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
  resize(80, 18);
}

void TVTSButton::SetImage(const QImage& image) {
  // RGB32 drops any alpha, so only the key colour in PaintImage makes pixels transparent.
  image_ = image.convertToFormat(QImage::Format_RGB32);
  // Dropping the grey copy forces CreateDisabledImage to rebuild it from the new picture on the
  // next disabled paint.
  disabled_image_ = QImage();
  update();
}

// A handler changes IsDisabledLook, so the look may change.
void TVTSButton::SetOnClick(std::function<void()> handler) {
  on_click_ = std::move(handler);
  update();
}

void TVTSButton::SetEnabled(bool enabled) {
  // Enabling always returns the state to stNormal, so a button re-enabled under the mouse is not
  // hot until the mouse enters again.
  if (enabled == GetEnabled()) return;
  state_ = enabled ? stNormal : stDisabled;
  setEnabled(enabled);
  update();
}

void TVTSButton::CreateDisabledImage() {
  // Greys every pixel one by one with GreyColor, in the same size as the picture.
  disabled_image_ = QImage(image_.size(), QImage::Format_RGB32);
  for (int y = 0; y < image_.height(); ++y)
    for (int x = 0; x < image_.width(); ++x)
      disabled_image_.setPixel(x, y, ToQRgb(GreyColor(FromQColor(image_.pixelColor(x, y)))));
}

void TVTSButton::PaintFrame(QPainter& painter) const {
  // With an 80 by 18 button the outline runs from (2,0) to (77,0) and (79,2), cutting two pixels
  // off each corner. The corner pixels are then drawn over in the darker border colour.
  const int r = width(), b = height();
  const QColor border = ToQColor(border_color_);
  const QPoint outline[] = {{2, 0},     {r - 3, 0}, {r - 1, 2}, {r - 1, b - 3}, {r - 3, b - 1},
                            {2, b - 1}, {0, b - 3}, {0, 2},     {2, 0}};
  PaintPolyline(painter, border, outline);
  const QColor corner = ToQColor(DarkenColor(border_color_));
  const QPoint corners[] = {{2, 0},         {1, 1},     {0, 2},         {r - 3, 0},
                            {r - 2, 1},     {r - 1, 2}, {r - 1, b - 3}, {r - 2, b - 2},
                            {r - 3, b - 1}, {2, b - 1}, {1, b - 2},     {0, b - 3}};
  for (const QPoint& p : corners) painter.fillRect(p.x(), p.y(), 1, 1, corner);
}

// Fills rows from the top and mirrored rows from the bottom toward the middle, each row a step
// further along the gradient. With height 18, h = 16 and half = 8, so rows 1 to 8 and 16 down to 9
// take steps 0/8 to 7/8. The soft look paints 4 rows from each edge with steps 2/8 to 5/8 and
// leaves the middle rows unpainted.
void TVTSButton::PaintFace(QPainter& painter) const {
  const int left = 1, top = 1, right = width() - 1, bottom = height() - 1;
  const int h = bottom - top, half = h / 2;
  const TColor from = ColorToRGB(grad_start_color_), to = ColorToRGB(grad_end_color_);
  const int count = grad_soft_ ? half / 2 : half;
  for (int i = 0; i < count; ++i) {
    const int k = grad_soft_ ? half / 4 + i : i;
    const QColor color = GradientColor(from, to, k, half);
    // The first row from each edge is one pixel shorter at both ends, which keeps the cut corners
    // clear.
    const int x0 = i == 0 ? left + 1 : left, x1 = i == 0 ? right - 1 : right;
    painter.fillRect(x0, top + i, x1 - x0, 1, color);
    painter.fillRect(x0, bottom - 1 - i, x1 - x0, 1, color);
  }
  // With an odd height, for example 19 (h = 17, half = 8), the middle row 9 is painted in the end
  // colour.
  if (h % 2 == 1) painter.fillRect(left, half + 1, right - left, 1, ToQColor(to));
}

void TVTSButton::PaintImage(QPainter& painter, QPoint at) {
  if (image_.isNull()) return;
  if (IsDisabledLook()) {
    if (disabled_image_.isNull()) CreateDisabledImage();
    // The key colour is greyed as well, so it matches the greyed picture. Without a set colour,
    // the picture's bottom-left pixel is the key.
    const QRgb transparent = image_transparent_color_ != clNone
                                 ? ToQRgb(GreyColor(image_transparent_color_))
                                 : disabled_image_.pixel(0, disabled_image_.height() - 1);
    painter.drawImage(at, WithoutColor(disabled_image_, transparent));
    return;
  }
  const QRgb transparent = image_transparent_color_ != clNone
                               ? ToQRgb(image_transparent_color_)
                               : image_.pixel(0, image_.height() - 1);
  painter.drawImage(at, WithoutColor(image_, transparent));
}

void TVTSButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  const bool enabled = GetEnabled();
  // always_show_border_ shows the frame and face even on a disabled button; hover and pressing
  // show them only while it is enabled.
  if ((enabled && (state_ == stHot || pressed_)) || always_show_border_) {
    if (!hidden_frame_) PaintFrame(painter);
    if (!transparent_) PaintFace(painter);
  }
  QColor text_color = ToQColor(enabled && state_ == stHot ? font_high_color_ : font_color_);
  // The disabled look overrides the hot colour.
  if (IsDisabledLook()) text_color = ToQColor(DarkenColor(font_color_));

  QRect content = rect().adjusted(1, 1, -1, -1);
  content.setLeft(content.left() + left_margin_ + 2);
  content.setRight(content.right() - 2);
  const QPoint shift = pressed_ ? QPoint(1, 1) : QPoint(0, 0);
  const bool image_left = image_align_ == TVtsButtonImageAlign::vbiaLeft;
  const int image_width = image_.isNull() ? 0 : image_.width();
  if (image_left)
    PaintImage(painter, QPoint(content.left(), content.top() + top_image_margin_) + shift);

  QRect text_rect = content;
  if (!caption_.empty()) {
    const QString text = ToQString(caption_);
    // Centres one line of text vertically by the font height.
    text_rect.setTop(text_rect.top() + (text_rect.height() - painter.fontMetrics().height()) / 2);
    // Reserves a strip of space plus picture width on the picture's side.
    if (image_left)
      text_rect.setLeft(text_rect.left() + text_image_space_ + image_width);
    else
      text_rect.setRight(text_rect.right() - text_image_space_ - image_width);
    text_rect.translate(shift);
    const Qt::Alignment align = text_align_ == TAlignment::taLeftJustify    ? Qt::AlignLeft
                                : text_align_ == TAlignment::taRightJustify ? Qt::AlignRight
                                                                            : Qt::AlignHCenter;
    painter.setPen(text_color);
    painter.drawText(text_rect, align | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  // With a caption, the picture lands in the strip that was cut off the right of text_rect.
  if (!image_left)
    PaintImage(painter, QPoint(text_rect.right() + 1 + text_image_space_,
                               content.top() + top_image_margin_) +
                            shift);
}

void TVTSButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // The button does not turn hot while another widget grabs the mouse or while it has the disabled
  // look. The repaint happens at once.
  if (state_ != stHot && !IsDisabledLook() && !QWidget::mouseGrabber()) {
    state_ = stHot;
    repaint();
  }
}

void TVTSButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A disabled button keeps its state when the mouse leaves.
  if (state_ == stHot && GetEnabled()) {
    state_ = stNormal;
    update();
  }
}

void TVTSButton::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // Only the left button presses, and only an enabled button.
  if (event->button() == Qt::LeftButton && GetEnabled() && !pressed_) {
    pressed_ = 1;
    update();
  }
}

void TVTSButton::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = 0;
  update();
  // The pressed look is cleared before the handler runs. A release outside the button ends the
  // press without a click.
  if (rect().contains(event->position().toPoint()) && on_click_) on_click_();
}

}  // namespace lkp
