/*
 * Qt-side helpers for the framework's controls. Windows-1250 limits work in two layers: a
 * validator, or a rollback after each change, refuses text whose converted bytes exceed the limit.
 * A dynamic property marks each limited edit so that FirstRefusedWindows1250Entry can later scan a
 * window for characters that have no Windows-1250 form. TPanel paints its caption over its frame,
 * TImage holds a 24-bit BGR QImage drawn into PictureRect, and TTabSheet reports caption and tag
 * changes through Changed.
 */
#include "platform/controls.h"

#include "platform/bitmap.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QValidator>
#include <cstring>

#include "platform/qt_text.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

// Marks an edit held to Windows-1250.
constexpr const char* kWindows1250Property = "windows1250MaxBytes";
// The text a plain-text edit held before a change it refused.
constexpr const char* kAcceptedTextProperty = "windows1250Accepted";

// A character without a form counts as the one byte it would take.
bool FitsWindows1250Length(const QString& text, int max_bytes) {
  std::string bytes;
  // Whether the conversion succeeds is ignored here; only the length of what it produced is
  // measured.
  TryUtf8ToWindows1250(FromQString(text), bytes);
  return bytes.size() <= static_cast<size_t>(max_bytes);
}

class TWindows1250LengthValidator : public QValidator {
 public:
  TWindows1250LengthValidator(int max_bytes, QObject* parent)
      : QValidator(parent), max_bytes_(max_bytes) {}

  State validate(QString& input, int&) const override {
    // Invalid, rather than Intermediate, makes the line edit reject the keystroke or paste
    // outright, so its text stays as it was.
    return FitsWindows1250Length(input, max_bytes_) ? Acceptable : Invalid;
  }

 private:
  int max_bytes_;
};

}  // namespace

void LimitToWindows1250(QLineEdit& edit, int max_bytes) {
  // The property is what FirstRefusedWindows1250Entry looks for. The validator is parented to the
  // edit, so it goes when the edit does.
  edit.setProperty(kWindows1250Property, max_bytes);
  edit.setValidator(new TWindows1250LengthValidator(max_bytes, &edit));
}

void LimitToWindows1250(QPlainTextEdit& edit, int max_bytes) {
  edit.setProperty(kWindows1250Property, max_bytes);
  // A plain-text edit takes no validator, so each change is checked after the fact and undone if
  // too long.
  QObject::connect(&edit, &QPlainTextEdit::textChanged, &edit, [&edit, max_bytes] {
    const QString text = edit.toPlainText();
    if (FitsWindows1250Length(text, max_bytes)) {
      // This property holds the last text that fit, which is what a refused change restores.
      edit.setProperty(kAcceptedTextProperty, text);
      return;
    }
    // The blocker keeps setPlainText from firing textChanged back into this handler.
    const QSignalBlocker blocker(&edit);
    edit.setPlainText(edit.property(kAcceptedTextProperty).toString());
    edit.moveCursor(QTextCursor::End);
  });
}

TRefusedEntry FirstRefusedWindows1250Entry(const QWidget& root) {
  // findChildren searches the whole tree below root, so edits nested in panels or pages are found
  // too.
  for (QWidget* control : root.findChildren<QWidget*>()) {
    if (!control->property(kWindows1250Property).isValid()) continue;
    const auto* line = qobject_cast<QLineEdit*>(control);
    const auto* memo = qobject_cast<QPlainTextEdit*>(control);
    // A marked control that is neither kind yields empty text, which always converts.
    const QString text = line ? line->text() : memo ? memo->toPlainText() : QString();
    std::string bytes;
    std::string refused;
    if (!TryUtf8ToWindows1250(FromQString(text), bytes, &refused))
      return {control, refused, line && line->echoMode() != QLineEdit::Normal};
  }
  // A null control means no marked edit holds an unconvertible character.
  return {};
}

void MakeLabelsPlainText(QWidget& root) {
  for (QLabel* label : root.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Escaping shows markup as literal characters, and white-space:pre keeps runs of spaces and line
  // breaks.
  return "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}

TPanel::TPanel(const std::string& name, QWidget* parent) : QFrame(parent) {
  setObjectName(ToQString(name));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void TPanel::SetCaption(const std::string& caption) {
  // An unchanged caption skips the repaint.
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void TPanel::SetColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  setPalette(pal);
  // Without auto-fill, the Window colour set above would not be painted behind the panel.
  setAutoFillBackground(true);
}

void TPanel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TPanel::SetWordWrap(bool wrap) {
  word_wrap_ = wrap;
  update();
}

QString TPanel::ShownCaption() const {
  if (word_wrap_) return ToQString(caption_);
  return fontMetrics().elidedText(ToQString(caption_), Qt::ElideRight, contentsRect().width());
}

bool TPanel::CaptionFits() const {
  const QRect room = contentsRect();
  const QRect needed =
      fontMetrics().boundingRect(room, alignment_ | Qt::TextWordWrap, ToQString(caption_));
  // A wrapped caption grows downward, so only its height can overflow; an unwrapped one can
  // overflow only in width.
  return word_wrap_ ? needed.height() <= room.height() : needed.width() <= room.width();
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.empty()) return;
  QPainter painter(this);
  const int wrap = word_wrap_ ? int(Qt::TextWordWrap) : 0;
  painter.drawText(contentsRect(), alignment_ | Qt::AlignVCenter | wrap, ShownCaption());
}

TImage::TImage(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
}

void TImage::SetBitmap(const TBitmap& bitmap) {
  // A camera shows one picture size after another: the last picture's memory takes the next one
  // (scanLine detaches it first when a caller still holds a copy).
  if (picture_.size() != QSize(bitmap.Width(), bitmap.Height()) ||
      picture_.format() != QImage::Format_BGR888)
    picture_ = QImage(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  // Three bytes per pixel, copied row by row because the two strides may differ: a width of 641
  // gives 1923 bytes of pixels, while QImage pads each row to 1924.
  const size_t row_bytes = static_cast<size_t>(bitmap.Width()) * 3;
  for (int y = 0; y < bitmap.Height(); ++y)
    std::memcpy(picture_.scanLine(y), bitmap.ScanLine(y), row_bytes);
  update();
}

TBitmap TImage::GetBitmap() const {
  if (picture_.isNull()) return {};
  // SetPicture may have installed any format, so the picture is converted to match TBitmap's byte
  // order.
  const QImage picture = picture_.convertToFormat(QImage::Format_BGR888);
  TBitmap bitmap(picture.width(), picture.height());
  for (int y = 0; y < picture.height(); ++y)
    std::memcpy(bitmap.ScanLine(y), picture.constScanLine(y), picture.width() * 3);
  return bitmap;
}

void TImage::ShowBitmap(const TBitmap& bitmap) {
  // The QImage wraps the bitmap's own buffer and stride instead of copying them.
  SetPicture(QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(),
                    QImage::Format_BGR888));
}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TImage::SetStretch(bool stretch, bool proportional) {
  stretch_ = stretch;
  proportional_ = proportional;
  update();
}

void TImage::SetCenter(bool center) {
  center_ = center;
  update();
}

QRect TImage::PictureRect() const {
  QSize size = picture_.size();
  if (stretch_ && !size.isEmpty()) {
    // For example, a 640×480 picture in an 800×800 control becomes 800×600 when proportional, or
    // 800×800 when not.
    size = proportional_ ? size.scaled(this->size(), Qt::KeepAspectRatio) : this->size();
  }
  if (!center_) return {QPoint(0, 0), size};
  // Centring a picture larger than the control gives a negative offset: an 800-wide picture in a
  // 600-wide control starts at x = -100.
  return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(PictureRect(), picture_);
}

TTabSheet::TTabSheet(const std::string& name, QWidget* parent) : QWidget(parent) {
  setObjectName(ToQString(name));
}

void TTabSheet::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  // Changed is emitted only when the value actually changes.
  emit Changed();
}

void TTabSheet::SetTag(int64_t tag) {
  if (tag == tag_) return;
  tag_ = tag;
  emit Changed();
}

QToolButton* AddToolButton(QToolBar* bar, const char* name, QStyle::StandardPixmap icon,
                           bool visible) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setIcon(bar->style()->standardIcon(icon));
  // addWidget returns the action that owns the button's place, and visibility is set there because
  // the tool bar controls its widgets through their actions.
  bar->addWidget(button)->setVisible(visible);
  return button;
}

}  // namespace lkp
