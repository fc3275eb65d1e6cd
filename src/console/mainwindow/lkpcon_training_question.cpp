#include "console/mainwindow/lkpcon_training_question.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "platform/colors.h"
#include "platform/controls.h"

namespace lkp {
namespace {

QWidget* Page(QStackedWidget* pages, const char* label_name, const char* text) {
  auto* page = new QWidget(pages);
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(QString::fromUtf8(text), page);
  label->setObjectName(label_name);
  label->setWordWrap(true);
  layout->addWidget(label);
  pages->addWidget(page);
  return page;
}

QPushButton* Button(QWidget* page, QBoxLayout* row, const char* name, const char* caption,
                    std::function<void()> click) {
  auto* button = new QPushButton(QString::fromUtf8(caption), page);
  button->setObjectName(name);
  QObject::connect(button, &QPushButton::clicked, page, [click = std::move(click)] {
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
  setFixedWidth(300);

  QWidget* question = Page(this, "Label1",
                           "Program zaznamenal pohyb v režimu učení. Byl poplach oprávněný? "
                           "Jestliže šlo o planý poplach, odpovězte \"Ne\".");
  auto* answer_row = new QHBoxLayout;
  Button(question, answer_row, "BitBtn1", "&Ne", [this] { setCurrentIndex(1); });
  Button(question, answer_row, "BitBtn2", "Ano", answers.right);
  static_cast<QVBoxLayout*>(question->layout())->addLayout(answer_row);
  CheckBox1 = new QCheckBox(QString::fromUtf8("Příště nezobrazovat"), question);
  CheckBox1->setObjectName("CheckBox1");
  question->layout()->addWidget(CheckBox1);

  QWidget* tuning = Page(this, "Label2",
                         "Detektor pohybu je třeba doladit, aby nevyhlašoval plané poplachy. "
                         "Vyberte jednu z možností:");
  auto* tuning_column = new QVBoxLayout;
  Button(tuning, tuning_column, "BitBtn3", "Jemně doladit", answers.fine_tune);
  Button(tuning, tuning_column, "BitBtn4", "Nastavit ručně", answers.set_manually);
  Button(tuning, tuning_column, "BitBtn5", "Znovu automaticky", answers.again_automatically);
  static_cast<QVBoxLayout*>(tuning->layout())->addLayout(tuning_column);

  if (parent) parent->installEventFilter(this);
}

void TTrainingQuestion::Ask() {
  setCurrentIndex(0);
  CheckBox1->setChecked(false);
}

bool TTrainingQuestion::DoNotShowAgain() const {
  return offered_ && CheckBox1->isChecked();
}

void TTrainingQuestion::SetDoNotShowAgainOffered(bool offered) {
  offered_ = offered;
  CheckBox1->setVisible(offered);
}

void TTrainingQuestion::Centre() {
  if (!parentWidget() || isWindow()) return;
  adjustSize();
  move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
}

bool TTrainingQuestion::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisibleTo(parentWidget()))
    Centre();
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace lkp
