#pragma once
// The task editor: a new task's date and time, action, repeat hours and weekdays.

#include <vector>

#include "base/translated_form.h"
#include "console/scheduler/vs_du_schedulerevent.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QTimeEdit;

namespace lkp {

struct TSchedulerAction;

class TEdEventForm : public TTranslatedForm {
  Q_OBJECT

 public:
  static constexpr int kMaxRepeatHours = 100;

  // Offers `actions` in their order, the first selected; today at 00:00:00, no repeat.
  explicit TEdEventForm(const std::vector<TSchedulerAction>& actions);

  bool Confirmed() const { return confirmed_; }
  // The task the controls describe, last run now.
  TMibEvent BuildEvent() const;

  void SpinEdit1Change();
  void ComboBox2Change();
  void ToolButton1Click();
  void ToolButton2Click();

 private:
  QDateEdit* DateTimePicker1;
  QTimeEdit* DateTimePicker2;
  QComboBox* ComboBox1;
  QSpinBox* SpinEdit1;
  QLabel* Label5;
  QCheckBox* CheckBoxes[7];
  QComboBox* ComboBox2;
  bool confirmed_ = false;
};

}  // namespace lkp
