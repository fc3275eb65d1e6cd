// The console's windows in one process: the main window's log, closing, login gate and small
// view; the options' intervals and picture sources; the device list; pictures of every window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/kv_lang_manager.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_ipadvopts.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/options/lkpcon_fm_statusmailopts.h"
#include "console/options/vs_fm_lookuplist.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "console/webpresentation/lkpcon_fm_wizwww.h"
#include "platform/atomic_file.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/test_pattern_device.h"
#include "platform/window_snapshot.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/picture_folder.h"
#include "support/xdg_sandbox.h"
#include "surveillance/vs_imgfilter.h"

namespace lkp {
namespace {

// Folder where PicturesOfEveryWindowInBothLanguages writes its snapshots.
std::string PngFolder() {
  return test::PictureFolder("window_png");
}

// Each test starts with a fresh English main window and its services. The sandbox holds the data
// and config folders these tests read and delete.
class ConsoleWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    LangManager().SetLanguage(kvlEnglish);
    Open();
  }
  // Destroy the window first, then drain any quit request its closing left.
  void TearDown() override {
    window_.reset();
    RunMessageLoopIfQuitting();
  }
  void Open() {
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", false);
    window_->CreateServices(false);
  }
  // A close that ended the program leaves its quit request; the next test must not see it.
  static void RunMessageLoopIfQuitting() {
    if (QuitRequested()) RunMessageLoop();
  }
  Tfm_lkpcon_options& Options() { return window_->Options(); }
  template <class T>
  T& OptionControl(const char* name) {
    // Controls are found by object name, which stays the same in every language.
    return Options().Child<T>(name);
  }
  // Reads the whole log in the data folder, where every log kind is written with CRLF line ends.
  std::string LogFile() const { return *ReadWholeFile(GetDataFolder() + "lkpcon.log"); }

  test::XdgSandbox sandbox_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
};

TEST_F(ConsoleWindows, LogKindsOnTheStatusLineTheIconAndTheFile) {
  // kind is the log kind, and icon_before is the warning icon forced before the line. on_screen
  // says whether the line reaches the status line. icon_after is the icon afterwards, and prefix
  // is the start of the file's line. Kinds 4 and 10 leave the icon as it was. Kind 0 clears it.
  // Kind 6 is written to the file only and keeps the icon.
  struct Case {
    int kind;
    bool icon_before;
    bool on_screen;
    bool icon_after;
    const char* prefix;
  };
  const Case cases[] = {
      {0, true, true, false, ""},
      {1, false, true, true, "Warning: "},
      {2, false, true, true, "ConnectionWarning: "},
      {3, false, true, true, "Exception: "},
      {4, true, true, true, ""},
      {4, false, true, false, ""},
      {5, false, true, false, "StopException: "},
      {6, true, false, true, ""},
      {7, false, true, false, ""},
      {10, true, true, true, ""},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Setting the icon before each case makes icon_after show only this kind's effect.
    window_->WriteLogLine("set the icon", c.icon_before ? 1 : 0);
    // A numbered text makes each line unique, so the find below hits only this case's line.
    const std::string text = "line " + std::to_string(++number);
    window_->Log(text, c.kind);
    DispatchThreadMessages();
    EXPECT_EQ(window_->StatusLine().ends_with("  " + text), c.on_screen) << window_->StatusLine();
    EXPECT_EQ(window_->WarningIconShown(), c.icon_after);
    const std::string file = LogFile();
    const size_t at = file.find("  " + text + "\r\n");
    ASSERT_NE(at, std::string::npos);
    // For the first line, rfind gives npos, and npos+1 wraps to 0, the file's start.
    const size_t line_start = file.rfind('\n', at) + 1;
    EXPECT_EQ(file.substr(line_start, std::string(c.prefix).size()), c.prefix);
  }
}

// A damaged overlay value is told as a warning at every load, and the defaults serve.
TEST_F(ConsoleWindows, ADamagedOverlayIsLoggedAsAWarningAndTheDefaultsServe) {
  // A five-byte value is written, then the window is recreated so its load reads the damaged
  // overlay.
  Options().Store().Write(rk::RK_LKPCON_IF, TRegBinary{1, 2, 3, 4, 5});
  window_ = nullptr;
  Open();
  DispatchThreadMessages();
  const std::string file = LogFile();
  const size_t at = file.find("Warning: ");
  EXPECT_NE(file.find("  RK_LKPCON_IF: ", at), std::string::npos) << file;
  ASSERT_NE(at, std::string::npos) << file;
  // The line runs up to its CRLF, and the part after the two spaces is the reader's error text.
  const std::string line = file.substr(at, file.find("\r\n", at) - at);
  ASSERT_NE(line.find("  "), std::string::npos) << line;
  EXPECT_FALSE(line.substr(line.find("  ") + 2).empty()) << "the reader's error is told";
  // The default text-into-image list has 4 entries.
  EXPECT_EQ(Options().GetTextIntoImage()->GetCount(), 4);
}

TEST_F(ConsoleWindows, ThreadsLoggingWhileTheWindowGoesLoseTheirLinesButLeakNothing) {
  // The handle is taken before the window goes, so the threads keep posting to it afterwards.
  const HWND handle = window_->Handle();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; !stop; ++n)
        PostMessage(handle, Tfm_lkpcon_main::kMsgLogLine, 0, 0,
                    "thread " + std::to_string(i) + " line " + std::to_string(n));
    });
  }
  // The two pauses let posts queue both before and after the window is destroyed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  window_.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  // The handle no longer names a window, and the final dispatch drains whatever still queued.
  EXPECT_FALSE(IsWindow(handle));
  DispatchThreadMessages();
}

TEST_F(ConsoleWindows, ThreadsReachTheStoreAndTheLockThroughTheWindow) {
  std::thread writer([&] {
    // The lock nests: two locks from another thread give depth 2, and two unlocks bring it back to
    // 0.
    window_->LockMainForm();
    window_->LockMainForm();
    EXPECT_EQ(window_->LockDepth(), 2);
    window_->UnlockMainForm();
    window_->UnlockMainForm();
    // A posted write runs only when this thread dispatches, after the join.
    PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgWriteSetting, 0, 0,
                std::make_pair(std::string("BANNER_LASTVERSION"), std::string("lkpbc-3.rbn")));
  });
  writer.join();
  DispatchThreadMessages();
  EXPECT_EQ(Options().Store().Read(rk::BANNER_LASTVERSION), "lkpbc-3.rbn");
  EXPECT_EQ(window_->LockDepth(), 0);

  auto request = std::make_shared<TSettingRead>();
  request->name = "BANNER_LASTVERSION";
  std::atomic<bool> answered{false};
  std::thread reader([&] {
    // SendMessage blocks until the window's thread handles it. The loop below keeps dispatching,
    // or the reader would never return.
    SendMessage(window_->Handle(), Tfm_lkpcon_main::kMsgReadSetting, 0, 0, request);
    answered = true;
  });
  while (!answered) DispatchThreadMessages();
  reader.join();
  EXPECT_EQ(request->value, "lkpbc-3.rbn") << "the answer travels back in the sent payload";
}

TEST_F(ConsoleWindows, ALanguageSwitchKeepsUnsavedChoicesAndRenamesTheMenu) {
  // Unsaved choices that must survive the switch to Czech and back. Index 5 of ComboBox3 reads "10
  // minut" in Czech and "10 min." in English.
  OptionControl<QComboBox>("ComboBox3").setCurrentIndex(5);
  OptionControl<QComboBox>("ComboBox4").setCurrentIndex(7);
  LangManager().SetLanguage(kvlCzech);
  EXPECT_EQ(OptionControl<QComboBox>("ComboBox3").currentText(), "10 minut");
  EXPECT_EQ(OptionControl<QComboBox>("ComboBox4").currentIndex(), 7);
  EXPECT_EQ(window_->TrayMenu().findChild<QAction*>("Ukonitprogram1")->text(),
            QString::fromUtf8("Ukončit program"));
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(OptionControl<QComboBox>("ComboBox3").currentText(), "10 min.");
  EXPECT_EQ(window_->TrayMenu().findChild<QAction*>("Ukonitprogram1")->text(), "End program");
  EXPECT_EQ(window_->Caption(), "Larkos Pro Console");
  EXPECT_EQ(Options().Caption(), "Larkos Pro Console - options");
}

TEST_F(ConsoleWindows, TheDataFolderHoldsTheLogAndItsTwoFolders) {
  const std::string folder = GetDataFolder();
  // The data folder lies under the sandbox's state directory, with upd and frms created inside it.
  EXPECT_EQ(folder, sandbox_.File("state") + "/_ostrevik_cz_lkpcon/");
  EXPECT_TRUE(std::filesystem::exists(folder + "lkpcon.log"));
  EXPECT_EQ(GetUpdateFolder(), folder + "upd");
  EXPECT_TRUE(FolderExists(folder + "upd"));
  EXPECT_TRUE(FolderExists(folder + "frms")) << "every load of the options makes it";
}

TEST_F(ConsoleWindows, ACloseHidesAnOutsideCloseStopsAndTheNextCloseEnds) {
  window_->show();
  // The first close only hides the window, with no close reason and no quit.
  window_->close();
  // Into the notification area, or onto the task bar where there is none.
  EXPECT_TRUE(window_->isHidden() || window_->isMinimized()) << "closing only hides";
  EXPECT_EQ(window_->CloseReason(), TMainCloseReason::kNone);
  EXPECT_FALSE(QuitRequested());

  window_->showNormal();
  window_->RestoreWindowPosition();
  // A loopback listener gives the engine a server to start against.
  Options().SetServerForThisRun("127.0.0.1", test::LoopbackListener().Port());
  window_->EngineControl(false);
  EXPECT_TRUE(window_->IsEngineActive());
  // An outside close stops the engine but keeps the program, and the reason becomes kOutside.
  window_->HookClose();
  DispatchThreadMessages();
  EXPECT_FALSE(window_->IsEngineActive()) << "the engine stops";
  EXPECT_TRUE(window_->isVisible()) << "and the program goes on";
  EXPECT_EQ(window_->CloseReason(), TMainCloseReason::kOutside);
  EXPECT_FALSE(QuitRequested());
  // The width set here is the value the final close must store in RK_MTRMFW.
  window_->resize(400, 300);
  window_->close();
  EXPECT_TRUE(QuitRequested()) << "the next close ends the program";
  RunMessageLoop();
  EXPECT_EQ(Options().Store().Read(rk::RK_MTRMFW), 400) << "the final close keeps the place";
  EXPECT_NE(LogFile().find("fm_lkpcon_main.FormClose\r\n"), std::string::npos);

  Open();
  window_->show();
  // A fresh window ends on ToolButton5Click with kUserExit, hidden and with quit requested.
  window_->ToolButton5Click();
  EXPECT_EQ(window_->CloseReason(), TMainCloseReason::kUserExit);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(QuitRequested());
}

TEST_F(ConsoleWindows, AQuitRequestClosesEveryModalWindowAsItsCancelWould) {
  struct Case {
    // open blocks until its modal window closes. when_open registers the action that runs once the
    // named window is modal.
    const char* name;
    std::function<void()> open;
    // The window that must be open when the request comes (the innermost of nested ones).
    std::function<void(std::function<void(QWidget&)>)> when_open;
  };
  auto any = [](std::function<void(QWidget&)> action) { test::WhenModal(std::move(action)); };
  const Case cases[] = {
      {"options", [&] { window_->ToolButton3Click(); }, any},
      {"the setup wizard over the options", [&] { window_->Prvodcenastavenm1Click(); },
       [](auto action) { test::WhenModalIs<Tfm_lkpcon_setupwizard>(action); }},
      {"the web presentation wizard over the options",
       [&] {
         // ToolButton3Click blocks in the options' modal loop, so the wizard's click is queued to
         // run inside it.
         QTimer::singleShot(0, [&] { Options().SpeedButton4Click(); });
         window_->ToolButton3Click();
       },
       [](auto action) { test::WhenModalIs<Tfm_lkpcon_wizwww>(action); }},
      {"record viewer", [&] { window_->ToolButton8Click(); }, any},
      {"a question",
       [&] {
         EXPECT_EQ(MessageDlg("?", TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo), mrNo);
       },
       any},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    window_->CreateRecordWindows();
    window_->show();
    int requests = 0;
    // Registered before open. Ending the session twice must count as one request.
    c.when_open([&](QWidget&) {
      window_->EndSession();
      window_->EndSession();  // a second request changes nothing
      ++requests;
    });
    c.open();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(ModalWindowOpen());
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(window_->CloseReason(), TMainCloseReason::kOutside);
    EXPECT_FALSE(window_->isVisible());
    // After a quit request, new modal windows answer cancel at once instead of waiting.
    EXPECT_EQ(Options().ShowOptions(), mrCancel) << "nothing new waits for an answer";
    EXPECT_EQ(MessageDlg("?", TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbOKCancel), mrCancel);
    RunMessageLoop();
    window_.reset();
  }
}

TEST_F(ConsoleWindows, UninstallDeletesTheSettingsOnlyOnYes) {
  const std::string file = sandbox_.ConfigDir() + "/Ostrevik-cz/Lkpcon.reg";
  // Only Yes deletes the settings file and tells a message. No and Cancel keep the file.
  for (const auto button : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Yes}) {
    SCOPED_TRACE(button);
    // Writes a setting each round, so the file exists before the question.
    Options().SetFirstRunFlag(1);
    std::string told;
    test::WhenModal([&, button](QWidget& question) {
      if (button == QMessageBox::Yes) {
        // Registered inside the question's action, so it catches the message that appears only
        // after Yes is clicked.
        test::WhenModal([&](QWidget& message) {
          told = FromQString(static_cast<QMessageBox&>(message).text());
          static_cast<QDialog&>(message).accept();
        });
      }
      static_cast<QMessageBox&>(question).button(button)->click();
    });
    window_->UninstallSwitch();
    EXPECT_EQ(std::filesystem::exists(file), button != QMessageBox::Yes);
    EXPECT_EQ(told,
              button == QMessageBox::Yes ? "Program Larkos Pro byl z počítače odinstalován" : "");
  }
}

// Minimised stands in for hidden on a desktop without a notification area: both are behind the
// gate, and the content stays covered until the login.
TEST_F(ConsoleWindows, TheLoginGateGuardsTheHiddenOrMinimisedWindowAndItsMenu) {
  enum class Shown { kHidden, kMinimised, kUp };
  struct Case {
    Shown shown;
    const char* password;
    const char* typed;  // nullptr: no prompt expected
    bool ok_button;
    bool passes;
  };
  // "tajne" differs from "tajné" only by the accent and is refused. An empty password or a window
  // already up passes with no prompt. Cancel refuses even the right password.
  const Case cases[] = {
      {Shown::kHidden, "", nullptr, false, true},
      {Shown::kUp, "tajné", nullptr, false, true},
      {Shown::kHidden, "tajné", "tajné", true, true},
      {Shown::kHidden, "tajné", "tajne", true, false},
      {Shown::kHidden, "tajné", "tajné", false, false},
      {Shown::kMinimised, "tajné", "tajné", true, true},
      {Shown::kMinimised, "tajné", "tajne", true, false},
  };
  const auto covered = [this] { return window_->findChild<QWidget*>("GateCover")->isVisible(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.shown) << " " << c.password << " "
                                    << (c.typed ? c.typed : "-") << " " << c.ok_button);
    // A window that is up when the password is set was let in already.
    if (c.shown == Shown::kUp) window_->show();
    OptionControl<QLineEdit>("Edit17").setText(QString::fromUtf8(c.password));
    if (c.shown == Shown::kMinimised) {
      window_->show();
      // Offscreen there is no notification area, so the toggle minimises, and the content is
      // covered at once.
      window_->ToggleMainWindow();  // no notification area offscreen: minimises
      ASSERT_TRUE(window_->isMinimized());
      EXPECT_TRUE(covered());
    }
    bool prompted = false;
    if (c.typed) {
      test::WhenModal([&](QWidget& modal) {
        prompted = true;
        EXPECT_EQ(c.shown == Shown::kMinimised, covered()) << "nothing shows behind the prompt";
        modal.findChild<QLineEdit*>("Edit1")->setText(QString::fromUtf8(c.typed));
        modal.findChild<QToolButton*>(c.ok_button ? "ToolButton1" : "ToolButton2")->click();
      });
    }
    // TrayRightButton reports whether the tray menu is let through.
    EXPECT_EQ(window_->TrayRightButton(), c.passes) << "the menu";
    EXPECT_EQ(window_->isVisible() && !window_->isMinimized(), c.passes) << "the window";
    // A refused minimised window stays visible but covered. A refused hidden one stays hidden.
    EXPECT_EQ(window_->isVisible(), c.passes || c.shown == Shown::kMinimised) << "reachable";
    EXPECT_EQ(covered(), !c.passes && c.shown == Shown::kMinimised);
    EXPECT_EQ(prompted, c.typed != nullptr);
    // Hidden and with no password again, so each case starts alike.
    window_->hide();
    OptionControl<QLineEdit>("Edit17").clear();
  }
}

// Restored from the task bar, the window asks at once and stays covered and minimised on a
// refusal.
TEST_F(ConsoleWindows, ARestoreFromMinimisedAsksForTheLogin) {
  window_->show();
  OptionControl<QLineEdit>("Edit17").setText("heslo");
  window_->ToggleMainWindow();
  ASSERT_TRUE(window_->isMinimized());
  for (const char* typed : {"spatne", "heslo"}) {
    SCOPED_TRACE(typed);
    bool prompted = false;
    test::WhenModal([&](QWidget& prompt) {
      prompted = true;
      prompt.findChild<QLineEdit*>("Edit1")->setText(typed);
      prompt.findChild<QToolButton*>("ToolButton1")->click();
    });
    // The prompt comes from the restore and can arrive later, hence the wait. A refusal keeps the
    // window minimised and covered.
    window_->showNormal();  // as the window manager restores it
    EXPECT_TRUE(test::WaitUntil([&] { return prompted; }));
    DispatchThreadMessages();
    const bool right = std::string(typed) == "heslo";
    EXPECT_EQ(window_->isMinimized(), !right);
    EXPECT_EQ(window_->findChild<QWidget*>("GateCover")->isVisible(), !right);
  }
  window_->hide();
}

TEST_F(ConsoleWindows, ASecondStartShowsTheHiddenWindowBehindTheGate) {
  window_->hide();
  OptionControl<QLineEdit>("Edit17").setText("heslo");
  test::WhenModal([](QWidget& prompt) {
    prompt.findChild<QToolButton*>("ToolButton2")->click();  // Cancel
  });
  // Acts as a second start. Cancel at the prompt keeps the window hidden, and with no password it
  // is shown.
  window_->SharedWindowProc();
  EXPECT_FALSE(window_->isVisible());
  OptionControl<QLineEdit>("Edit17").clear();
  window_->SharedWindowProc();
  EXPECT_TRUE(window_->isVisible());
  window_->hide();
}

TEST_F(ConsoleWindows, TheSmallViewTwiceRestoresTheToolBarAndTheSize) {
  window_->show();
  window_->ToggleSmallView();
  EXPECT_TRUE(window_->SmallView());
  // isVisibleTo checks the bar's own state against the window, whether or not the window is on
  // screen.
  EXPECT_FALSE(window_->Child<QToolBar>("ToolBar1").isVisibleTo(window_.get()));
  window_->resize(260, 230);
  EXPECT_EQ(window_->height(), 230);
  window_->ToggleSmallView();
  EXPECT_TRUE(window_->Child<QToolBar>("ToolBar1").isVisibleTo(window_.get()));
  // Back in the normal view, the window is at least the 336x280 default, and 280 is again its
  // minimum height.
  EXPECT_GE(window_->height(), 280);
  EXPECT_GE(window_->width(), 336);
  EXPECT_EQ(window_->minimumHeight(), 280);
  window_->TrayMenu().aboutToShow();
  EXPECT_FALSE(window_->TrayMenu().findChild<QMenu*>("Otenkamery1")->isEnabled());
  window_->hide();
}

TEST_F(ConsoleWindows, EveryOptionSurvivesARestartThroughTheWindow) {
  TStoredSettings stored;
  stored.record_folder = sandbox_.File("recordings");
  std::filesystem::create_directories(stored.record_folder);
  stored.video_source = 5;
  stored.host = "10.0.0.5";
  stored.port = 81;
  stored.ip_command = "/snapshot.cgi";
  stored.ip_password = "8362";
  stored.local_device = "Test pattern";
  stored.login_password = "heslo";
  stored.record_on_motion_only = true;
  stored.min_free_percent = 12;
  stored.alarm_limit = 4;
  stored.leaving_delay_s = 30;
  stored.auto_erase_days = 7;
  stored.ask_before_erase = false;
  stored.keep_awake = false;
  stored.training_mode = true;
  stored.play_alarm_sound = false;
  stored.alarm_sound_file = "/tmp/alarm.wav";
  stored.send_error_reports = false;
  stored.email_interval_index = 4;
  stored.ftp_interval_index = 3;
  stored.status_events = TStatusEvents("10100101");
  stored.language = 1;
  // Writes every option at once, then recreates the window so all of them come back through its
  // load.
  SaveStoredSettings(Options().Store(), stored);
  window_ = nullptr;
  Open();

  EXPECT_EQ(Options().GetVideoSource(), 5);
  EXPECT_EQ(Options().GetSourceText(), "10.0.0.5:81");
  EXPECT_EQ(Options().GetIpCommand(), "/snapshot.cgi");
  EXPECT_EQ(Options().GetIpPassword(), "8362");
  EXPECT_EQ(Options().GetLocalDeviceName(), "Test pattern");
  EXPECT_EQ(Options().GetLoginPassword(), "heslo");
  EXPECT_TRUE(Options().GetRecordOnMotionOnly());
  EXPECT_EQ(Options().GetRecordFolder(), stored.record_folder);
  EXPECT_EQ(Options().GetMinFreeSpacePercent(), 12);
  EXPECT_EQ(Options().GetAlarmLimit(), 4);
  // Stored values are converted on load. A leaving delay of 30 s becomes 30000 ms, e-mail interval
  // index 4 gives 5 minutes, and FTP index 3 gives 20000 ms.
  EXPECT_EQ(Options().GetLeavingDelayMs(), 30000);
  EXPECT_EQ(Options().GetAutoEraseDays(), 7);
  EXPECT_FALSE(Options().GetAskBeforeErase());
  EXPECT_FALSE(Options().GetKeepAwake());
  EXPECT_EQ(Options().GetTrainingMode(), 1);
  EXPECT_FALSE(Options().GetPlayAlarmSound());
  EXPECT_EQ(Options().GetAlarmSoundFile(), "/tmp/alarm.wav");
  EXPECT_FALSE(Options().GetSendErrorReports());
  EXPECT_EQ(Options().GetEmailIntervalMs(), 5 * 60000);
  EXPECT_EQ(Options().GetFtpIntervalMs(), 20000);
  EXPECT_EQ(Options().GetStatusEvents(), stored.status_events);
  EXPECT_EQ(Options().GetLanguage(), 1);

  // The training mode is written to the store at once, with no Save. It is set back to 1 so the
  // Save below must reproduce stored exactly.
  Options().SetTrainingMode(0);
  EXPECT_EQ(Options().Store().Read(rk::RK_LKPCON_ATC), 0) << "written at once";
  Options().SetTrainingMode(1);
  Options().BitBtn1Click();
  EXPECT_EQ(LoadStoredSettings(Options().Store(), {}, {}), stored)
      << "a save without changes stores what was loaded";
}

TEST_F(ConsoleWindows, TheStatusPanelComesAndGoesByMessage) {
  // Empty text shows no panel. Each change takes effect only when messages are dispatched.
  window_->ShowStatusText("");
  DispatchThreadMessages();
  EXPECT_FALSE(window_->StatusTextShown()) << "nothing to show";
  window_->ShowStatusText("Clearing the older recordings");
  DispatchThreadMessages();
  EXPECT_TRUE(window_->StatusTextShown());
  window_->HideStatusText();
  DispatchThreadMessages();
  EXPECT_FALSE(window_->StatusTextShown());
}

TEST_F(ConsoleWindows, RefreshIntervalsWithAndWithoutMotionDetection) {
  // Expected refresh per ComboBox1 index 0..17. When any motion setting is on, the interval is
  // capped at 300: index 4's 1000 gives 300, and index 1's 100 stays.
  const int expected_ms[] = {100,   100,   200,    500,    1000,   2000,   3000,    5000,    10000,
                             30000, 60000, 120000, 180000, 300000, 600000, 1800000, 3600000, 200};
  auto& interval = OptionControl<QComboBox>("ComboBox1");
  auto& email = OptionControl<QComboBox>("ComboBox3");
  auto& ftp = OptionControl<QComboBox>("ComboBox4");
  auto& sound = OptionControl<QCheckBox>("CheckBox10");
  const std::vector<std::pair<const char*, std::function<void(bool)>>> motion_settings = {
      {"none", [](bool) {}},
      {"record on motion", [&](bool on) { OptionControl<QCheckBox>("CheckBox5").setChecked(on); }},
      {"FTP on motion", [&](bool on) { ftp.setCurrentIndex(on ? 1 : 0); }},
      {"e-mail on motion", [&](bool on) { email.setCurrentIndex(on ? 1 : 0); }},
      {"alarm sound", [&](bool on) { sound.setChecked(on); }},
      {"alarm e-mail",
       [&](bool on) {
         OptionControl<QCheckBox>("CheckBox9").setChecked(on);
         OptionControl<QLineEdit>("Edit13").setText(on ? "a@b" : "");
         OptionControl<QLineEdit>("Edit14").setText(on ? "smtp" : "");
       }},
      {"training", [&](bool on) { OptionControl<QCheckBox>("CheckBox8").setChecked(on); }},
  };
  // The sound is on by default, so it is cleared first; "none" then has no motion setting on.
  sound.setChecked(false);  // on by default
  for (const auto& [name, set] : motion_settings) {
    SCOPED_TRACE(name);
    set(true);
    const bool motion = std::string(name) != "none";
    EXPECT_EQ(Options().IsMotionDetectionNeeded(), motion);
    for (int index = 0; index < 18; ++index) {
      interval.setCurrentIndex(index);
      const int want = motion && expected_ms[index] > 300 ? 300 : expected_ms[index];
      EXPECT_EQ(Options().GetRefreshIntervalMs(), want) << index;
    }
    set(false);
  }
}

TEST_F(ConsoleWindows, PictureSourcesLoadSaveAndFillInTheirUsualParameters) {
  auto& sources = OptionControl<QComboBox>("ComboBox2");
  EXPECT_EQ(sources.itemText(0), "IP Camera DLink DSC-900") << "sorted";
  for (const auto& [stored, shown, saved] : std::vector<std::tuple<int, const char*, int>>{
           {4, "Local camera (USB, V4L2)", 4}, {9, "IP Camera DLink DSC-900", 2}}) {
    Options().Store().Write(rk::RK_LKPCON_VS, stored);
    Options().Store().Write(rk::RK_LKPCON_SHN, "camera.local");
    Options().Store().Write(rk::RK_LKPCON_PORT, 8080);
    window_ = nullptr;
    Open();
    EXPECT_EQ(OptionControl<QComboBox>("ComboBox2").currentText(), shown);
    // Loading keeps the stored host and port. Only choosing a source in the list fills in its
    // presets.
    EXPECT_EQ(Options().GetHost(), "camera.local") << "loading applies no presets";
    EXPECT_EQ(Options().GetPort(), 8080);
    Options().BitBtn1Click();
    EXPECT_EQ(Options().Store().Read(rk::RK_LKPCON_VS), saved);
  }

  auto choose = [&](const char* name) {
    auto& list = OptionControl<QComboBox>("ComboBox2");
    list.setCurrentIndex(list.findText(name));
    Options().ComboBox2Change(true);
  };
  // Two rounds: the host typed after the first choice is reset to empty when the same camera is
  // chosen again.
  for (int round = 0; round < 2; ++round) {
    choose("IP Camera Edimax IC-1500");
    EXPECT_EQ(Options().GetHost(), "");
    EXPECT_EQ(Options().GetPort(), 80);
    EXPECT_EQ(Options().GetIpCommand(), "/snapshot.cgi");
    EXPECT_EQ(Options().GetIpUser(), "admin");
    EXPECT_EQ(Options().GetIpPassword(), "8362");
    OptionControl<QLineEdit>("Edit1").setText("10.0.0.9");
  }
  choose("Larkos Pro Server");
  EXPECT_EQ(Options().GetPort(), 5431);
  EXPECT_EQ(Options().GetIpUser(), "");
  // BitBtn4 is enabled for the server and disabled for the IC-1000, which has no advanced options.
  EXPECT_TRUE(OptionControl<QPushButton>("BitBtn4").isEnabled());
  choose("IP Camera Edimax IC-1000");
  EXPECT_EQ(Options().GetPort(), 4321);
  EXPECT_FALSE(OptionControl<QPushButton>("BitBtn4").isEnabled()) << "no advanced options";
  EXPECT_EQ(OptionControl<QSpinBox>("SpinEdit1").maximum(), 65535);
}

TEST_F(ConsoleWindows, CommandLineOptionsHoldForTheRunWhileTheOptionsKeepTheStoredOnes) {
  Options().Store().Write(rk::RK_LKPCON_VS, 3);
  Options().Store().Write(rk::RK_LKPCON_SHN, "camera.local");
  Options().Store().Write(rk::RK_LKPCON_PORT, 8080);
  Options().Store().Write(rk::RK_LKPCON_LG, static_cast<int>(kvlCzech));
  window_ = nullptr;
  Open();
  // Run values override the source, host, port and language. The controls still show the stored
  // source 3 and the stored host.
  Options().SetServerForThisRun("127.0.0.1", 6123);
  Options().SetLanguageForThisRun(kvlEnglish);
  auto expect_run = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(Options().GetVideoSource(), Tfm_lkpcon_options::kServerSource);
    EXPECT_EQ(Options().GetHost(), "127.0.0.1");
    EXPECT_EQ(Options().GetPort(), 6123);
    EXPECT_EQ(OptionControl<QComboBox>("ComboBox2").currentText(), "IP MJPEG Camera");
    EXPECT_EQ(OptionControl<QLineEdit>("Edit1").text(), "camera.local");
    EXPECT_EQ(LangManager().Language(), kvlEnglish);
  };
  expect_run("start");
  test::WhenModal([&](QWidget&) {
    OptionControl<QLineEdit>("Edit1").setText("typed.local");
    LangManager().SetLanguage(kvlCzech);
    // Cancel, here and then Save below, must leave both the run values and the stored ones as they
    // were.
    Options().ToolButton2Click();  // Cancel
  });
  window_->ToolButton3Click();
  expect_run("Cancel");
  test::WhenModal([&](QWidget&) { Options().BitBtn1Click(); });  // Save
  window_->ToolButton3Click();
  expect_run("Save");
  EXPECT_EQ(Options().Store().Read(rk::RK_LKPCON_VS), 3) << "the stored source is kept";
  EXPECT_EQ(Options().Store().Read(rk::RK_LKPCON_SHN), "camera.local");
  EXPECT_EQ(Options().Store().Read(rk::RK_LKPCON_PORT), 8080);
  EXPECT_EQ(Options().Store().Read(rk::RK_LKPCON_LG), static_cast<int>(kvlCzech))
      << "the stored language is kept";
}

TEST_F(ConsoleWindows, TheDeviceListAppliesAFormatAndReopensNothingOpen) {
  TVideoDeviceManager& manager = window_->GetCaptureManager();
  // The same manager is returned on each call.
  EXPECT_EQ(&manager, &window_->GetCaptureManager()) << "one manager for the window's life";
  std::string local_format;
  std::string chosen;
  {
    Tfm_vs_lookuplist list(manager, local_format);
    list.SelectDevice("TEST PATTERN");  // the list's own search ignores case
    ASSERT_EQ(list.SelectedDevice(), "Test pattern");
    EXPECT_EQ(local_format, manager.GetCurrentFormat());
    ASSERT_GT(list.Formats().count(), 1);
    // Picks whichever format is not current, so the confirm below has a real change to apply.
    const int other = list.Formats().currentIndex() == 0 ? 1 : 0;
    list.Formats().setCurrentIndex(other);
    list.ComboBox1Change();
    chosen = FromQString(list.Formats().currentText());
    list.ToolButton1Click();
    EXPECT_TRUE(list.Confirmed());
  }
  EXPECT_EQ(local_format, chosen);
  EXPECT_EQ(manager.GetCurrentFormat(), chosen);

  std::string kept = "a format of another device";
  // The device is already open with the chosen format. Selecting it neither rewrites kept nor
  // applies an unchanged format.
  Tfm_vs_lookuplist again(manager, kept);
  again.SelectDevice("Test pattern");
  EXPECT_EQ(kept, "a format of another device") << "the open device was not reopened";
  EXPECT_EQ(FromQString(again.Formats().currentText()), chosen);
  again.ToolButton1Click();
  EXPECT_EQ(kept, "a format of another device") << "an unchanged format is not applied";

  Tfm_vs_lookuplist none(manager, kept);
  // With no device selected, the confirm button does not confirm.
  none.SelectDevice("");
  none.ToolButton1Click();
  EXPECT_FALSE(none.Confirmed());
}

TEST_F(ConsoleWindows, ACaptureErrorInTheDeviceListReachesTheApplicationsHandler) {
  TTestPatternDeviceConfig broken;
  broken.name = "Broken camera";
  broken.fail_open = true;
  // Two test-pattern devices, the second failing to open. Clicking it must route one exception to
  // the application's handler.
  TVideoDeviceManager manager(TCaptureBackends{std::make_shared<TTestPatternBackend>(
      TTestPatternConfig{{TTestPatternDeviceConfig{}, broken}})});
  std::vector<std::string> handled;
  SetApplicationExceptionHandler(
      [&](const std::exception& error) { handled.push_back(error.what()); });
  std::string format;
  Tfm_vs_lookuplist list(manager, format);
  auto& devices = list.Child<QListWidget>("ListBox1");
  QListWidgetItem* item = devices.findItems("Broken camera", Qt::MatchExactly).front();
  devices.setCurrentItem(item);
  emit devices.itemClicked(item);
  // The handler is cleared so later tests get the default.
  SetApplicationExceptionHandler({});
  EXPECT_EQ(handled.size(), 1u) << "reported once, not thrown into the toolkit's loop";
}

// A password longer than its stored form takes is refused whole as it is pasted, never cut.
TEST_F(ConsoleWindows, PasswordEditsRefuseWhatIsTooLongToStore) {
  for (const char* name : {"Edit17", "Edit19", "Edit11", "Edit21"}) {
    SCOPED_TRACE(name);
    auto& edit = OptionControl<QLineEdit>(name);
    edit.clear();
    // 256 characters are over 255 bytes and are refused whole, not cut.
    edit.insert(QString(256, 'x'));
    EXPECT_EQ(edit.text(), "") << "over 255 bytes";
    edit.insert(QString(254, 'x'));
    // The snowman is accepted, making 255 characters. The two-byte ž that follows is refused, and
    // the length stays 255.
    edit.insert(QString::fromUtf8("☃"));
    EXPECT_EQ(edit.text().size(), 255) << "one byte for the character refused at Save";
    edit.insert(QString::fromUtf8("ž"));
    EXPECT_EQ(edit.text().size(), 255);
  }
}

TEST_F(ConsoleWindows, PicturesOfEveryWindowInBothLanguages) {
  const std::string folder = PngFolder();
  Tfm_lkpcon_ipadvopts advanced;
  advanced.SetValues("/snapshot.cgi", "admin", "8362");
  std::string format;
  Tfm_vs_lookuplist devices(window_->GetCaptureManager(), format);
  devices.SelectDevice("Test pattern");
  Tfm_lkpcon_statusmailopts status_events;
  // Event codes checked so the snapshot shows ticked boxes.
  for (int code : {0, 2, 3, 6, 7}) status_events.SetEventChecked(code, true);
  for (const auto& [language, suffix] :
       std::vector<std::pair<TKvLangType, std::string>>{{kvlCzech, "cz"}, {kvlEnglish, "en"}}) {
    LangManager().SetLanguage(language);
    // Logs a kind-1 line in the current language so the status line shows text in each snapshot.
    window_->Log(language == kvlCzech ? "Zastaveno" : "Stopped", 1);
    DispatchThreadMessages();
    SaveWindowPng(*window_, folder + "/fm_lkpcon_main_" + suffix + ".png");
    window_->ToggleSmallView();
    SaveWindowPng(*window_, folder + "/fm_lkpcon_main_small_" + suffix + ".png");
    window_->ToggleSmallView();
    auto& pages = Options().Child<TPxoPageControl>("PxoPageControl1");
    // Saves each of the four option pages, then returns to the first.
    for (int page = 0; page < 4; ++page) {
      pages.SelectPage(page);
      SaveWindowPng(Options(), folder + "/fm_lkpcon_options_" + std::to_string(page + 1) + "_" +
                                   suffix + ".png");
    }
    pages.SelectPage(0);
    SaveWindowPng(advanced, folder + "/fm_lkpcon_ipadvopts_" + suffix + ".png");
    SaveWindowPng(devices, folder + "/fm_vs_lookuplist_" + suffix + ".png");
    SaveWindowPng(status_events, folder + "/fm_lkpcon_statusmailopts_" + suffix + ".png");
  }
  // The English fourth options page is written last, so its file is the one checked.
  EXPECT_TRUE(std::filesystem::exists(folder + "/fm_lkpcon_options_4_en.png"));
}

}  // namespace
}  // namespace lkp
