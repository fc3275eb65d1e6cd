/*
 * Draws through Qt: a QPainter paints on a QImage laid over the bitmap's own pixel memory as
 * 24-bit B, G, R, so every call changes the bitmap at once. Qt's painter has no brush style of
 * this kind, so the canvas keeps brush colour, brush style, font and current position itself; text
 * swaps the pen to the font's colour for the drawing and puts the old pen back. A prepared text is
 * measured at construction and, from its second drawing on, drawn from a QStaticText reused on the
 * thread that made it. A keyed picture is split into runs when it is made and drawn by copying row
 * pieces.
 */
#include "platform/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace lkp {

namespace {

QColor ToQColor(TColor color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QFont ToQFont(const TFont& font) {
  // A size of 0 or less would give no usable pixel size, so the max keeps it at 1; 12 points
  // become (1152 + 36) / 72 = 16 pixels.
  QFont result(QString::fromStdString(font.name));
  // Points to pixels at 96 DPI, rounded as the designs expect: a 10-point font is 13 pixels.
  result.setPixelSize(std::max(1, (font.size * 96 + 36) / 72));
  result.setBold(font.bold);
  result.setItalic(font.italic);
  return result;
}

// The image shares the bitmap's memory without copying, three bytes per pixel, so it is good only
// while the bitmap keeps that memory; it is used for a single drawImage.
QImage Wrap(const TBitmap& bitmap) {
  // Read-only use: the const constructor never writes into the memory.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(),
                QImage::Format_BGR888);
}

}  // namespace

// Converts the size the same way the canvas does, so this matches the cy of TextExtent in that
// font.
int GetFontHeight(const TFont& font) {
  return QFontMetrics(ToQFont(font)).height();
}

struct TPreparedText::Layout {
  QFont font;
  QString text;
  // Distance from the top to the baseline: drawText takes a baseline point, while TextOut's y is
  // the top.
  int ascent = 0;
  // A layout breaks lines and sets tabs where a one-line drawing does not.
  bool one_line = true;
  bool drawn = false;
  // Empty until a one-line text is drawn a second time; dropped when the text is drawn on another
  // thread.
  std::optional<QStaticText> static_text;
  // The layout holds font engines of the thread that made it, which that thread may use meanwhile.
  std::thread::id static_text_thread;
};

TPreparedText::TPreparedText(const std::string& text, const TFont& font)
    : text_(text), font_(font), layout_(std::make_unique<Layout>()) {
  layout_->font = ToQFont(font);
  layout_->text = QString::fromStdString(text);
  const QFontMetrics metrics(layout_->font);
  extent_ = {metrics.horizontalAdvance(layout_->text), metrics.height()};
  layout_->ascent = metrics.ascent();
  // Any control character (tab and newline included) or a Unicode line or paragraph separator
  // makes the text multi-line, and then it is always drawn with drawText.
  layout_->one_line = std::none_of(layout_->text.begin(), layout_->text.end(), [](QChar c) {
    return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
  });
}

// Defaulted here, where Layout is complete, as a unique_ptr of an incomplete type requires.
TPreparedText::~TPreparedText() = default;
TPreparedText::TPreparedText(TPreparedText&&) noexcept = default;
TPreparedText& TPreparedText::operator=(TPreparedText&&) noexcept = default;

// Each row is scanned as key pixels skipped, then non-key pixels collected into a half-open run;
// with key K, the row K A A K gives {y, 1, 3}, and a row of only K gives no run.
TKeyedPicture::TKeyedPicture(const TBitmap& picture, TColor key) : picture_(picture), key_(key) {
  for (int y = 0; y < picture.Height(); ++y) {
    int x = 0;
    while (x < picture.Width()) {
      while (x < picture.Width() && picture.Pixel(x, y) == key) ++x;
      const int left = x;
      while (x < picture.Width() && picture.Pixel(x, y) != key) ++x;
      if (x > left) runs_.push_back({y, left, x});
    }
  }
}

struct TCanvas::Painter {
  explicit Painter(TBitmap& bitmap)
      : image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(),
              QImage::Format_BGR888),
        painter(&image) {}
  // Declared before the painter so it is built first and outlives it; the painter takes its
  // address.
  QImage image;
  QPainter painter;
  QPoint position;
  TFont font;
  TColor brush_color = 0xFFFFFF;
  TBrushStyle brush_style = TBrushStyle::bsSolid;

  // The width of `text` in the current font. Callers measure a text and then draw it, and
  // measuring shapes the whole text: the last answer is kept.
  int Advance(const QString& text) {
    const QFont& current = painter.font();
    // A negative width means nothing was measured yet; a new text or font measures again, so
    // TextExtent followed by TextOut of the same text measures once.
    if (measured_width < 0 || text != measured_text || current != measured_font) {
      measured_width = QFontMetrics(current).horizontalAdvance(text);
      measured_text = text;
      measured_font = current;
    }
    return measured_width;
  }
  QString measured_text;
  QFont measured_font;
  int measured_width = -1;
};

TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(bitmap), painter_(std::make_unique<Painter>(bitmap)) {
  // A black one-pixel pen and the default font, so the painter's font and the kept TFont agree
  // from the start.
  SetPen(0);
  SetFont(TFont());
}

TCanvas::~TCanvas() = default;

void TCanvas::SetFont(const TFont& font) {
  painter_->font = font;
  painter_->painter.setFont(ToQFont(font));
}

void TCanvas::SetPen(TColor color, int width) {
  QPen pen(ToQColor(color));
  pen.setWidth(std::max(1, width));
  // Widths below 1 are drawn as 1; miter joins give square rectangle corners.
  pen.setJoinStyle(Qt::MiterJoin);
  painter_->painter.setPen(pen);
}

void TCanvas::SetBrush(TColor color, TBrushStyle style) {
  painter_->brush_color = color;
  painter_->brush_style = style;
}

void TCanvas::FillRect(const TRect& rect) {
  // Uses the brush colour whatever the brush style.
  painter_->painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                             ToQColor(painter_->brush_color));
}

void TCanvas::Rectangle(const TRect& rect) {
  if (painter_->brush_style == TBrushStyle::bsSolid) FillRect(rect);
  // A one-pixel outline of a QRect covers one column and row more than its width and height; {0,
  // 0, 10, 5} becomes QRect(0, 0, 9, 4), outlining columns 0 to 9 and rows 0 to 4.
  painter_->painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void TCanvas::MoveTo(int x, int y) {
  painter_->position = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y) {
  const QPoint from = painter_->position;
  const QPoint to(x, y);
  if (from != to) {
    // The end point belongs to the next line; step back one pixel toward the start.
    const QPointF delta =
        QPointF(to - from) / std::max(std::abs(x - from.x()), std::abs(y - from.y()));
    painter_->painter.drawLine(QPointF(from), QPointF(to) - delta);
  }
  painter_->position = to;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  const QString qtext = QString::fromStdString(text);
  QPainter& painter = painter_->painter;
  const QFontMetrics metrics(painter.font());
  // The width goes through the cache, so a TextExtent of the same text just before costs no second
  // measuring.
  const QRect box(x, y, painter_->Advance(qtext), metrics.height());
  if (painter_->brush_style == TBrushStyle::bsSolid)
    painter.fillRect(box, ToQColor(painter_->brush_color));
  const QPen pen = painter.pen();
  painter.setPen(ToQColor(painter_->font.color));
  painter.drawText(QPoint(x, y + metrics.ascent()), qtext);
  painter.setPen(pen);
}

void TCanvas::TextOut(int x, int y, TPreparedText& text) {
  QPainter& painter = painter_->painter;
  TPreparedText::Layout& layout = *text.layout_;
  if (painter_->brush_style == TBrushStyle::bsSolid) {
    painter.fillRect(QRect(x, y, text.extent_.cx, text.extent_.cy),
                     ToQColor(painter_->brush_color));
  }
  // Both the kept TFont and the painter's font change, so later TextExtent calls measure in the
  // prepared text's font.
  painter_->font = text.font_;
  painter.setFont(layout.font);
  const QPen pen = painter.pen();
  painter.setPen(ToQColor(text.font_.color));
  if (layout.static_text && layout.static_text_thread != std::this_thread::get_id()) {
    layout.static_text.reset();
  }
  // Laying a text out costs more than shaping it for one drawing: only a text drawn again is.
  if (layout.drawn && layout.one_line && !layout.static_text) {
    layout.static_text.emplace(layout.text);
    // Without plain format a text that looks like markup could be shown as rich text.
    layout.static_text->setTextFormat(Qt::PlainText);
    layout.static_text_thread = std::this_thread::get_id();
  }
  if (layout.static_text) {
    // A static text is placed by its top-left corner, so no ascent is added as drawText needs.
    painter.drawStaticText(QPoint(x, y), *layout.static_text);
  } else {
    painter.drawText(QPoint(x, y + layout.ascent), layout.text);
  }
  // Set after the drawing, so a text's first drawing always goes through drawText.
  layout.drawn = true;
  painter.setPen(pen);
}

TSize TCanvas::TextExtent(const std::string& text) {
  const QFontMetrics metrics(painter_->painter.font());
  return {painter_->Advance(QString::fromStdString(text)), metrics.height()};
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& source) {
  // drawImage scales the wrapped source into the destination rectangle.
  if (source.Empty()) return;
  painter_->painter.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()),
                              Wrap(source));
}

void TCanvas::Draw(int x, int y, const TBitmap& source) {
  StretchDraw({x, y, x + source.Width(), y + source.Height()}, source);
}

void TCanvas::DrawTransparent(const TRect& dest, const TBitmap& source, TColor key) {
  if (source.Empty() || dest.Width() <= 0 || dest.Height() <= 0) return;
  // Pixel by pixel: a smoothing painter would blend the key colour into its neighbours.
  const int x0 = std::max(dest.left, 0), x1 = std::min(dest.right, bitmap_.Width());
  const int y0 = std::max(dest.top, 0), y1 = std::min(dest.bottom, bitmap_.Height());
  for (int y = y0; y < y1; ++y) {
    const int sy = static_cast<int>(int64_t{y - dest.top} * source.Height() / dest.Height());
    for (int x = x0; x < x1; ++x) {
      // 64-bit products keep large sizes from overflowing; dest width 20 over source width 10 maps
      // x - left = 7 to column 7 * 10 / 20 = 3.
      const int sx = static_cast<int>(int64_t{x - dest.left} * source.Width() / dest.Width());
      const TColor color = source.Pixel(sx, sy);
      if (color != key) bitmap_.SetPixel(x, y, color);
    }
  }
}

void TCanvas::Draw(int x, int y, const TKeyedPicture& picture) {
  for (const TKeyedPicture::TRun& run : picture.runs_) {
    const int row = y + run.row;
    if (row < 0 || row >= bitmap_.Height()) continue;
    // The run is clipped to the bitmap; at x = -5 a run {0, 2, 8} becomes columns 0 to 2 of the
    // bitmap.
    const int left = std::max(x + run.left, 0), right = std::min(x + run.right, bitmap_.Width());
    if (left >= right) continue;
    // left - x is the source column after clipping (5 in that example); both bitmaps are taken as
    // three bytes per pixel, as the BGR888 wrapping assumes.
    std::memcpy(bitmap_.ScanLine(row) + 3 * left,
                picture.picture_.ScanLine(run.row) + 3 * (left - x),
                3 * static_cast<size_t>(right - left));
  }
}

}  // namespace lkp
