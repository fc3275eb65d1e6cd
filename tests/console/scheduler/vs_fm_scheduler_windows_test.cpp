// The task list dialog and the task editor: what they show, in both languages, and the tasks
// they add and delete.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/kv_lang_manager.h"
#include "console/lang/lkp_console_lang_tables.h"
#include "console/scheduler/scheduler_fixture.h"
#include "console/scheduler/vs_du_schedulertexts.h"
#include "console/scheduler/vs_fm_edschedulertask.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "platform/locale_format.h"
#include "platform/message_loop.h"
#include "platform/window_snapshot.h"
#include "support/clipped_texts.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/modal.h"
#include "support/picture_folder.h"

namespace lkp {
namespace {

using test::At;
using test::kFr;
using test::kMo;
using test::kTu;
using test::kWe;
using test::ModalWatch;
using test::OneTime;
using test::Weekly;

// The weekly tasks' time of day; the grid prints it after the day names, as in "Po,St-08:00:00".
const TDateTime k0800 = EncodeTime(8, 0, 0, 0);

// item() is dereferenced without a check, so callers read only rows below rowCount; the empty list
// still has one row, so row 0 is always there to read.
std::string Cell(const QTableWidget& grid, int row, int column) {
  return FromQString(grid.item(row, column)->text());
}

// Each test gets three actions with ids 1 to 3, a task file in a folder of its own and a clock
// fixed at Monday 09:00. The scheduler thread is stopped, so the list changes only when a test
// ticks or calls Settle.
class SchedulerWindows : public ::testing::Test {
 protected:
  SchedulerWindows() {
    LangManager().SetLanguage(kvlCzech);
    const char* names[] = {"Záznam obrazu", "Odesílání na e-mail", "Odesílání na FTP"};
    for (int id = 1; id <= 3; ++id) scheduler_.AddAction(names[id - 1], id);
    // No log callback: these tests look at windows, not log lines.
    scheduler_.Init(folder_.Source(), nullptr);
    scheduler_.StopThread();  // the tests tick themselves
    // The first posted refresh has to arrive before any test reads the grid.
    Settle();
  }
  // Several tests switch to English; setting Czech again keeps that global choice out of the next
  // test.
  ~SchedulerWindows() override { LangManager().SetLanguage(kvlCzech); }

  // Lets the posted refresh arrive.
  static void Settle() { DispatchThreadMessages(); }
  // Looked up by object name on each call, so every access sees the grid as it is after the latest
  // refresh.
  QTableWidget& Grid() { return scheduler_.Child<QTableWidget>("StringGrid1"); }
  void Click(const char* button) { scheduler_.Child<QToolButton>(button).click(); }
  // The text of the message box that `action` brings up, empty when none comes.
  std::string MessageOf(const std::function<void()>& action) {
    // The watch closes every modal that opens, so a window that is not a message box cannot block
    // the test; only a QMessageBox's text is kept, and a later box overwrites an earlier one.
    std::string text;
    const ModalWatch watch([&](QWidget& modal) {
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) text = FromQString(box->text());
      modal.close();
    });
    action();
    return text;
  }

  test::FakeClock clock_{At(2026, 3, 2, 9)};  // a Monday
  test::TaskFolder folder_;
  Tfm_vs_scheduler scheduler_;
};

TEST_F(SchedulerWindows, EmptyListShowsOneEmptyRowThatButtonsIgnore) {
  // An empty list still shows one row of empty cells. Its row data of -1 says it holds no task,
  // which is why the buttons below ignore it.
  EXPECT_EQ(Grid().rowCount(), 1);
  EXPECT_EQ(Grid().columnCount(), 3);
  for (int column = 0; column < 3; ++column) EXPECT_EQ(Cell(Grid(), 0, column), "");
  EXPECT_EQ(Grid().item(0, 0)->data(Qt::UserRole).toInt(), -1);
  EXPECT_EQ(FromQString(Grid().horizontalHeaderItem(0)->text()), "Čas události");
  // Fixed column widths in pixels, so a layout change shows up here.
  EXPECT_EQ(Grid().columnWidth(0), 165);
  EXPECT_EQ(Grid().columnWidth(1), 175);
  EXPECT_EQ(Grid().columnWidth(2), 131);

  // With the empty row selected, neither the information button (ToolButton2) nor the delete
  // button (ToolButton4) may open a box or change the list.
  Grid().setCurrentCell(0, 0);
  bool boxed = false;
  const ModalWatch watch([&](QWidget& modal) {
    boxed = true;
    modal.close();
  });
  Click("ToolButton2");
  Click("ToolButton4");
  Settle();
  EXPECT_FALSE(boxed);
  EXPECT_EQ(scheduler_.EventList()->Count(), 0);
}

TEST_F(SchedulerWindows, GridShowsTasksInNextRunOrderInBothLanguages) {
  auto list = scheduler_.EventList();
  list->AddEvent(Weekly(kMo | kWe, k0800, At(2026, 3, 2, 8, 30), 2));  // ran today
  list->AddEvent(OneTime(At(2026, 3, 2, 14, 5, 7), 1));
  list->AddEvent(OneTime(At(2026, 3, 3, 6), 9));  // no action has id 9
  Settle();
  // Rows come in next-run order, not in the order they were added: the one-time task at 14:05:07
  // today, then tomorrow's 06:00, then the Monday/Wednesday task. That one already ran at 08:30
  // today, so its next run is Wednesday 04.03 at 08:00. Action id 9 is unknown, so its name cell
  // is empty.
  ASSERT_EQ(Grid().rowCount(), 3);
  const std::vector<std::vector<std::string>> czech = {
      {"02.03.26   14:05:07", "Záznam obrazu", "02.03.26   14:05:07"},
      {"03.03.26   06:00:00", "", "03.03.26   06:00:00"},
      {"Po,St-08:00:00", "Odesílání na e-mail", "04.03.26   08:00:00"}};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_EQ(Cell(Grid(), row, column), czech[row][column]) << row << "," << column;
  // The weekly task is shown last but keeps its list index 0 as row data, so the buttons act on
  // the right task whatever the order on screen.
  EXPECT_EQ(Grid().item(2, 0)->data(Qt::UserRole).toInt(), 0);

  // A language switch relabels the day names, the headers and the title, while action names stay
  // as they were registered.
  LangManager().SetLanguage(kvlEnglish);
  Settle();
  EXPECT_EQ(Cell(Grid(), 2, 0), "Mo,We-08:00:00");
  EXPECT_EQ(FromQString(Grid().horizontalHeaderItem(2)->text()), "Next execution time");
  EXPECT_EQ(scheduler_.windowTitle(), "Task scheduler");
}

TEST_F(SchedulerWindows, InformationTextsOfTheThreeKinds) {
  TSchedulerTexts czech;
  czech.weekdays = {"Pondělí", "Úterý", "Středa", "Čtvrtek", "Pátek", "Sobota", "Neděle"};
  czech.not_executed = "prozatím nespuštěno";
  czech.last_execution_time = "naposledy spuštěno";
  czech.hour1 = "hodinu";
  czech.hour2 = "hodiny";
  czech.hours = "hodin";
  czech.replan = "znovu provést za";
  czech.planned = "Naplánováno";
  czech.running = "Provádí se";

  // The third argument is the last run, one second after 08:00 today. With executed still 0 the
  // text says the task has not run yet.
  TMibEvent weekly = Weekly(kMo | kWe, k0800, At(2026, 3, 2, 8, 0, 1), 2);
  EXPECT_EQ(TaskInformationText(weekly, "Odesílání", czech),
            "Pondělí, Středa 08:00:00 - Odesílání, Naplánováno, prozatím nespuštěno, ");
  // Once executed is set, the text shows the last-run time instead, and state 1 reads as running.
  weekly.executed = 1;
  weekly.state = 1;
  EXPECT_EQ(TaskInformationText(weekly, "Odesílání", czech),
            "Pondělí, Středa 08:00:00 - Odesílání, Provádí se, naposledy spuštěno " +
                FormatShortDateTime(At(2026, 3, 2, 8, 0, 1)) + ", ");

  TMibEvent once = OneTime(At(2026, 3, 2, 14, 5, 7), 1);
  once.state = 7;  // no known state
  // An unknown state drops the state and run fields, leaving only the time, the action and the
  // separator.
  EXPECT_EQ(TaskInformationText(once, "Záznam", czech), "02.03.26 14:05:07 - Záznam, ");

  struct {
    int32_t hours;
    const char* unit;
  } const repeats[] = {{1, "hodinu"}, {2, "hodiny"}, {4, "hodiny"}, {5, "hodin"}, {100, "hodin"}};
  for (const auto& repeat : repeats) {
    // A one-time task with a repeat shows an empty field after the state and ends with the repeat
    // instead of a trailing comma.
    const TMibEvent series = OneTime(At(2026, 3, 2, 14, 5, 7), 1, repeat.hours);
    EXPECT_EQ(
        TaskInformationText(series, "Záznam", czech),
        "02.03.26 14:05:07 - Záznam, Naplánováno, , prozatím nespuštěno, znovu provést za : " +
            std::to_string(repeat.hours) + " " + repeat.unit);
  }
}

TEST_F(SchedulerWindows, InformationButtonShowsTheSelectedTaskInTheWindowsLanguage) {
  scheduler_.EventList()->AddEvent(OneTime(At(2026, 3, 2, 14), 3, 2));
  Settle();
  // Selecting any column of a row selects its task.
  Grid().setCurrentCell(0, 1);
  EXPECT_EQ(MessageOf([&] { Click("ToolButton2"); }),
            "02.03.26 14:00:00 - Odesílání na FTP, Naplánováno, , prozatím nespuštěno, znovu "
            "provést za : 2 hodiny");
  LangManager().SetLanguage(kvlEnglish);
  Settle();
  Grid().setCurrentCell(0, 0);
  // A double-click shows the same text as the button. Date and action name keep their form, while
  // the fixed words follow the window's language, down to "2 hour".
  EXPECT_EQ(MessageOf([&] { emit Grid().cellDoubleClicked(0, 0); }),
            "02.03.26 14:00:00 - Odesílání na FTP, Planned, , Not executed, Try again after : 2 "
            "hour");
}

// A command that fails (a task that is gone, a task file that cannot be written) is told in an
// error box, and the window stays as it was.
TEST_F(SchedulerWindows, ACommandThatFailsIsToldInAnErrorBox) {
  auto list = scheduler_.EventList();
  list->AddEvent(OneTime(At(2026, 3, 2, 14), 1));
  Settle();
  Grid().setCurrentCell(0, 0);
  // Deleting from the list without Settle leaves the grid showing a row whose index no longer
  // exists, so the information button reports the out-of-range index.
  list->DeleteEvent(0, false);  // the refresh has not come yet
  {
    test::MessageBoxRecorder boxes;
    Click("ToolButton2");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Chyba: Event index is out of range"});
  }
  Settle();

  // The file's contents before the add, compared after it fails.
  const std::string bytes = folder_.FileBytes();
  {
    // A size limit of zero makes writing the new task fail. The editor is confirmed, the failure
    // is shown in a box, and neither the list nor the file changes.
    test::FileSizeLimit full(0);
    const ModalWatch confirm(
        [](QWidget& editor) { editor.findChild<QToolButton*>("ToolButton1")->click(); });
    test::MessageBoxRecorder boxes;
    Click("ToolButton3");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Chyba: File read/write error"});
  }
  Settle();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(folder_.FileBytes(), bytes);
}

TEST_F(SchedulerWindows, DeleteRemovesTheSelectedTaskFromListAndFile) {
  auto list = scheduler_.EventList();
  list->AddEvent(OneTime(At(2026, 3, 2, 14), 1));
  list->AddEvent(OneTime(At(2026, 3, 2, 15), 2, 3));
  Settle();
  // Row 0 is the 14:00 task, which runs first; deleting it must leave the 15:00 e-mail task.
  Grid().setCurrentCell(0, 2);
  Click("ToolButton4");  // no question asked, no replan
  Settle();
  ASSERT_EQ(Grid().rowCount(), 1);
  EXPECT_EQ(Cell(Grid(), 0, 1), "Odesílání na e-mail");
  EXPECT_EQ(folder_.FileBytes().substr(0, 50), std::string(50, '\0'));
  // Deleting the last task brings back the single empty row.
  Grid().setCurrentCell(0, 0);
  Click("ToolButton4");
  Settle();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(Grid().rowCount(), 1);
  EXPECT_EQ(Cell(Grid(), 0, 0), "");
}

TEST_F(SchedulerWindows, ARefusedTaskFileIsShownAndAddAndDeleteSaySo) {
  test::TaskFolder refused;
  // A FIFO at the task file's path is not a regular file, so Init refuses it and the scheduler
  // stays off, with a label that says why.
  ASSERT_EQ(mkfifo(refused.FilePath().c_str(), 0600), 0);
  scheduler_.Init(refused.Source(), nullptr);
  scheduler_.StopThread();
  Settle();
  const std::string off =
      "Plánovač úloh je vypnut: " + refused.FilePath() + " is not a regular file";
  const auto& state = scheduler_.Child<QLabel>("Label1");
  EXPECT_FALSE(state.isHidden());
  EXPECT_EQ(FromQString(state.text()), off);
  // The message comes instead of the editor.
  EXPECT_EQ(MessageOf([&] { Click("ToolButton3"); }), off);
  EXPECT_EQ(MessageOf([&] { Click("ToolButton4"); }), off);

  // Once the FIFO is gone, one tick sent at once reopens the file and hides the label, and delete
  // on the empty row then brings up no box.
  std::filesystem::remove(refused.FilePath());
  SendMessage(scheduler_.Handle(), Tfm_vs_scheduler::kMsgTick);
  Settle();
  EXPECT_TRUE(state.isHidden());
  EXPECT_EQ(MessageOf([&] { Click("ToolButton4"); }), "");
}

TEST(SchedulerEditor, UnitWordIsCzechInEveryLanguage) {
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    TEdEventForm editor({});
    auto& spin = editor.Child<QSpinBox>("SpinEdit1");
    // The list ends with 0 again, to check that the label clears after a value other than zero.
    const std::pair<int, const char*> words[] = {{0, ""},      {1, "hodinu"},  {3, "hodiny"},
                                                 {7, "hodin"}, {100, "hodin"}, {0, ""}};
    for (const auto& [hours, word] : words) {
      spin.setValue(hours);
      EXPECT_EQ(FromQString(editor.Child<QLabel>("Label5").text()), word) << hours;
    }
    // The handler is called directly so that it reads the emptied text rather than a value.
    spin.findChild<QLineEdit*>()->clear();
    editor.SpinEdit1Change();
    EXPECT_EQ(editor.Child<QLabel>("Label5").text(), "");
    // The spinner stops at 100 hours.
    EXPECT_EQ(spin.maximum(), 100);
  }
  LangManager().SetLanguage(kvlCzech);
}

TEST(SchedulerEditor, PresetsTickExactlyTheirDays) {
  TEdEventForm editor({});
  auto& presets = editor.Child<QComboBox>("ComboBox2");
  ASSERT_EQ(presets.count(), 10);
  // Item n ticks CheckBox d+1 exactly when bit d of ticked[n] is set. Item 9 is tried first and
  // the others follow, so each preset is applied over the ticks of the one before it.
  const uint8_t ticked[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x1F, 0x60, 0x7F};
  for (int item : {9, 0, 1, 2, 3, 4, 5, 6, 7, 8}) {
    presets.setCurrentIndex(item);
    emit presets.activated(item);
    for (int day = 0; day < 7; ++day) {
      const auto& box = editor.Child<QCheckBox>("CheckBox" + std::to_string(day + 1));
      EXPECT_EQ(box.isChecked(), ((ticked[item] >> day) & 1) != 0) << item << " day " << day;
    }
  }
  // A language switch refills the items but ticks nothing.
  presets.setCurrentIndex(7);
  emit presets.activated(7);
  // Switching the language refills the item texts but leaves the boxes alone, so the built event
  // keeps the days that item 7 ticked.
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(FromQString(presets.itemText(2)), "Wedensday");
  EXPECT_EQ(editor.BuildEvent().weekdays, 0x1F);
  LangManager().SetLanguage(kvlCzech);
}

// One editor session: the date and hour of the start (minutes and seconds are always 15:30), the
// weekday bits, whether to confirm or cancel, and the expected last run.
struct TEditorCase {
  const char* name;
  QDate date;
  int hour;
  uint8_t days;
  bool confirm;
  TDateTime last_run;  // relative to now
};

TEST_F(SchedulerWindows, EditorRoundTrip) {
  // At 09:00 a start at 17:15:30 is still ahead today, so its last run is set one day (-1) before
  // now and it is due today. A start at 08:15:30 has passed, so its last run is now and it waits
  // for its next day. Only the time of day counts, as the 1899 and 1800 cases show.
  const TEditorCase cases[] = {
      {"later today", QDate(2026, 3, 9), 17, kMo | kWe, true, -1},
      {"earlier today", QDate(2026, 3, 9), 8, kMo, true, 0},
      {"cancelled", QDate(2026, 3, 9), 17, 0, false, 0},
      // Before 30.12.1899 the time of day still counts forward from midnight.
      {"the day before 30.12.1899", QDate(1899, 12, 29), 18, kTu, true, -1},
      {"a morning in 1800", QDate(1800, 1, 1), 6, kTu | kFr, true, 0},
  };
  for (const TEditorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = scheduler_.EventList();
    const int before = list->Count();
    // The editor opens with today's date, midnight and the first action. The watch fills it in and
    // presses OK (ToolButton1) or Cancel (ToolButton2).
    const ModalWatch watch([&](QWidget& modal) {
      auto& editor = static_cast<TEdEventForm&>(modal);
      EXPECT_EQ(editor.Child<QDateEdit>("DateTimePicker1").date(), QDate(2026, 3, 2));
      EXPECT_EQ(editor.Child<QTimeEdit>("DateTimePicker2").time(), QTime(0, 0, 0));
      auto& actions = editor.Child<QComboBox>("ComboBox1");
      ASSERT_EQ(actions.count(), 3);
      EXPECT_EQ(actions.currentIndex(), 0);
      actions.setCurrentIndex(2);
      editor.Child<QDateEdit>("DateTimePicker1").setDate(c.date);
      editor.Child<QTimeEdit>("DateTimePicker2").setTime(QTime(c.hour, 15, 30));
      editor.Child<QSpinBox>("SpinEdit1").setValue(3);
      for (int day = 0; day < 7; ++day)
        editor.Child<QCheckBox>("CheckBox" + std::to_string(day + 1))
            .setChecked((c.days >> day) & 1);
      editor.Child<QToolButton>(c.confirm ? "ToolButton1" : "ToolButton2").click();
    });
    Click("ToolButton3");
    Settle();
    if (!c.confirm) {
      EXPECT_EQ(list->Count(), before);
      continue;
    }
    ASSERT_EQ(list->Count(), before + 1);
    // The new task is added at the end of the list, at index before, wherever the grid sorts it.
    const TMibEvent added = list->GetEvent(before);
    EXPECT_EQ(added.start_time, At(c.date.year(), c.date.month(), c.date.day(), c.hour, 15, 30));
    EXPECT_EQ(added.action_id, 3);
    EXPECT_EQ(added.weekdays, c.days);
    EXPECT_EQ(added.repeat_hours, 3);
    // For example, "later today" expects Monday 09:00 minus one day.
    EXPECT_EQ(added.last_run, clock_.Now() + c.last_run);
    EXPECT_EQ(added.executed, 0);
    EXPECT_EQ(added.state, 0);
    // The file holds what the list shows.
    const std::vector<TMibEvent> stored = test::StoredTasks(folder_.FileBytes());
    ASSERT_EQ(stored.size(), static_cast<size_t>(before + 1));
    EXPECT_EQ(stored[before].ToBytes(), added.ToBytes());
  }
  // The weekly task set for later today runs today, the one set for earlier waits a week.
  clock_.SetNow(At(2026, 3, 2, 17, 15, 31));
  std::vector<int32_t> run;
  // The weekdays of each task that runs tell the cases apart.
  scheduler_.EventList()->ProcessDueEvents(
      [&run](const TMibEventItem& task) { run.push_back(task.event.weekdays); });
  EXPECT_EQ(run, (std::vector<int32_t>{kMo | kWe}));
  // The weekly tasks set before 30.12.1899 run on Tuesday at their own times of day.
  for (const auto& [hour, due] : {std::pair{6, kTu | kFr}, std::pair{18, static_cast<int>(kTu)}}) {
    // At Tuesday 06:15:31 only the Tuesday/Friday task at 06:15:30 is due. By 18:15:31 it has
    // already run, so only the Tuesday task at 18:15:30 is due.
    clock_.SetNow(At(2026, 3, 3, hour, 15, 31));
    run.clear();
    scheduler_.EventList()->ProcessDueEvents(
        [&run](const TMibEventItem& task) { run.push_back(task.event.weekdays); });
    EXPECT_EQ(run, std::vector<int32_t>{due}) << hour;
  }
}

// Both windows in both languages, as PNG files under the build folder for a look.
TEST_F(SchedulerWindows, RenderInBothLanguages) {
  // The pictures are for a person to look at. What fails the test is any clipped text, in either
  // window or language.
  const std::string folder = test::PictureFolder("window_png");
  auto list = scheduler_.EventList();
  list->AddEvent(Weekly(kMo | kWe, k0800, At(2026, 3, 1), 2));
  list->AddEvent(OneTime(At(2026, 3, 2, 14, 5, 7), 1, 2));
  list->AddEvent(OneTime(At(2026, 3, 4, 6), 3));
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    Settle();
    const std::string suffix = language == kvlCzech ? "_cz.png" : "_en.png";
    scheduler_.show();
    // Selecting row 1 puts a selected row in the picture.
    Grid().setCurrentCell(1, 0);
    SaveWindowPng(scheduler_, folder + "/fm_vs_scheduler" + suffix);
    EXPECT_EQ(test::ClippedTexts(scheduler_), std::vector<std::string>{}) << "with tasks listed";
    scheduler_.hide();

    // The editor gets the scheduler's registered actions, so its action list is filled.
    TEdEventForm editor(scheduler_.Actions());
    editor.Child<QSpinBox>("SpinEdit1").setValue(3);
    editor.Child<QComboBox>("ComboBox2").setCurrentIndex(7);
    // The change handler is called directly so that preset 7's days are ticked in the picture.
    editor.ComboBox2Change();
    editor.show();
    SaveWindowPng(editor, folder + "/EdEventForm" + suffix);
    EXPECT_EQ(test::ClippedTexts(editor), std::vector<std::string>{}) << "with an action chosen";
    editor.hide();
  }
}

}  // namespace
}  // namespace lkp
