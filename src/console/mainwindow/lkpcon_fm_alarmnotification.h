#pragma once
// The alarm notification window: the training question as a window of its own, with a tool bar
// that switches training mode off (ToolButton1) or only closes (ToolButton2). Created at
// start-up; the main window asks through its own panel.

#include <functional>

#include "platform/forms.h"

namespace lkp {

class TTrainingQuestion;

class Tfm_lkpcon_alarmnotification : public TForm {
  Q_OBJECT

 public:
  explicit Tfm_lkpcon_alarmnotification(std::function<void()> training_mode_off);

  void ToolButton1Click();
  void ToolButton2Click();

 private:
  void TrainingModeOffAndClose();

  std::function<void()> training_mode_off_;
  TTrainingQuestion* Notebook1;
};

}  // namespace lkp
