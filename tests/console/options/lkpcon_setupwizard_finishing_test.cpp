// What the setup wizard leaves behind: the options take its values by system and camera type,
// save them all at once and only then start the picture source; the wizard's three ways in (the
// options' button, the main window's command, the first start).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/kv_lang_manager.h"
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "console/setupwizard_fixture.h"
#include "console/webpresentation/lkpcon_fm_wizwww.h"
#include "platform/atomic_file.h"
#include "platform/message_loop.h"
#include "support/modal.h"
#include "support/xdg_sandbox.h"
#include "surveillance/delivery_log.h"

namespace lkp {
namespace {

using test::WhenModalIs;

// Checks what finishing the setup wizard writes and starts. SetupWizardFinishing seeds the store
// with an earlier setup and builds an options window whose links count device releases and record
// start requests. It then passes hand-built wizard results to FinishSetupWizard and reads the
// store back: by camera type, by system type, and for saves that must throw before writing.
// MainWindowSetupWizard builds the whole main window with its services and alarm windows, and
// checks the tray command, the first-start rule and a full walk through the wizard to a running
// picture source. Each modal window is answered by a handler registered before the call that opens
// it.
constexpr const char* kTestPattern = "Test pattern";

// The wizard's Close, with its question answered Yes.
void CloseWithoutSaving(Tfm_lkpcon_setupwizard& wizard) {
  // Set up before BitBtn3 is pressed, because the close question appears during that call.
  test::QuestionAnswerer yes(QMessageBox::Yes);
  wizard.BitBtn3Click();
}

// What an earlier set-up left in the store: the wizard replaces some of it and keeps the rest.
void StoreEarlierSetup(TLkpconStore& store, const std::string& old_records) {
  // One batch of earlier values, most of them different from what the wizard writes, so each later
  // check can tell a replaced value from a kept one; the record folder is passed in so that it can
  // exist on disk.
  TSettingsBatch batch;
  batch.Add(rk::RK_LKPCON_LG, 1);
  batch.Add(rk::RK_LKPCON_STOP, 1);
  batch.Add(rk::RK_LKPCON_RI, 9);
  batch.Add(rk::RK_LKPCON_VS, 7);
  batch.Add(rk::RK_LKPCON_SHN, "old.camera");
  batch.Add(rk::RK_LKPCON_PORT, 1234);
  batch.Add(rk::RK_LKPCON_SMJP, "/old.cgi");
  batch.Add(rk::RK_LKPCON_HTU, "olduser");
  batch.Add(rk::RK_LKPCON_HTP, "oldpass");
  batch.Add(rk::RK_LKPCON_LDNAME, "Old device");
  batch.Add(rk::RK_LKPCON_AC, false);
  batch.Add(rk::RK_LKPCON_ARC, false);
  batch.Add(rk::RK_LKPCON_OT, true);
  batch.Add(rk::RK_LKPCON_SPSB, false);
  batch.Add(rk::RK_LKPCON_STMD, old_records);
  batch.Add(rk::RK_LKPCON_MHS, 20);
  batch.Add(rk::RK_LKPCON_ALEML, 50);
  batch.Add(rk::RK_LKPCON_ALEMT, 10);
  batch.Add(rk::RK_LKPCON_SMI, 3);
  batch.Add(rk::RK_LKPCON_RM, true);
  batch.Add(rk::RK_LKPCON_ASEN, true);
  batch.Add(rk::RK_LKPCON_ASW, true);
  batch.Add(rk::RK_LKPCON_ATC, 1);
  batch.Add(rk::RK_LKPCON_ALI, 5);
  batch.Add(rk::RK_LKPCON_ADE, 30);
  batch.Add(rk::RK_LKPCON_AMSE, true);
  batch.Add(rk::RK_LKPCON_EMAAL, "old@example.cz");
  batch.Add(rk::RK_LKPCON_SMHNAP, "old.smtp");
  batch.Add(rk::RK_LKPCON_SMPAP, "587");
  batch.Add(rk::RK_LKPCON_EMASAL, "oldsender@example.cz");
  batch.Add(rk::RK_LKPCON_SMOP, "00000000");
  batch.Add(rk::RK_LKPCON_FTI, 2);
  batch.Add(rk::RK_LKPCON_FTHN, "old.ftp");
  batch.Add(rk::RK_LKPCON_FTU, "oldftpuser");
  batch.Add(rk::RK_LKPCON_FPP, "oldftppass");
  batch.Add(rk::RK_LKPCON_FP, "2121");
  batch.Add(rk::RK_LKPCON_FTD, "/old");
  batch.Add(rk::RK_LKPCON_FPA, true);
  store.Write(std::move(batch));
}

// A finished wizard on a camera server, every e-mail and FTP field filled.
TSetupWizardResult Finished(TWizardSystemType system) {
  // Both the e-mail page and the FTP page are filled, so whether the options apply them depends
  // only on the system type and on what a case blanks out.
  TSetupWizardResult result;
  result.finished = true;
  result.system_type = system;
  result.camera_type = TWizardCameraType::kCameraServer;
  result.server_host = "192.168.1.20";
  result.server_port = 6000;
  result.mail_recipient = "alarm@example.cz";
  result.smtp_host = "smtp.example.cz";
  result.smtp_port = 2525;
  result.mail_sender = "camera@example.cz";
  result.ftp_host = "ftp.example.cz";
  result.ftp_port = 2100;
  result.ftp_directory = "/www/cam";
  result.ftp_passive = false;
  result.ftp_user = "web";
  result.ftp_password = "tajne";
  return result;
}

class SetupWizardFinishing : public ::testing::Test {
 protected:
  void SetUp() override {
    LangManager().SetLanguage(kvlEnglish);
    std::filesystem::create_directories(OldRecords());
    StoreEarlierSetup(store_, OldRecords());
    TOptionsLinks links;
    // released_ counts each device release and starts_ keeps the security flag of each start
    // request in order, so tests can check how often the options asked and with what.
    links.release_local_device = [this] { ++released_; };
    links.start_after_wizard = [this](bool security) { starts_.push_back(security); };
    options_ = std::make_unique<Tfm_lkpcon_options>(std::move(links), TAskLanguage());
  }
  // The options window goes first, while the store and sandbox it uses still exist.
  void TearDown() override { options_.reset(); }

  std::string OldRecords() const { return sandbox_.File("old-records"); }
  // The settings file under the sandbox's config folder; the failing-save test compares its bytes
  // before and after.
  std::string KeyFile() const { return sandbox_.ConfigDir() + "/Ostrevik-cz/Lkpcon.reg"; }

  test::XdgSandbox sandbox_;
  TLkpconStore store_;
  std::unique_ptr<Tfm_lkpcon_options> options_;
  int released_ = 0;
  std::vector<bool> starts_;
};

TEST_F(SetupWizardFinishing, ThePictureSourceByCameraType) {
  struct Case {
    const char* name;
    TWizardCameraType camera;
    int ip_kind;
    int source;
  };
  // The source number is checked literally for each row; IP kinds 0 to 3 give 1, 2, 5 and 3, so
  // the kind is not simply shifted.
  const Case cases[] = {
      {"local device", TWizardCameraType::kLocalDevice, 0, 4},
      {"IC-1000", TWizardCameraType::kIpCamera, 0, 1},
      {"DCS-900", TWizardCameraType::kIpCamera, 1, 2},
      {"HTTP snapshot", TWizardCameraType::kIpCamera, 2, 5},
      {"MJPEG stream", TWizardCameraType::kIpCamera, 3, 3},
      {"camera server", TWizardCameraType::kCameraServer, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reseeds the store and reloads the options, so no case's writes carry into the
    // next.
    StoreEarlierSetup(store_, OldRecords());
    options_->LoadSettings();
    TSetupWizardResult result = Finished(TWizardSystemType::kMonitoring);
    result.camera_type = c.camera;
    result.device_name = kTestPattern;
    result.ip_kind = c.ip_kind;
    result.ip_host = "10.0.0.7";
    result.ip_port = 8080;
    result.ip_command = "/snapshot.cgi";
    result.ip_user = "admin";
    result.ip_password = "8362";
    options_->FinishSetupWizard(result);

    EXPECT_EQ(store_.Read(rk::RK_LKPCON_VS), c.source);
    const bool local = c.camera == TWizardCameraType::kLocalDevice;
    const bool ip = c.camera == TWizardCameraType::kIpCamera;
    const bool server = c.camera == TWizardCameraType::kCameraServer;
    // Only the chosen camera type's fields replace old ones: a local device takes the name and
    // empties the host but keeps port 1234, an IP camera takes host, port, command and
    // credentials, and a camera server takes only host and port.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_LDNAME), local ? kTestPattern : "Old device");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_SHN), local ? "" : ip ? "10.0.0.7" : "192.168.1.20");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_PORT), local ? 1234 : ip ? 8080 : 6000);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_SMJP), ip ? "/snapshot.cgi" : "/old.cgi");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_HTU), ip ? "admin" : "olduser");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_HTP), ip ? "8362" : "oldpass");
    // Reading the password by its raw key name must give something other than the decoded read,
    // which shows it is not written as plain text.
    EXPECT_NE(store_.ReadString(rk::RK_LKPCON_HTP.name, ""), store_.Read(rk::RK_LKPCON_HTP))
        << "stored scrambled";
    EXPECT_EQ(options_->GetSourceText(), local    ? std::string(kTestPattern)
                                         : server ? std::string("192.168.1.20:6000")
                                                  : std::string("10.0.0.7:8080"));
  }
  // Each finish asks for exactly one start, and never with security, because every case uses a
  // monitoring system.
  EXPECT_EQ(starts_, std::vector<bool>(std::size(cases), false));
}

TEST_F(SetupWizardFinishing, TheSettingsBySystemType) {
  struct Case {
    const char* name;
    TWizardSystemType system;
    const char* mail_sender;   // "" leaves the e-mail page incomplete
    const char* ftp_password;  // "" leaves the FTP page incomplete
    bool status_mails;
    bool ftp_every_minute;
  };
  constexpr auto kMonitoring = TWizardSystemType::kMonitoring;
  constexpr auto kSecurity = TWizardSystemType::kSecurity;
  constexpr auto kWebcam = TWizardSystemType::kWebcam;
  // E-mail is applied only for security with a sender, and FTP only for a webcam with an FTP
  // password; every other row must leave those old values.
  const Case cases[] = {
      {"monitoring ignores both pages", kMonitoring, "camera@example.cz", "tajne", false, false},
      {"security with e-mail", kSecurity, "camera@example.cz", "tajne", true, false},
      {"security without a sender", kSecurity, "", "tajne", false, false},
      {"webcam with FTP", kWebcam, "camera@example.cz", "tajne", false, true},
      {"webcam without an FTP password", kWebcam, "camera@example.cz", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreEarlierSetup(store_, OldRecords());
    options_->LoadSettings();
    // Cleared per case, since each finish adds one start request.
    starts_.clear();
    TSetupWizardResult result = Finished(c.system);
    result.mail_sender = c.mail_sender;
    result.ftp_password = c.ftp_password;
    int web_wizards = 0;
    int ftp_interval_meanwhile = -1;
    // Only the FTP case expects the web presentation wizard; its handler reads the FTP interval
    // from the store while the wizard is open, then closes it.
    if (c.ftp_every_minute) {
      WhenModalIs<Tfm_lkpcon_wizwww>([&](Tfm_lkpcon_wizwww& wizard) {
        ++web_wizards;
        ftp_interval_meanwhile = store_.Read(rk::RK_LKPCON_FTI);
        wizard.close();
      });
    }
    options_->FinishSetupWizard(result);

    // Every system.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_RI), 2);
    EXPECT_TRUE(store_.Read(rk::RK_LKPCON_AC));
    EXPECT_TRUE(store_.Read(rk::RK_LKPCON_ARC));
    EXPECT_FALSE(store_.Read(rk::RK_LKPCON_OT));
    EXPECT_TRUE(store_.Read(rk::RK_LKPCON_SPSB));
    // The record folder moves from the old one to the default folder, which must exist afterwards.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_STMD), GetDefaultRecordFolder());
    EXPECT_TRUE(std::filesystem::is_directory(store_.Read(rk::RK_LKPCON_STMD)));
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_MHS), 5);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_ALEML), 3);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_ALEMT), 1);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_SMI), 0);

    // By system type.
    const bool security = c.system == kSecurity;
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_RM), security);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_ASEN), security);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_ASW), security);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_ATC), security ? 1 : 0);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_ALI), security ? 3 : 5);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_ADE), security ? 0 : 30);

    EXPECT_EQ(store_.Read(rk::RK_LKPCON_AMSE), c.status_mails);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_EMAAL),
              c.status_mails ? "alarm@example.cz" : "old@example.cz");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_SMHNAP), c.status_mails ? "smtp.example.cz" : "old.smtp");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_SMPAP), c.status_mails ? "2525" : "587");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_EMASAL),
              c.status_mails ? "camera@example.cz" : "oldsender@example.cz");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_SMOP), c.status_mails ? "11111111" : "00000000");

    // A stored interval of 5 goes with 60000 ms from the options; without FTP the stored interval
    // becomes 0 and the options report -1.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FTI), c.ftp_every_minute ? 5 : 0);
    EXPECT_EQ(options_->GetFtpIntervalMs(), c.ftp_every_minute ? 60000 : -1);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FTHN), c.ftp_every_minute ? "ftp.example.cz" : "old.ftp");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FTU), c.ftp_every_minute ? "web" : "oldftpuser");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FPP), c.ftp_every_minute ? "tajne" : "oldftppass");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FP), c.ftp_every_minute ? "2100" : "2121");
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FTD), c.ftp_every_minute ? "/www/cam" : "/old");
    // Passive mode follows the wizard's false only when FTP is applied; otherwise the earlier true
    // stays.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_FPA), !c.ftp_every_minute);

    // The web presentation wizard comes before the save.
    EXPECT_EQ(web_wizards, c.ftp_every_minute ? 1 : 0);
    if (c.ftp_every_minute) {
      // The earlier interval 2 was still stored while the web wizard was open, so nothing had been
      // saved before it.
      EXPECT_EQ(ftp_interval_meanwhile, 2);
    }
    // Exactly one start per finish, carrying whether the system is security.
    EXPECT_EQ(starts_, std::vector<bool>{security});
  }
}

TEST_F(SetupWizardFinishing, ASaveThatFailsReportsAndStartsNothing) {
  struct Case {
    const char* name;
    int ip_kind;
    const char* ip_password;
  };
  // Three ways to make the save fail: a snowman outside the code page, a password of 280
  // characters, and IP kind 4, for which the camera-type test above has no row.
  const Case cases[] = {
      {"a password outside the code page", 2, "snow ☃ man"},
      {"a password too long to scramble", 2,
       "0123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789"
       "0123456789012345678901234567890123456789"},
      {"an IP camera kind the options do not know", 4, "8362"},
  };
  // Read once before all cases; each failing finish must leave the same bytes behind.
  const std::string before = *ReadWholeFile(KeyFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSetupWizardResult result = Finished(TWizardSystemType::kSecurity);
    result.camera_type = TWizardCameraType::kIpCamera;
    result.ip_kind = c.ip_kind;
    result.ip_host = "10.0.0.7";
    result.ip_password = c.ip_password;
    // The failure surfaces as an exception from FinishSetupWizard, and the file must keep every
    // byte.
    EXPECT_ANY_THROW(options_->FinishSetupWizard(result));
    EXPECT_EQ(*ReadWholeFile(KeyFile()), before) << "nothing stored";
  }
  // No case may reach the start request.
  EXPECT_TRUE(starts_.empty());
}

TEST_F(SetupWizardFinishing, TheOptionsWithTheWizardReleaseTheLocalDeviceFirst) {
  auto& button = options_->Child<QToolButton>("ToolButton4");
  EXPECT_TRUE(button.isEnabled());
  bool released_while_shown = false;
  // released_ is already 1 when the wizard appears, so the options released the device before
  // showing it; after the close, a handler cancels the options window that comes back.
  WhenModalIs<Tfm_lkpcon_setupwizard>([&](Tfm_lkpcon_setupwizard& wizard) {
    released_while_shown = released_ == 1;
    CloseWithoutSaving(wizard);
    WhenModalIs<Tfm_lkpcon_options>(
        [](Tfm_lkpcon_options& options) { options.Child<QToolButton>("ToolButton2").click(); });
  });
  // ShowOptionsWithWizard reports mrCancel because ToolButton2 closed the options.
  EXPECT_EQ(options_->ShowOptionsWithWizard(), mrCancel);
  EXPECT_TRUE(released_while_shown) << "the posted message pressed the wizard button";

  // The button route releases the device again, and closing without Finish must neither ask to
  // start nor change the stored source, which is still 7 from the earlier setup.
  WhenModalIs<Tfm_lkpcon_setupwizard>(CloseWithoutSaving);
  button.click();
  EXPECT_EQ(released_, 2);
  EXPECT_TRUE(starts_.empty()) << "a wizard closed without Finish changes nothing";
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_VS), 7);

  // While the web presentation wizard runs, the button waits as Save and Cancel do.
  bool waited = false;
  // SpeedButton4 brings up the web presentation wizard; pressing the wizard button while it is
  // modal must not release the device a third time.
  WhenModalIs<Tfm_lkpcon_wizwww>([&](Tfm_lkpcon_wizwww& wizard) {
    button.click();
    waited = released_ == 2;
    wizard.close();
  });
  options_->Child<QPushButton>("SpeedButton4").click();
  EXPECT_TRUE(waited);
}

// The main window's side: its wizard command, the start after Finish, and the first start.
class MainWindowSetupWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    store_.Write(rk::RK_LKPCON_LG, 1);
  }
  // If the window asked the application to quit, the loop runs so that request is handled before
  // the next test.
  void TearDown() override {
    window_.reset();
    if (QuitRequested()) RunMessageLoop();
  }
  // Services come first; English is forced after them and before the alarm windows are created.
  void Open(bool headless) {
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", headless);
    window_->CreateServices(false);
    LangManager().SetLanguage(kvlEnglish);
    window_->CreateAlarmWindows();
  }
  bool AnyWindowShown() const {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible()) return true;
    return false;
  }

  test::XdgSandbox sandbox_;
  TLkpconStore store_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
};

TEST_F(MainWindowSetupWizard, FinishStartsTheSourceAndForSecurityRecordingAndTheSensitivity) {
  for (const bool security : {false, true}) {
    SCOPED_TRACE(security ? "security" : "monitoring");
    store_.Write(rk::RK_LKPCON_STOP, 1);
    Open(false);
    TSetupWizardResult result;
    result.finished = true;
    result.system_type = security ? TWizardSystemType::kSecurity : TWizardSystemType::kMonitoring;
    result.camera_type = TWizardCameraType::kLocalDevice;
    result.device_name = kTestPattern;
    int questions = 0;
    const QWindow* question_owner = nullptr;
    if (security) {
      // Security brings one question; its handler counts it, notes the window it opens over and
      // presses Ok.
      WhenModalIs<QMessageBox>([&](QMessageBox& box) {
        ++questions;
        question_owner = box.windowHandle()->transientParent();
        box.button(QMessageBox::Ok)->click();
      });
    }
    window_->Options().FinishSetupWizard(result);

    EXPECT_TRUE(window_->IsEngineActive());
    // The pictures are waited for rather than checked at once.
    EXPECT_TRUE(test::WaitUntil([&] { return !window_->DisplayedPicture().Empty(); }))
        << "the pictures come";
    EXPECT_EQ(window_->IsRecording(), security);
    if (security) {
      // The recording is written into the default record folder that the wizard stored.
      EXPECT_TRUE(std::filesystem::equivalent(
          std::filesystem::path(window_->RecordingFileName()).parent_path(),
          GetDefaultRecordFolder()));
    }
    Tfm_lkpcon_motionsensitivity& sensitivity = window_->MotionSensitivityForm();
    EXPECT_EQ(questions, security ? 1 : 0);
    EXPECT_EQ(sensitivity.isVisible(), security);
    if (security) {
      EXPECT_EQ(question_owner, sensitivity.windowHandle())
          << "the question opens over the sensitivity window, which stays on top";
    }
    EXPECT_EQ(sensitivity.Training(), security);
    // Undoes what Finish started before destroying the window, so the next pass opens a fresh one
    // from an idle state.
    sensitivity.hide();
    window_->StopRecording();
    window_->EngineControl(true);
    window_.reset();
  }
}

TEST_F(MainWindowSetupWizard, TheWizardCommandStopsMonitoringAndDiscardsWhatWasNotSaved) {
  store_.Write(rk::RK_LKPCON_STOP, 1);
  // The stored source and host are the values the cancelled options must fall back to.
  store_.Write(rk::RK_LKPCON_VS, 4);
  store_.Write(rk::RK_LKPCON_LDNAME, kTestPattern);
  store_.Write(rk::RK_LKPCON_SHN, "kept.host");
  Open(false);
  QAction* command = window_->TrayMenu().findChild<QAction*>("Prvodcenastavenm1");
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->isEnabled());
  // The engine is running before the command, as asserted, so the stop can be observed.
  window_->EngineControl(false);
  ASSERT_TRUE(window_->IsEngineActive());

  bool stopped_while_shown = false;
  // The handler checks that the engine was stopped before the wizard showed, closes the wizard,
  // then types a new host into the options and cancels them.
  WhenModalIs<Tfm_lkpcon_setupwizard>([&](Tfm_lkpcon_setupwizard& wizard) {
    stopped_while_shown = !window_->IsEngineActive();
    CloseWithoutSaving(wizard);
    WhenModalIs<Tfm_lkpcon_options>([](Tfm_lkpcon_options& options) {
      options.Child<QLineEdit>("Edit1").setText("typed.host");
      options.Child<QToolButton>("ToolButton2").click();
    });
  });
  command->trigger();
  EXPECT_TRUE(stopped_while_shown);
  // The typed host is discarded and the stored kept.host remains.
  EXPECT_EQ(window_->Options().GetHost(), "kept.host");
  EXPECT_FALSE(window_->IsEngineActive()) << "not restarted after Cancel";
}

// The wizard's own Close marks the first run done; an end request while it is open does not, so
// the wizard comes again at the next start.
TEST_F(MainWindowSetupWizard, TheFirstStartMarksItselfDoneAndStartsNothingUnlessTheWizardFinishes) {
  struct Case {
    const char* name;
    bool headless;
    int first_run_flag;
    int flag_after;
    bool engine_started;
    bool end_requested_in_wizard = false;  // a signal or the session's end, not the user
  };
  // Flag 0 opens the wizard only on a display, flag 1 starts the engine, and flag 7 does neither
  // and is left as it is; among the display cases, only the end request keeps 0.
  const Case cases[] = {
      {"first start, headless", true, 0, 1, false},
      {"first start, on a display, wizard closed", false, 0, 1, false},
      {"first start, on a display, the program asked to end", false, 0, 0, false, true},
      {"later start", true, 1, 1, true},
      {"unknown flag", true, 7, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.Write(rk::RK_LKPCON_STOP, c.first_run_flag);
    store_.Write(rk::RK_LKPCON_AC, true);
    store_.Write(rk::RK_LKPCON_VS, 4);
    store_.Write(rk::RK_LKPCON_LDNAME, kTestPattern);
    Open(c.headless);
    bool wizard_shown = false;
    // The handler exists only on a display, because a headless start shows no wizard.
    if (!c.headless) {
      WhenModalIs<Tfm_lkpcon_setupwizard>([&](Tfm_lkpcon_setupwizard& wizard) {
        wizard_shown = true;
        if (c.end_requested_in_wizard) {
          window_->EndSession();
        } else {
          CloseWithoutSaving(wizard);
        }
      });
    }
    window_->RunFirstRunRule(false, false);
    // An end request made inside the wizard is handled here, before the checks.
    if (QuitRequested()) RunMessageLoop();
    EXPECT_EQ(wizard_shown, !c.headless && c.first_run_flag == 0);
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_STOP), c.flag_after);
    EXPECT_EQ(window_->IsEngineActive(), c.engine_started);
    EXPECT_FALSE(AnyWindowShown()) << "nothing left open";
    // No case saves anything, so the source stays 4.
    EXPECT_EQ(store_.Read(rk::RK_LKPCON_VS), 4) << "nothing saved";
    window_->EngineControl(true);
    window_.reset();
  }
}

// A new user's first start: the wizard, its live test of the device, Finish, and the pictures.
TEST_F(MainWindowSetupWizard, AFirstStartWalksThroughTheWizardToARunningSource) {
  store_.Write(rk::RK_LKPCON_STOP, 0);
  Open(false);
  std::vector<int> pages;
  bool device_tested = false;
  // Records the page index after each Next; the walk picks the test pattern device and runs the
  // connection test.
  WhenModalIs<Tfm_lkpcon_setupwizard>([&](Tfm_lkpcon_setupwizard& wizard) {
    auto& next = wizard.Child<QPushButton>("BitBtn1");
    pages.push_back(wizard.PageIndex());
    next.click();  // a monitoring system
    pages.push_back(wizard.PageIndex());
    next.click();  // a local device
    pages.push_back(wizard.PageIndex());
    auto& devices = wizard.Child<QListWidget>("ListBox1");
    // The test pattern must appear exactly once in the device list.
    const QList<QListWidgetItem*> found = devices.findItems(kTestPattern, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    devices.setCurrentItem(found.front());
    next.click();  // the connection test runs to its end
    pages.push_back(wizard.PageIndex());
    device_tested = next.isEnabled();
    next.click();
    pages.push_back(wizard.PageIndex());
    next.click();  // Finish
  });
  window_->RunFirstRunRule(false, false);

  // Pages 3 and 4 are skipped on this path, a monitoring system with a local device.
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 5, 6}));
  EXPECT_TRUE(device_tested) << "the live test got a picture";
  // Finish marks the first run done and keeps the chosen local device as the source.
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_STOP), 1);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_VS), 4);
  EXPECT_EQ(store_.Read(rk::RK_LKPCON_LDNAME), kTestPattern);
  EXPECT_TRUE(window_->IsEngineActive());
  EXPECT_TRUE(test::WaitUntil([&] { return !window_->DisplayedPicture().Empty(); }))
      << "the pictures come";
  EXPECT_FALSE(window_->IsRecording()) << "a monitoring system does not record";
  window_->EngineControl(true);
}

}  // namespace
}  // namespace lkp
