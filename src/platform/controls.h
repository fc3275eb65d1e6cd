#pragma once
// The framework controls that have no Qt widget of their own: a panel with a caption, an image
// with a hint, and a page of a page control whose caption is its tab's text; and the limits an
// edit puts on what is typed.

#include <QFrame>
#include <QImage>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <limits>
#include <string>

#include "platform/colors.h"

class QLineEdit;
class QPlainTextEdit;

class QToolBar;
class QToolButton;

namespace lkp {

class TBitmap;

// Holds an edit to a text that leaves the program in Windows-1250: one longer than `max_bytes`
// there is refused as it is typed or pasted (the edit keeps its text). A character without a
// Windows-1250 form goes in as typed: the window refuses the whole entry, with a message, when it
// takes it (FirstRefusedWindows1250Entry), so what is stored is what was typed, or nothing.
constexpr int kWindows1250AnyLength = std::numeric_limits<int>::max();
void LimitToWindows1250(QLineEdit& edit, int max_bytes);
void LimitToWindows1250(QPlainTextEdit& edit, int max_bytes);

struct TRefusedEntry {
  QWidget* control = nullptr;  // none: every entry can be stored
  std::string characters;      // those without a Windows-1250 form, each once
  bool password = false;       // its characters are not to be shown
};
// The first edit under `root` held to Windows-1250 whose text cannot be stored as typed.
TRefusedEntry FirstRefusedWindows1250Entry(const QWidget& root);

// Every label under `root` shows its text as it stands: names, server replies and log lines are
// never read as markup.
void MakeLabelsPlainText(QWidget& root);
// A tool tip that shows `text` as it stands, also when it looks like markup.
QString PlainToolTip(const QString& text);

class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(const std::string& name, QWidget* parent = nullptr);
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetColor(TColor color);
  // Centred unless told otherwise.
  void SetAlignment(Qt::Alignment alignment);
  // A wrapped caption takes as many lines as it needs.
  void SetWordWrap(bool wrap);
  // The caption as drawn: unless wrapped, cut with an ellipsis where it is wider than the panel.
  QString ShownCaption() const;
  bool CaptionFits() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string caption_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  bool word_wrap_ = false;
};

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(const std::string& name, QWidget* parent = nullptr);
  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);
  // Shows a copy of `bitmap`.
  void SetBitmap(const TBitmap& bitmap);
  // A copy of the picture shown; empty when there is none.
  TBitmap GetBitmap() const;
  // Shows `bitmap` itself, without a copy: the caller keeps it alive and unchanged until the
  // control shows another picture.
  void ShowBitmap(const TBitmap& bitmap);
  // Without stretching the picture is drawn at its size from the top-left corner (or centred).
  // Stretched it fills the control, or with `proportional` the largest box of its proportions
  // that fits.
  void SetStretch(bool stretch, bool proportional = false);
  void SetCenter(bool center);
  // Where the picture is drawn, in the control's coordinates.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool stretch_ = false;
  bool proportional_ = false;
  bool center_ = false;
};

class TTabSheet : public QWidget {
  Q_OBJECT

 public:
  explicit TTabSheet(const std::string& name, QWidget* parent = nullptr);
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The design keeps a value of its own here; the page controls use it as the tab colour.
  int64_t Tag() const { return tag_; }
  void SetTag(int64_t tag);

 signals:
  void Changed();

 private:
  std::string caption_;
  int64_t tag_ = 0;
};

// A tool button named `name` with a standard icon, added to `bar`; a hidden one is hidden through
// its tool bar action, as a tool bar shows and hides its widgets.
QToolButton* AddToolButton(QToolBar* bar, const char* name, QStyle::StandardPixmap icon,
                           bool visible = true);

}  // namespace lkp
