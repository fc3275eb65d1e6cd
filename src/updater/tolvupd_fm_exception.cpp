/*
 * Builds and shows the updater's modal service message window. The constructor lays out a picture
 * and word-wrapped text above a separator and an OK button. SetMessage fills the caption, text and
 * picture before ShowModal runs. ServiceMessageLine gives a message the one-line form that both
 * this window and standard error get. ShowServiceMessage runs the three steps on a window that
 * lives only for the call.
 */
#include "updater/tolvupd_fm_exception.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "platform/plain_text.h"

namespace lkp {

Tfm_exception::Tfm_exception() : TForm("fm_exception") {
  SetCaption("Update package mesage");
  SetPosition(TPosition::poScreenCenter);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(32, 32);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* button = new QPushButton("&OK", this);
  button->setObjectName("Button1");
  // OK sets mrOk as the modal result, which is what ends ShowModal.
  connect(button, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });

  auto* message = new QHBoxLayout;
  message->addWidget(Image1, 0, Qt::AlignTop);
  message->addWidget(Label1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(message, 1);
  layout->addWidget(line);
  layout->addWidget(button, 0, Qt::AlignRight);
  resize(380, 150);
}

void Tfm_exception::SetMessage(const std::string& caption, const std::string& text, int kind) {
  SetCaption(caption);
  Label1->setText(ToQString(text));
  // Kinds 1, 3 or -1 all fall through to the warning picture.
  const QStyle::StandardPixmap picture = kind == 0   ? QStyle::SP_MessageBoxCritical
                                         : kind == 2 ? QStyle::SP_MessageBoxInformation
                                                     : QStyle::SP_MessageBoxWarning;
  Image1->setPixmap(style()->standardIcon(picture).pixmap(32, 32));
}

std::string Tfm_exception::Text() const {
  return FromQString(Label1->text());
}

std::string ServiceMessageLine(const std::string& text) {
  std::string line(TrimBlanks(OneLine(text)));
  // "Disk full" becomes "Disk full.", an empty text becomes "." alone, and a text already ending
  // in "." is left as it is.
  if (line.empty() || !line.ends_with('.')) line += '.';
  return line;
}

void ShowServiceMessage(const std::string& caption, const std::string& text, int kind) {
  // The window lives on the stack, so it is destroyed as soon as ShowModal returns.
  Tfm_exception window;
  window.SetMessage(caption, text, kind);
  window.ShowModal();
}

}  // namespace lkp
