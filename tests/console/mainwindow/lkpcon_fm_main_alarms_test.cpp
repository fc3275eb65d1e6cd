// The main window's side of alarms: the training question and its answers, the detector
// command, the alarm notification window, pictures of both.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/kv_lang_manager.h"
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/mainwindow/lkpcon_fm_alarmnotification.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/message_loop.h"
#include "platform/window_snapshot.h"
#include "support/full_config_disk.h"
#include "support/modal.h"
#include "support/picture_folder.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

// Each test builds its own main window with English texts and the alarm windows created, so the
// question and notification forms exist before any test reaches them.
class MainWindowAlarms : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", false);
    window_->CreateServices(false);
    LangManager().SetLanguage(kvlEnglish);
    // Creates the question and notification forms that Question() and AlarmNotificationForm() hand
    // out; without it those lookups have nothing to find.
    window_->CreateAlarmWindows();
  }
  void TearDown() override {
    // The window goes first; if its destruction asked the application to quit, the message loop is
    // run so that request is handled before the next test.
    window_.reset();
    if (QuitRequested()) RunMessageLoop();
  }

  // The question is a two-page stack: page 0 holds BitBtn1 and BitBtn2, and BitBtn1 turns to page
  // 1, which holds BitBtn3 to BitBtn5.
  QStackedWidget& Question() { return window_->Child<QStackedWidget>("Notebook1"); }
  void Press(QWidget& parent, const char* button) {
    // The named button must exist under `parent`, because the result of findChild is dereferenced
    // without a check.
    parent.findChild<QPushButton*>(button)->click();
  }
  // Reads the stored value rather than the form's, so tests can tell what reached the store from
  // what GetTrainingMode() reports.
  int TrainingMode() { return window_->Options().Store().Read(rk::RK_LKPCON_ATC); }

  // Declared before window_, so it is constructed before the window and destroyed after it.
  test::XdgSandbox sandbox_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
};

TEST_F(MainWindowAlarms, RightAlarmClosesTheQuestionAndKeepsTraining) {
  window_->Options().SetTrainingMode(1);
  window_->AskTrainingQuestion();
  EXPECT_TRUE(window_->TrainingQuestionShown());
  EXPECT_EQ(Question().currentIndex(), 0);
  // BitBtn2 answers straight from page 0 and, with CheckBox1 unticked, leaves the training mode at
  // 1.
  Press(Question(), "BitBtn2");  // "Ano"
  EXPECT_FALSE(window_->TrainingQuestionShown());
  EXPECT_EQ(TrainingMode(), 1);
}

TEST_F(MainWindowAlarms, AskingAgainStartsOnTheQuestionWithDoNotShowCleared) {
  window_->AskTrainingQuestion();
  Question().findChild<QCheckBox*>("CheckBox1")->setChecked(true);
  Press(Question(), "BitBtn1");  // "&Ne"
  EXPECT_EQ(Question().currentIndex(), 1);
  // Asked again while page 1 still shows: the question must return to page 0 and untick the box
  // ticked above.
  window_->AskTrainingQuestion();
  EXPECT_EQ(Question().currentIndex(), 0);
  EXPECT_FALSE(Question().findChild<QCheckBox*>("CheckBox1")->isChecked());
}

TEST_F(MainWindowAlarms, FalseAlarmSetByHandOpensTheSensitivityWindowAndMayEndTraining) {
  window_->Options().SetTrainingMode(1);
  window_->AskTrainingQuestion();
  Question().findChild<QCheckBox*>("CheckBox1")->setChecked(true);
  // Ticking CheckBox1 before answering is what lets BitBtn4 switch training off, both in the store
  // and in the form.
  Press(Question(), "BitBtn1");
  Press(Question(), "BitBtn4");  // "Nastavit ručně"
  EXPECT_FALSE(window_->TrainingQuestionShown());
  EXPECT_EQ(TrainingMode(), 0);
  EXPECT_FALSE(window_->Options().GetTrainingMode());
  Tfm_lkpcon_motionsensitivity& sensitivity = window_->MotionSensitivityForm();
  EXPECT_TRUE(sensitivity.isVisible());
  EXPECT_FALSE(sensitivity.IsModal());
  EXPECT_FALSE(sensitivity.Training());
  // Nothing else closes the non-modal form before teardown.
  sensitivity.hide();
}

TEST_F(MainWindowAlarms, AgainAutomaticallyStartsTheSetupAfterItsQuestion) {
  window_->AskTrainingQuestion();
  Press(Question(), "BitBtn1");
  bool asked = false;
  // Installed before the click because the answer shows a message box that blocks until the
  // handler presses Ok.
  test::WhenModal([&](QWidget& question) {
    asked = true;
    static_cast<QMessageBox&>(question).button(QMessageBox::Ok)->click();
  });
  Press(Question(), "BitBtn5");  // "Znovu automaticky"
  EXPECT_TRUE(asked);
  EXPECT_TRUE(window_->MotionSensitivityForm().Training());
  EXPECT_EQ(TrainingMode(), 1);
  window_->MotionSensitivityForm().hide();
  // Hiding the form ends its training run.
  EXPECT_FALSE(window_->MotionSensitivityForm().Training());
}

TEST_F(MainWindowAlarms, FineTuneWithoutAnOpenSourceOnlyCloses) {
  // Written straight to the store so the test can see that BitBtn3 leaves the value untouched.
  window_->Options().Store().Write(rk::RK_LKPCON_MS, 8);
  window_->AskTrainingQuestion();
  Press(Question(), "BitBtn1");
  Press(Question(), "BitBtn3");  // "Jemně doladit"
  EXPECT_FALSE(window_->TrainingQuestionShown());
  EXPECT_EQ(window_->Options().Store().Read(rk::RK_LKPCON_MS), 8);
}

// On a full disk every answer that would switch the training mode off (the question's "Příště
// nezobrazovat" ticked) tells why in an error box: the question closes as answered and the
// training mode stays as stored.
TEST_F(MainWindowAlarms, AnswersOnAFullDiskAreToldAndKeepTheTrainingMode) {
  test::FullConfigDisk disk;
  // The test needs its own mounted volume for the config store; without the right to mount one it
  // is skipped.
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a volume";
  // Set while the disk still has room, so this write succeeds and only the answers meet the full
  // disk.
  window_->Options().SetTrainingMode(1);
  disk.Fill();
  const std::vector<const char*> answers = {"BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    window_->AskTrainingQuestion();
    Question().findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    // BitBtn2 sits on page 0; the other answers need BitBtn1 first to reach page 1.
    if (std::string(answer) != "BitBtn2") Press(Question(), "BitBtn1");
    // Made anew for each answer, so `shown` counts only the boxes of this answer.
    test::MessageBoxRecorder boxes;
    Press(Question(), answer);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind(…, 0) == 0 is a prefix test: the message must begin with "Error: ", the store's path
    // and ": ".
    EXPECT_EQ(boxes.shown[0].rfind("Error: " + window_->Options().Store().FilePath() + ": ", 0), 0u)
        << boxes.shown[0];
    EXPECT_FALSE(window_->TrainingQuestionShown());
    EXPECT_EQ(TrainingMode(), 1);
    // The form's own value stays 1 as well, so a refused write does not switch training off in
    // memory.
    EXPECT_EQ(window_->Options().GetTrainingMode(), 1);
    window_->MotionSensitivityForm().hide();
  }
}

// The sensitivity window run by the detector command: an Apply the store refuses is told, and
// the window stays in its modal run until Cancel.
TEST_F(MainWindowAlarms, TheSensitivityWindowOutlivesAnApplyOnAFullDisk) {
  test::FullConfigDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a volume";
  disk.Fill();
  test::MessageBoxRecorder boxes;
  bool modal_after_apply = false;
  test::WhenModalIs<Tfm_lkpcon_motionsensitivity>([&](Tfm_lkpcon_motionsensitivity& form) {
    form.Child<QToolButton>("ToolButton1").click();
    // Checked between Apply (ToolButton1) and Cancel (ToolButton2): the refused Apply must not end
    // the modal run.
    modal_after_apply = form.IsModal() && form.isVisible();
    form.Child<QToolButton>("ToolButton2").click();
  });
  // Returns only after the handler's Cancel ends the modal run.
  window_->ToolButton11Click();
  EXPECT_TRUE(modal_after_apply);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_FALSE(window_->MotionSensitivityForm().isVisible());
  EXPECT_FALSE(window_->MotionSensitivityForm().IsModal());
}

TEST_F(MainWindowAlarms, DetectorCommandShowsTheSensitivityWindowModallyOnce) {
  QToolButton* button =
      window_->findChild<QToolBar*>("ToolBar1")->findChild<QToolButton*>("CMSButton3");
  ASSERT_TRUE(button->isEnabled());
  EXPECT_TRUE(window_->TrayMenu().findChild<QAction*>("Detektorpohybu1")->isEnabled());
  bool modal = false;
  test::WhenModal([&](QWidget& form) {
    // The modal widget must be the very form MotionSensitivityForm() returns, and that form must
    // call itself modal.
    modal =
        window_->MotionSensitivityForm().IsModal() && &form == &window_->MotionSensitivityForm();
    form.findChild<QToolButton*>("ToolButton2")->click();
  });
  button->click();
  EXPECT_TRUE(modal);
  EXPECT_FALSE(window_->MotionSensitivityForm().isVisible());

  // Already visible: the command leaves it as it is.
  window_->MotionSensitivityForm().show();
  // No modal handler is installed here; the form was shown by hand, and the command must not
  // switch it to modal.
  window_->ToolButton11Click();
  EXPECT_FALSE(window_->MotionSensitivityForm().IsModal());
  window_->MotionSensitivityForm().hide();
}

TEST_F(MainWindowAlarms, NotificationWindowAnswers) {
  Tfm_lkpcon_alarmnotification& notification = window_->AlarmNotificationForm();
  auto& pages = notification.Child<QStackedWidget>("Notebook1");
  struct Case {
    const char* first;   // pressed on page 0 ("BitBtn1" turns to page 1), or a tool button
    const char* second;  // pressed on page 1, or nothing
    int training_after;
  };
  const Case cases[] = {
      {"BitBtn2", nullptr, 0},   {"ToolButton1", nullptr, 0}, {"ToolButton2", nullptr, 1},
      {"BitBtn1", "BitBtn3", 1}, {"BitBtn1", "BitBtn4", 1},   {"BitBtn1", "BitBtn5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + (c.second ? c.second : ""));
    // Reset for every case, so `training_after` shows only what that one answer did.
    window_->Options().SetTrainingMode(1);
    notification.show();
    EXPECT_EQ(pages.currentIndex(), 0);
    // Tool buttons sit on the notification itself; every other name is a push button on the pages.
    if (auto* tool = notification.findChild<QToolButton*>(c.first)) {
      tool->click();
    } else {
      Press(pages, c.first);
    }
    if (c.second) {
      EXPECT_EQ(pages.currentIndex(), 1);
      Press(pages, c.second);
    }
    // Every answer in the table closes the notification.
    EXPECT_FALSE(notification.isVisible());
    EXPECT_EQ(TrainingMode(), c.training_after);
  }
}

TEST_F(MainWindowAlarms, PicturesOfTheQuestionInBothLanguages) {
  const std::string folder = test::PictureFolder("window_png");
  Tfm_lkpcon_alarmnotification& notification = window_->AlarmNotificationForm();
  for (const auto& [language, suffix] :
       std::vector<std::pair<TKvLangType, std::string>>{{kvlCzech, "cz"}, {kvlEnglish, "en"}}) {
    // Switched before asking, so the question's texts are built in that language.
    LangManager().SetLanguage(language);
    window_->AskTrainingQuestion();
    SaveWindowPng(*window_, folder + "/fm_lkpcon_main_training_" + suffix + ".png");
    Press(Question(), "BitBtn1");
    SaveWindowPng(*window_, folder + "/fm_lkpcon_main_training2_" + suffix + ".png");
    notification.show();
    SaveWindowPng(notification, folder + "/fm_lkpcon_alarmnotification_" + suffix + ".png");
    // Hidden so that the next language's notification opens fresh on page 0.
    notification.hide();
  }
  // Only the last English picture is checked for existence.
  EXPECT_TRUE(std::filesystem::exists(folder + "/fm_lkpcon_alarmnotification_en.png"));
}

}  // namespace
}  // namespace lkp
