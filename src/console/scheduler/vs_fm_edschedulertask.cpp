/*
 * Builds the dialog for entering a scheduler task. It holds a date, a time, an action from the
 * list handed in, repeat hours, and weekday boxes with a preset list, laid out beside a two-button
 * tool bar. BuildEvent reads the fields into a task record. The confirm button sets confirmed_
 * before closing; cancel only closes.
 */
#include "console/scheduler/vs_fm_edschedulertask.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>

#include "console/lang/EdEventForm_lgd.h"
#include "console/scheduler/vs_du_schedulertexts.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/clock.h"

namespace lkp {

namespace {

// The boxes each preset ticks, bit 0 Monday.
constexpr uint8_t kPresets[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x1F, 0x60, 0x7F};

// The label gets only its object name here. owner becomes its Qt parent, which deletes it.
QLabel* AddLabel(QWidget* owner, const char* name) {
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  return label;
}

}  // namespace

TEdEventForm::TEdEventForm(const std::vector<TSchedulerAction>& actions)
    : TTranslatedForm("EdEventForm", "vs_fm_edschedulertask", "lgd_edschedulertask",
                      &lang_tables::EdEventForm) {
  SetPosition(TPosition::poScreenCenter);

  // The date starts at today and the time at midnight.
  const TDateTimeParts today = DecodeDateTime(Now());
  DateTimePicker1 = new QDateEdit(QDate(today.year, today.month, today.day), this);
  DateTimePicker1->setObjectName("DateTimePicker1");
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker1->setDisplayFormat("dd.MM.yyyy");
  DateTimePicker2 = new QTimeEdit(QTime(0, 0, 0), this);
  DateTimePicker2->setObjectName("DateTimePicker2");
  DateTimePicker2->setDisplayFormat("HH:mm:ss");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  for (const TSchedulerAction& action : actions)
    ComboBox1->addItem(ToQString(action.name), action.id);
  // With no actions nothing is selected, and BuildEvent then uses action id 0.
  ComboBox1->setCurrentIndex(actions.empty() ? -1 : 0);
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName("SpinEdit1");
  // 0 stands for no repeat: the texts show no replan part and no unit word for it.
  SpinEdit1->setRange(0, kMaxRepeatHours);
  Label5 = AddLabel(this, "Label5");
  connect(SpinEdit1, &QSpinBox::valueChanged, this, &TEdEventForm::SpinEdit1Change);

  auto* fields = new QGridLayout;
  fields->addWidget(AddLabel(this, "Label4"), 0, 0);
  fields->addWidget(AddLabel(this, "Label3"), 0, 1);
  fields->addWidget(DateTimePicker1, 1, 0);
  fields->addWidget(DateTimePicker2, 1, 1);
  fields->addWidget(AddLabel(this, "Label2"), 2, 0, 1, 2);
  fields->addWidget(ComboBox1, 3, 0, 1, 2);
  fields->addWidget(AddLabel(this, "Label1"), 4, 0, 1, 2);
  auto* repeat = new QHBoxLayout;
  repeat->addWidget(SpinEdit1);
  repeat->addWidget(Label5, 1);
  fields->addLayout(repeat, 5, 0, 1, 2);

  auto* days = new QGroupBox(this);
  days->setObjectName("GroupBox1");
  auto* day_layout = new QGridLayout(days);
  for (int day = 0; day < 7; ++day) {
    CheckBoxes[day] = new QCheckBox(days);
    CheckBoxes[day]->setObjectName(QString("CheckBox%1").arg(day + 1));
    // Monday to Thursday fill column 0, rows 0-3, and Friday to Sunday fill column 1, rows 0-2.
    // This leaves row 3 of column 1 for the preset list.
    day_layout->addWidget(CheckBoxes[day], day % 4, day / 4);
  }
  ComboBox2 = new QComboBox(days);
  ComboBox2->setObjectName("ComboBox2");
  day_layout->addWidget(ComboBox2, 3, 1);
  // Only the user's choice ticks boxes, not the items a language switch puts in.
  connect(ComboBox2, &QComboBox::activated, this, &TEdEventForm::ComboBox2Change);
  fields->addWidget(days, 6, 0, 1, 2);

  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tool_bar->setIconSize(QSize(24, 24));
  auto* confirm = new QToolButton(tool_bar);
  confirm->setObjectName("ToolButton1");
  confirm->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  auto* cancel = new QToolButton(tool_bar);
  cancel->setObjectName("ToolButton2");
  cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  tool_bar->addWidget(confirm);
  tool_bar->addWidget(cancel);
  connect(confirm, &QToolButton::clicked, this, &TEdEventForm::ToolButton1Click);
  connect(cancel, &QToolButton::clicked, this, &TEdEventForm::ToolButton2Click);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addWidget(tool_bar);
  // The dialog is fixed at the layout's preferred size, at least 330 pixels wide.
  setFixedSize(sizeHint().expandedTo(QSize(330, 0)));
  // Sets the unit label for the spin box's starting value 0, which gives an empty word.
  SpinEdit1Change();
  Loaded();
}

TMibEvent TEdEventForm::BuildEvent() const {
  TMibEvent event;
  const QDate date = DateTimePicker1->date();
  const QTime time = DateTimePicker2->time();
  // Combined as the date routines do: before 30.12.1899 the time of day still counts forward.
  event.start_time = EncodeDateTime(
      {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0});
  event.action_id = ComboBox1->currentIndex() < 0 ? 0 : ComboBox1->currentData().toInt();
  for (int day = 0; day < 7; ++day)
    if (CheckBoxes[day]->isChecked()) event.weekdays |= static_cast<uint8_t>(1 << day);
  event.repeat_hours = SpinEdit1->value();
  // last_run is now, so a weekly task whose days include today counts as already run today and
  // first runs on a later selected day.
  event.last_run = Now();
  return event;
}

void TEdEventForm::SpinEdit1Change() {
  // When the user has cleared the box, the label shows no word, whatever value() still holds.
  const bool empty = SpinEdit1->cleanText().isEmpty();
  Label5->setText(ToQString(empty ? std::string() : RepeatUnitWord(SpinEdit1->value())));
}

void TEdEventForm::ComboBox2Change() {
  const int item = ComboBox2->currentIndex();
  // A preset index outside the ten-entry table, or no current item, leaves the boxes as they are.
  if (item < 0 || item >= static_cast<int>(std::size(kPresets))) return;
  for (int day = 0; day < 7; ++day) CheckBoxes[day]->setChecked((kPresets[item] >> day) & 1);
}

void TEdEventForm::ToolButton1Click() {
  // The flag is set before close, so it is already true when the close is handled.
  confirmed_ = true;
  close();
}

void TEdEventForm::ToolButton2Click() {
  close();
}

}  // namespace lkp
