// The scheduler window's dialog: the task list, task information, adding and deleting tasks.
#include "console/scheduler/vs_fm_scheduler.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <mutex>

#include "console/lang/fm_vs_scheduler_lgd.h"
#include "console/scheduler/vs_fm_edschedulertask.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/user_actions.h"

namespace lkp {

namespace {

// Indices passed to LangText. The three column headers are stTitle1 and the two entries after it,
// and each weekday list runs seven entries from Monday, read as stWeekDayMo + day and
// stShortWeekDayMo + day.
enum : int {
  stTitle1 = 6,
  stNotexecuted = 9,
  stLastExecutionTime = 10,
  stHour1 = 11,
  stHour2 = 12,
  stHours = 13,
  stReplan = 14,
  stEventStatePlanned = 15,
  stEventStateRunning = 16,
  stWeekDayMo = 17,
  stShortWeekDayMo = 24,
};

// Each row's task id is stored under this role on its column-0 item, and CurrentId reads it back
// from there.
constexpr int kIdRole = Qt::UserRole;
// The id of no task. The blank placeholder row stores it, CurrentId returns it when no row is
// usable, and BitBtn5Click deletes only ids of 0 and above.
constexpr int kNoTask = -1;
constexpr int kRowHeight = 16;
constexpr int kColumnWidths[] = {165, 175, 131};

// Gives milliseconds since midnight with the date dropped, so that instants on different days
// compare by clock time only. For 01:02:03.004 this is ((1*60+2)*60+3)*1000+4 = 3723004, and 60LL
// keeps the sum in 64 bits.
int64_t TimeOfDayMs(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
}

// Replaces the three items of an existing row with selectable, non-editable ones and tags column 0
// with the id. The row must already exist, because item(row, 0) is dereferenced.
void SetRow(QTableWidget& grid, int row, const std::string (&cells)[3], int32_t id) {
  for (int column = 0; column < 3; ++column) {
    auto* item = new QTableWidgetItem(ToQString(cells[column]));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    grid.setItem(row, column, item);
  }
  grid.item(row, 0)->setData(kIdRole, id);
}

}  // namespace

// Builds the grid and the vertical tool bar, allocates the message window, installs an empty host,
// then applies the language and fills the grid.
Tfm_vs_scheduler::Tfm_vs_scheduler()
    : TTranslatedForm("fm_vs_scheduler", "vs_fm_scheduler", "lgd_scheduler",
                      &lang_tables::fm_vs_scheduler) {
  SetPosition(TPosition::poScreenCenter);

  // The grid starts with one row, which RefreshGrid keeps as a blank placeholder while there are
  // no tasks.
  StringGrid1 = new QTableWidget(1, 3, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setFont(QFont("Arial", 8));
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->verticalHeader()->setVisible(false);
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
  StringGrid1->horizontalHeader()->setHighlightSections(false);
  for (int column = 0; column < 3; ++column)
    StringGrid1->setColumnWidth(column, kColumnWidths[column]);
  // A double-click and the information button both end in StringGrid1DblClick, which reads the
  // current row rather than the clicked cell.
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
          [this] { Guarded(&Tfm_vs_scheduler::StringGrid1DblClick); });

  auto* tool_bar = new QToolBar(this);
  tool_bar->setObjectName("ToolBar1");
  tool_bar->setOrientation(Qt::Vertical);
  tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tool_bar->setIconSize(QSize(24, 24));
  QToolButton* close_button = AddToolButton(tool_bar, "ToolButton1", QStyle::SP_DialogCloseButton);
  QToolButton* information =
      AddToolButton(tool_bar, "ToolButton2", QStyle::SP_MessageBoxInformation);
  QToolButton* add = AddToolButton(tool_bar, "ToolButton3", QStyle::SP_FileDialogNewFolder);
  QToolButton* remove = AddToolButton(tool_bar, "ToolButton4", QStyle::SP_TrashIcon);
  connect(close_button, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_vs_scheduler::BitBtn2Click); });
  connect(information, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_vs_scheduler::StringGrid1DblClick); });
  connect(add, &QToolButton::clicked, this, [this] { Guarded(&Tfm_vs_scheduler::BitBtn1Click); });
  connect(remove, &QToolButton::clicked, this,
          [this] { Guarded(&Tfm_vs_scheduler::BitBtn5Click); });

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->hide();
  auto* list_and_state = new QVBoxLayout;
  list_and_state->addWidget(StringGrid1, 1);
  list_and_state->addWidget(Label1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(list_and_state, 1);
  layout->addWidget(tool_bar);
  setFixedSize(524, 327);

  // The hidden window receives kMsgRefresh, posted by the list's OnChange, and kMsgTick, posted by
  // the thread. WindowProc handles both on this window's thread.
  handle_ = AllocateHWnd([this](TMessage& message) { return WindowProc(message); });
  // SetHost fills in the default keep-awake setter, which StartThread then calls without checking
  // it.
  SetHost({});
  Loaded();
  RefreshGrid();
}

// The thread, which posts ticks to handle_, is stopped before that window is deallocated.
Tfm_vs_scheduler::~Tfm_vs_scheduler() {
  StopThread();
  DeallocateHWnd(handle_);
}

LRESULT Tfm_vs_scheduler::WindowProc(TMessage& message) {
  if (message.message == kMsgRefresh) {
    RefreshGrid();
  } else if (message.message == kMsgTick) {
    ProcessDueEvents();
  }
  return 0;
}

// Relabels the columns at once. The rows, whose texts are also translated, are rebuilt by a posted
// refresh, and only when a list exists.
void Tfm_vs_scheduler::ApplyTexts() {
  StringGrid1->setHorizontalHeaderLabels({ToQString(LangText(stTitle1)),
                                          ToQString(LangText(stTitle1 + 1)),
                                          ToQString(LangText(stTitle1 + 2))});
  if (EventList()) PostMessage(handle_, kMsgRefresh);
}

TSchedulerTexts Tfm_vs_scheduler::Texts() const {
  TSchedulerTexts texts;
  for (int day = 0; day < 7; ++day) {
    texts.weekdays[static_cast<size_t>(day)] = LangText(stWeekDayMo + day);
    texts.short_weekdays[static_cast<size_t>(day)] = LangText(stShortWeekDayMo + day);
  }
  texts.not_executed = LangText(stNotexecuted);
  texts.last_execution_time = LangText(stLastExecutionTime);
  texts.hour1 = LangText(stHour1);
  texts.hour2 = LangText(stHour2);
  texts.hours = LangText(stHours);
  texts.replan = LangText(stReplan);
  texts.planned = LangText(stEventStatePlanned);
  texts.running = LangText(stEventStateRunning);
  return texts;
}

// Cuts the grid back to one blank row with id kNoTask and shows any off reason below it, then adds
// one row per task. The first task reuses row 0 while it is still the placeholder (one row, empty
// first cell), and each later task appends a row. With no list or no tasks, the single blank row
// remains.
void Tfm_vs_scheduler::RefreshGrid() {
  StringGrid1->setRowCount(1);
  SetRow(*StringGrid1, 0, {"", "", ""}, kNoTask);
  const std::string off = OffText();
  Label1->setText(ToQString(off));
  Label1->setVisible(!off.empty());
  const std::shared_ptr<tMibEventList> list = EventList();
  if (!list) return;
  const TSchedulerTexts texts = Texts();
  // One reference instant serves the whole refresh, so every next-run text is counted from the
  // same moment.
  const TDateTime reference = list->ReferenceInstant();
  list->ForEachEvent([&](const TMibEventItem& task) {
    int row = 0;
    if (StringGrid1->rowCount() != 1 || !StringGrid1->item(0, 0)->text().isEmpty()) {
      row = StringGrid1->rowCount();
      StringGrid1->setRowCount(row + 1);
    }
    SetRow(*StringGrid1, row,
           {TaskTimeText(task.event, texts), ActionNameById(task.event.action_id),
            NextRunText(task.event, reference)},
           task.id);
  });
}

// Returns kNoTask when no row is current or its first cell has no item. The placeholder row gives
// kNoTask through its stored id.
int32_t Tfm_vs_scheduler::CurrentId() const {
  const int row = StringGrid1->currentRow();
  if (row < 0 || !StringGrid1->item(row, 0)) return kNoTask;
  return StringGrid1->item(row, 0)->data(kIdRole).toInt();
}

void Tfm_vs_scheduler::Guarded(void (Tfm_vs_scheduler::*command)()) {
  // A task file that cannot be written is told, and the window stays open.
  RunUserAction([this, command] { (this->*command)(); });
}

// The message and the result come from a single OffText call, so they always agree.
bool Tfm_vs_scheduler::SaidOff() {
  const std::string off = OffText();
  if (!off.empty()) ShowMessage(off);
  return !off.empty();
}

// Nothing is added while the scheduler is off, and nothing is added when the editor is cancelled.
void Tfm_vs_scheduler::BitBtn1Click() {
  if (SaidOff()) return;
  const std::shared_ptr<tMibEventList> list = EventList();
  if (!list) return;
  TEdEventForm editor(Actions());
  editor.ShowModal();
  if (!editor.Confirmed()) return;
  TMibEvent event = editor.BuildEvent();
  // A start later today: a weekly task may still run today.
  const TDateTime now = Now();
  // For example, a start at 18:00 added at 09:00 compares 64800000 > 32400000, so last_run becomes
  // now - 1. A start at 08:00 keeps the editor's last run of now.
  if (TimeOfDayMs(event.start_time) > TimeOfDayMs(now)) event.last_run = now - 1;
  list->AddEvent(event);
}

void Tfm_vs_scheduler::BitBtn2Click() {
  close();
}

// The placeholder row, or no selection, gives kNoTask, and then nothing is deleted.
void Tfm_vs_scheduler::BitBtn5Click() {
  if (SaidOff()) return;
  const int32_t id = CurrentId();
  const std::shared_ptr<tMibEventList> list = EventList();
  if (id >= 0 && list) list->DeleteEvent(id, false);
}

void Tfm_vs_scheduler::StringGrid1DblClick() {
  const int row = StringGrid1->currentRow();
  // The placeholder row is recognised by its empty first cell and shows no information.
  if (row < 0 || StringGrid1->item(row, 0)->text().isEmpty()) return;
  const std::shared_ptr<tMibEventList> list = EventList();
  if (!list) return;
  const TMibEvent event = list->GetEvent(CurrentId());
  ShowMessage(TaskInformationText(event, ActionNameById(event.action_id), Texts()));
}

}  // namespace lkp
