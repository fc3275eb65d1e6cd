/*
 * Builds the training-mode question as a two-page stacked panel. The first page asks whether the
 * alarm was right; its No button turns to the second page of three tuning choices. The Yes button
 * and the tuning buttons call the matching callbacks in TAnswers. The texts are put into the
 * controls by object name from kTexts, in Czech or English, at construction and at every Ask. The
 * panel watches its parent's resizes to stay centred.
 */
#include "console/mainwindow/lkpcon_training_question.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "base/kv_lang_manager.h"
#include "platform/colors.h"
#include "platform/controls.h"
#include "platform/user_actions.h"

namespace lkp {
namespace {

// Each control's text in Czech and in English.
struct TQuestionText {
  const char* name;
  const char* czech;
  const char* english;
};
// Each name must match an objectName set in the constructor, since ApplyTexts finds controls by
// it. A name with no control is skipped.
constexpr TQuestionText kTexts[] = {
    {"Label1",
     "Program zaznamenal pohyb v režimu učení. Byl poplach oprávněný? Jestliže šlo o planý "
     "poplach, odpovězte \"Ne\".",
     "The program detected motion in the training mode. Was the alarm right? If it was a false "
     "alarm, answer \"No\"."},
    {"BitBtn1", "&Ne", "&No"},
    {"BitBtn2", "Ano", "Yes"},
    {"CheckBox1", "Příště nezobrazovat", "Do not show next time"},
    {"Label2",
     "Detektor pohybu je třeba doladit, aby nevyhlašoval plané poplachy. Vyberte jednu z "
     "možností:",
     "The motion detector needs fine-tuning so that it raises no false alarms. Choose one of "
     "these:"},
    {"BitBtn3", "Jemně doladit", "Fine-tune"},
    {"BitBtn4", "Nastavit ručně", "Set manually"},
    {"BitBtn5", "Znovu automaticky", "Again automatically"},
};

// Pages are indexed in the order they are made, so the question is page 0 and the tuning choices
// page 1. The No button depends on that order.
QWidget* Page(QStackedWidget* pages, const char* label_name) {
  auto* page = new QWidget(pages);
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(page);
  label->setObjectName(label_name);
  label->setWordWrap(true);
  layout->addWidget(label);
  pages->addWidget(page);
  return page;
}

// The wrapper checks click before calling it, so an empty callback from TAnswers leaves its button
// doing nothing.
QPushButton* Button(QWidget* page, QBoxLayout* row, const char* name, std::function<void()> click) {
  auto* button = new QPushButton(page);
  button->setObjectName(name);
  ConnectUserAction(button, &QPushButton::clicked, page, [click = std::move(click)] {
    if (click) click();
  });
  row->addWidget(button);
  return button;
}

}  // namespace

TTrainingQuestion::TTrainingQuestion(const char* name, QWidget* parent, TAnswers answers)
    : QStackedWidget(parent) {
  setObjectName(name);
  setFrameShape(QFrame::Panel);
  // Its own colours: the main window behind it is black.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, ToQColor(clBtnFace));
  colours.setColor(QPalette::WindowText, ToQColor(clBlack));
  setPalette(colours);
  setAutoFillBackground(true);
  // The fixed width makes the word-wrapped labels grow in height instead. Centre then takes the
  // size that adjustSize settles on.
  setFixedWidth(300);

  QWidget* question = Page(this, "Label1");
  auto* answer_row = new QHBoxLayout;
  // Index 1 is the tuning page, built second below.
  Button(question, answer_row, "BitBtn1", [this] { setCurrentIndex(1); });
  Button(question, answer_row, "BitBtn2", answers.right);
  // This cast holds because Page gives every page a QVBoxLayout.
  static_cast<QVBoxLayout*>(question->layout())->addLayout(answer_row);
  CheckBox1 = new QCheckBox(question);
  CheckBox1->setObjectName("CheckBox1");
  question->layout()->addWidget(CheckBox1);

  QWidget* tuning = Page(this, "Label2");
  auto* tuning_column = new QVBoxLayout;
  Button(tuning, tuning_column, "BitBtn3", answers.fine_tune);
  Button(tuning, tuning_column, "BitBtn4", answers.set_manually);
  Button(tuning, tuning_column, "BitBtn5", answers.again_automatically);
  static_cast<QVBoxLayout*>(tuning->layout())->addLayout(tuning_column);

  ApplyTexts();
  // The filter lets eventFilter re-centre the panel whenever the parent is resized.
  if (parent) parent->installEventFilter(this);
}

void TTrainingQuestion::ApplyTexts() {
  const bool czech = LangManager().Language() == kvlCzech;
  for (const TQuestionText& text : kTexts) {
    const QString shown = QString::fromUtf8(czech ? text.czech : text.english);
    if (auto* label = findChild<QLabel*>(text.name)) label->setText(shown);
    // Both lookups run because a name may belong to a label or a button. CheckBox1 is reached by
    // the second lookup, since a QCheckBox is a QAbstractButton.
    if (auto* button = findChild<QAbstractButton*>(text.name)) button->setText(shown);
  }
}

void TTrainingQuestion::Ask() {
  // The texts are read again here, so a language changed since construction is shown.
  ApplyTexts();
  setCurrentIndex(0);
  CheckBox1->setChecked(false);
}

bool TTrainingQuestion::DoNotShowAgain() const {
  // A tick counts only while the box is offered; a tick left in a hidden box is ignored.
  return offered_ && CheckBox1->isChecked();
}

void TTrainingQuestion::SetDoNotShowAgainOffered(bool offered) {
  offered_ = offered;
  CheckBox1->setVisible(offered);
}

void TTrainingQuestion::Centre() {
  // This does nothing without a parent or when the panel is a top-level window.
  if (!parentWidget() || isWindow()) return;
  adjustSize();
  // Example: in an 800x600 parent, a 300x200 panel moves to (250, 200).
  move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
}

bool TTrainingQuestion::eventFilter(QObject* watched, QEvent* event) {
  // Only the parent's resizes re-centre the panel, and only while it is visible within the parent.
  // The event is still passed on, never consumed.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisibleTo(parentWidget()))
    Centre();
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace lkp
