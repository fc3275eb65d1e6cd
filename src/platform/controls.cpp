#include "platform/controls.h"

#include "platform/bitmap.h"

#include <QPainter>

#include "platform/qt_text.h"

namespace lkp {

TPanel::TPanel(const std::string& name, QWidget* parent) : QFrame(parent) {
  setObjectName(ToQString(name));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void TPanel::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void TPanel::SetColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  setPalette(pal);
  setAutoFillBackground(true);
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.empty()) return;
  QPainter painter(this);
  painter.drawText(contentsRect(), Qt::AlignCenter, ToQString(caption_));
}

TImage::TImage(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
}

void TImage::SetBitmap(const TBitmap& bitmap) {
  SetPicture(
      QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_BGR888)
          .copy());
}

void TImage::ShowBitmap(const TBitmap& bitmap) {
  SetPicture(QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(),
                    QImage::Format_BGR888));
}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TImage::SetStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (stretch_) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
  } else {
    painter.drawImage(0, 0, picture_);
  }
}

TTabSheet::TTabSheet(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
}

void TTabSheet::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  emit Changed();
}

void TTabSheet::SetTag(int64_t tag) {
  if (tag == tag_) return;
  tag_ = tag;
  emit Changed();
}

}  // namespace lkp
