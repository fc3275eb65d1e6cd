// The main window's side of the record viewer and of the daily erase of old recordings: the
// trigger at start-up, after an options save and while the viewer is open, and the question.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/file_tools.h"
#include "base/kv_lang_manager.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/recording_fixture.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_settings.h"
#include "console/settings/lkpcon_store.h"
#include "console/viewer/lkpcon_fm_autoerase.h"
#include "console/viewer/lkpcon_fm_viewer.h"
#include "platform/atomic_file.h"
#include "platform/message_loop.h"
#include "platform/streams.h"
#include "support/fake_clock.h"
#include "support/modal.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

const TDateTime kToday = EncodeDate(2026, 1, 15) + EncodeTime(23, 30, 0, 0);

class MainWindowRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    fs::create_directories(Folder());
    store_.Write(rk::RK_LKPCON_STOP, 1);
    store_.Write(rk::RK_LKPCON_LG, 1);
    store_.Write(rk::RK_LKPCON_STMD, Folder());
    Touch("old.jfs", kToday - 8);
    Touch("recent.jfs", kToday - 7 - 23.0 / 24);
    Touch("open.jfw", kToday - 30);
    // Being written: its writer holds it locked, so the start's repair leaves it alone too.
    open_recording_ = std::make_unique<TFileStream>(Folder() + "/open.jfw", fmOpenReadWrite);
    ASSERT_TRUE(open_recording_->TryLock());
  }
  void TearDown() override {
    window_.reset();
    if (QuitRequested()) RunMessageLoop();
  }

  // The window as the program starts it, with the erase rule stored.
  void Start(int days, bool ask) {
    store_.Write(rk::RK_AER, days);
    store_.Write(rk::RK_AERQ, ask);
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", false);
    window_->CreateServices(false);
    window_->CreateRecordWindows();
    window_->InitializeMainForm();
    DispatchThreadMessages();
  }
  std::string Folder() const { return sandbox_.File("records"); }
  void Touch(const std::string& name, TDateTime write_time) {
    SaveBufferToFile("x", 1, Folder() + "/" + name);
    test::SetWriteTime(Folder() + "/" + name, write_time);
  }
  bool Exists(const std::string& name) const { return fs::exists(Folder() + "/" + name); }
  // The auto-erase question on the screen, or null.
  static Tfm_lkpcon_autoerase* ShownQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<Tfm_lkpcon_autoerase*>(widget); found && found->isVisible())
        return found;
    return nullptr;
  }
  std::string LogFile() const {
    DispatchThreadMessages();
    return ReadWholeFile(GetDataFolder() + "lkpcon.log").value_or("");
  }
  // The line an erase that deleted `count` recordings leaves in the log.
  std::string ErasedLine(int count) const {
    return "Older recordings erased: " + std::to_string(count) + " from \"" + Folder() + "\"";
  }
  QTimer& AutoEraseTimer() { return *window_->findChild<QTimer*>("Timer_autoerase"); }
  // Saves the options with `days` entered.
  void SaveDays(int days) {
    window_->Options().findChild<QSpinBox*>("SpinEdit7")->setValue(days);
    window_->Options().BitBtn1Click();
  }

  test::XdgSandbox sandbox_;
  test::FakeClock clock_{kToday};
  TLkpconStore store_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
  std::unique_ptr<TFileStream> open_recording_;
};

TEST_F(MainWindowRecords, StartUpErasesClosedRecordingsOlderThanTheDaysAndRunsDaily) {
  Start(7, false);
  EXPECT_FALSE(Exists("old.jfs"));
  EXPECT_TRUE(Exists("recent.jfs"));
  EXPECT_TRUE(Exists("open.jfw"));
  EXPECT_TRUE(window_->AutoEraseTimerActive());
  EXPECT_EQ(AutoEraseTimer().interval(), 24 * 60 * 60 * 1000);
  EXPECT_FALSE(window_->StatusTextShown()) << "the wait notice is gone";
  EXPECT_NE(LogFile().find(ErasedLine(1)), std::string::npos) << LogFile();
  window_->WMAutoErase(0);
  EXPECT_EQ(LogFile().find("Older recordings erased"), LogFile().rfind("Older recordings erased"))
      << "a pass that deletes nothing says nothing";
}

TEST_F(MainWindowRecords, ZeroDaysEraseNothingAndLeaveTheTimerOff) {
  Start(0, false);
  window_->WMAutoErase(0);
  EXPECT_TRUE(Exists("old.jfs"));
  EXPECT_FALSE(window_->AutoEraseTimerActive());
}

TEST_F(MainWindowRecords, AskingErasesOnlyWhenTheQuestionIsAnswered) {
  Start(7, true);
  EXPECT_TRUE(Exists("old.jfs"));
  Tfm_lkpcon_autoerase* question = ShownQuestion();
  ASSERT_NE(question, nullptr);
  question->findChild<QPushButton*>("BitBtn1")->click();
  DispatchThreadMessages();
  EXPECT_FALSE(Exists("old.jfs"));
  EXPECT_TRUE(Exists("recent.jfs"));
  EXPECT_NE(LogFile().find(ErasedLine(1)), std::string::npos) << LogFile();
}

// Deleting is not for whoever stands at the screen: with a login password the question waits
// until the user is let in, and a wrong password keeps it waiting.
TEST_F(MainWindowRecords, WithALoginPasswordTheQuestionComesOnlyAfterTheLogin) {
  TSettingsBatch password;
  password.Add(rk::RK_LKPCON_UPS, std::string("heslo"));
  store_.Write(std::move(password));
  Start(7, true);
  EXPECT_EQ(ShownQuestion(), nullptr) << "not over the locked window";
  for (const std::string typed : {"spatne", "heslo"}) {
    SCOPED_TRACE(typed);
    test::WhenModal([&](QWidget& prompt) {
      prompt.findChild<QLineEdit*>("Edit1")->setText(ToQString(typed));
      prompt.findChild<QToolButton*>("ToolButton1")->click();
    });
    window_->SharedWindowProc();  // a second start shows the window behind the gate
    DispatchThreadMessages();
    EXPECT_EQ(ShownQuestion() != nullptr, typed == "heslo");
  }
  ASSERT_NE(ShownQuestion(), nullptr);
  ShownQuestion()->findChild<QPushButton*>("BitBtn1")->click();
  DispatchThreadMessages();
  EXPECT_FALSE(Exists("old.jfs"));
  window_->hide();
}

TEST_F(MainWindowRecords, OptionsSavesSwitchTheTimerWithoutRestartingIt) {
  Start(0, false);
  SaveDays(7);
  ASSERT_TRUE(window_->AutoEraseTimerActive());
  EXPECT_TRUE(Exists("old.jfs")) << "a save erases nothing at once";
  const int remaining_ms = AutoEraseTimer().remainingTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SaveDays(5);
  EXPECT_TRUE(window_->AutoEraseTimerActive());
  EXPECT_LT(AutoEraseTimer().remainingTime(), remaining_ms);
  SaveDays(0);
  EXPECT_FALSE(window_->AutoEraseTimerActive());
}

TEST_F(MainWindowRecords, TheViewerCommandShowsTheViewerModallyAndHoldsTheEraseBack) {
  Start(0, false);
  store_.Write(rk::RK_AER, 7);
  window_->Options().LoadSettings();
  bool shown = false;
  // The viewer opens the first listed file, which is no recording, and says so.
  test::WhenModalIs<QMessageBox>([](QMessageBox& box) { box.accept(); });
  test::WhenModalIs<Tfm_lkp_viewer>([&](Tfm_lkp_viewer& viewer) {
    shown = true;
    window_->WMAutoErase(0);
    EXPECT_TRUE(Exists("old.jfs")) << "never under the open viewer";
    viewer.close();
  });
  window_->TrayMenu().findChild<QAction*>("Prohlenzznam1")->trigger();
  EXPECT_TRUE(shown);
  window_->WMAutoErase(0);
  EXPECT_FALSE(Exists("old.jfs"));
}

}  // namespace
}  // namespace lkp
