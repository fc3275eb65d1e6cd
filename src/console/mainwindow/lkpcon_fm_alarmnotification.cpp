/*
 * Builds the training-question window, with a tool bar above a TTrainingQuestion panel in one
 * vertical layout. ToolButton1 and the panel's first answer both run the training-mode-off
 * callback and then close. ToolButton2 and the other three answers only close. The question is
 * asked again each time the window is shown.
 */
#include "console/mainwindow/lkpcon_fm_alarmnotification.h"

#include <QBoxLayout>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "console/mainwindow/lkpcon_training_question.h"
#include "platform/controls.h"
#include "platform/user_actions.h"

namespace lkp {

Tfm_lkpcon_alarmnotification::Tfm_lkpcon_alarmnotification(std::function<void()> training_mode_off)
    : TForm("fm_lkpcon_alarmnotification"), training_mode_off_(std::move(training_mode_off)) {
  SetPosition(TPosition::poScreenCenter);
  SetCaption(ApplicationTitle());
  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  // Adds a named button with a standard icon and routes its clicks to the given member handler
  // through ConnectUserAction.
  auto tool = [&](const char* name, QStyle::StandardPixmap icon,
                  void (Tfm_lkpcon_alarmnotification::*click)()) {
    QToolButton* button = AddToolButton(tool_bar, name, icon);
    ConnectUserAction(button, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
  };
  tool("ToolButton1", QStyle::SP_DialogNoButton, &Tfm_lkpcon_alarmnotification::ToolButton1Click);
  tool("ToolButton2", QStyle::SP_DialogCloseButton,
       &Tfm_lkpcon_alarmnotification::ToolButton2Click);

  const auto close_only = [this] { close(); };
  // The four answer handlers go in order, and only the first one switches training mode off.
  Notebook1 = new TTrainingQuestion(
      "Notebook1", this,
      {[this] { TrainingModeOffAndClose(); }, close_only, close_only, close_only});
  // The "do not show again" choice is not offered in this window.
  Notebook1->SetDoNotShowAgainOffered(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tool_bar);
  layout->addWidget(Notebook1);
  OnShow = [this] { Notebook1->Ask(); };
}

void Tfm_lkpcon_alarmnotification::ToolButton1Click() {
  TrainingModeOffAndClose();
}

void Tfm_lkpcon_alarmnotification::ToolButton2Click() {
  close();
}

void Tfm_lkpcon_alarmnotification::TrainingModeOffAndClose() {
  // An empty callback is skipped, and the window still closes.
  if (training_mode_off_) training_mode_off_();
  close();
}

}  // namespace lkp
