// The console watching and recording while the disk of its settings is full: the training
// question's answers tell why they cannot be stored, the detector and the training mode stay as
// stored, and the recording goes on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QStackedWidget>
#include <cerrno>
#include <string>

#include "console/mainwindow/console_engine_fixture.h"
#include "platform/exceptions.h"
#include "support/full_config_disk.h"
#include "support/modal.h"

namespace lkp::test {
namespace {

TEST_F(ConsoleEngine, TrainingAnswersOnAFullSettingsDiskLeaveTheDetectorAndTheRecording) {
  FullConfigDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a volume";
  store_.Write(rk::RK_LKPCON_MS, 8);
  store_.Write(rk::RK_LKPCON_CS, 20);
  store_.Write(rk::RK_LKPCON_ATC, 1);
  OpenLocal();
  window_->CreateAlarmWindows();
  ASSERT_TRUE(window_->EngineControl(false));
  window_->StartRecording();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 2; }, kStartMs)) << LogFile();
  auto& question = window_->Child<QStackedWidget>("Notebook1");
  auto press = [&question](const char* button) {
    question.findChild<QPushButton*>(button)->click();
  };
  auto fine_tune = [&](bool do_not_show_again) {
    window_->AskTrainingQuestion();
    question.findChild<QCheckBox*>("CheckBox1")->setChecked(do_not_show_again);
    press("BitBtn1");  // "&Ne"
    MessageBoxRecorder boxes;
    press("BitBtn3");  // "Jemně doladit"
    return boxes.shown;
  };

  disk.Fill();
  for (const bool do_not_show_again : {false, true}) {
    SCOPED_TRACE(do_not_show_again ? "do not show again" : "show again");
    const std::vector<std::string> shown = fine_tune(do_not_show_again);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(SysErrorMessage(ENOSPC)), std::string::npos) << shown[0];
    EXPECT_FALSE(window_->TrainingQuestionShown());
    EXPECT_EQ(window_->Options().GetTrainingMode(), 1);
  }
  const size_t frames = RecordedFrames();
  EXPECT_TRUE(WaitUntil([&] { return RecordedFrames() > frames; }, kStartMs));
  EXPECT_TRUE(window_->IsRecording());

  disk.Free();
  EXPECT_TRUE(fine_tune(false).empty());
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_MS), 9) << "the refused answers left the detector as it was";
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_CS), 21);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_ATC), 1);
}

}  // namespace
}  // namespace lkp::test
