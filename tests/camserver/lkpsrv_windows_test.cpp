// The server's windows: the options as the settings store's face, the main window while it
// monitors the "Test pattern" and serves a console, and both rendered in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/kv_lang_manager.h"
#include "base/program_instance.h"
#include "camserver/lkpsrv_fm_main.h"
#include "camserver/lkpsrv_fm_options.h"
#include "camserver/lkpsrv_frame_server.h"
#include "camserver/lkpsrv_settings.h"
#include "camserver/protocol_console.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/message_loop.h"
#include "platform/test_pattern_device.h"
#include "platform/tray_icon.h"
#include "platform/waitable_event.h"
#include "platform/window_snapshot.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/picture_folder.h"
#include "support/xdg_sandbox.h"

namespace lkp::test {
namespace {

// Stands for the installed server's path; the autostart checks below compare entries against it.
const std::string kProgram = "/opt/larkos/lkpsrv";

// Delivers a Quit event synchronously to the application object. This lets the window's quit
// handling run without a user closing anything.
void SendQuitAsTheSessionEnds() {
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

std::string PngFolder() {
  return test::PictureFolder("window_png");
}

// Two dialogs share one device manager. In the first, a fresh store asks the language once through
// AskLanguage, and English takes effect at once. OK then saves every change, including an
// autostart entry for kProgram. The second dialog reads the saved values back without asking.
// Cancel and a second OK then check the port and the autostart entry.
TEST(ServerOptions, RoundTripThroughTheWindowTheStoreAndTheLogOnEntry) {
  XdgSandbox sandbox;
  LangManager().SetLanguage(kvlCzech);
  TVideoDeviceManager manager(
      TCaptureBackends{std::make_shared<TTestPatternBackend>(TTestPatternConfig::Default())});
  int asked = 0;
  std::string chosen_format;
  {
    Tfm_lkpsrv_options options(&manager, kProgram);
    options.AskLanguage = [&](int& language) {
      ++asked;
      language = kvlEnglish;
      return true;
    };
    options.LoadServerSettings();
    EXPECT_EQ(asked, 1) << "a fresh store asks for the language";
    EXPECT_EQ(LangManager().Language(), kvlEnglish);
    EXPECT_EQ(options.IntervalMs(), 0);
    EXPECT_EQ(options.Port(), 5431);
    EXPECT_FALSE(options.AutoScan());
    EXPECT_EQ(options.SelectedDevice(), "");
    EXPECT_EQ(options.Password(), "");

    // Index 8 is 10000 ms in the interval table, read back below through IntervalMs.
    options.Child<QComboBox>("ComboBox1").setCurrentIndex(8);
    options.SetPort(6000);
    options.Child<QCheckBox>("CheckBox1").setChecked(true);
    options.Child<QCheckBox>("CheckBox2").setChecked(true);
    ASSERT_TRUE(options.SelectDevice("Test pattern"));
    auto& formats = options.Child<QComboBox>("ComboBox2");
    ASSERT_GT(formats.count(), 1);
    // Picking the last format means the round trip proves a choice other than the first.
    // ComboBox2Change is then called directly to apply it.
    formats.setCurrentIndex(formats.count() - 1);
    chosen_format = formats.currentText().toStdString();
    options.ComboBox2Change();
    options.Child<QLineEdit>("Edit1").setText(QString::fromUtf8("Kočka"));
    options.BitBtn1Click();
    EXPECT_TRUE(AutostartRunsProgram(kProgram));
    EXPECT_FALSE(AutostartRunsProgram("/elsewhere/lkpsrv"));
  }
  // Closing the devices means the format checked below is set again by RestoreDeviceAndFormat, not
  // left over from the open device.
  manager.CloseDevices();
  {
    Tfm_lkpsrv_options options(&manager, kProgram);
    // Counts any question and declines it. Since asked stays 1, a stored language stops the
    // question.
    options.AskLanguage = [&](int&) { return ++asked, false; };
    options.LoadServerSettings();
    options.RestoreDeviceAndFormat();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(options.IntervalMs(), 10000);
    EXPECT_EQ(options.Port(), 6000);
    EXPECT_TRUE(options.AutoScan());
    EXPECT_TRUE(options.Child<QCheckBox>("CheckBox2").isChecked());
    EXPECT_EQ(options.SelectedDevice(), "Test pattern");
    EXPECT_EQ(options.Password(), "Kočka");
    EXPECT_EQ(manager.GetCurrentFormat(), chosen_format);

    options.SetPort(7000);
    options.BitBtn2Click();  // Cancel
    // Cancel brings the shown port back to the stored 6000.
    EXPECT_EQ(options.Port(), 6000);

    options.Child<QCheckBox>("CheckBox2").setChecked(false);
    options.BitBtn1Click();
    EXPECT_FALSE(AutostartRunsProgram(kProgram));
  }
  // The language manager is shared by all tests, so it is set back to Czech for the ones that
  // follow.
  LangManager().SetLanguage(kvlCzech);
}

// The login password is saved exactly as typed or, holding a character Windows-1250 lacks, not
// at all: a message (which shows none of its characters) and the dialog stays open.
TEST(ServerOptions, APasswordIsSavedAsTypedOrRefusedWithAMessage) {
  XdgSandbox sandbox;
  LangManager().SetLanguage(kvlEnglish);
  TVideoDeviceManager manager(
      TCaptureBackends{std::make_shared<TTestPatternBackend>(TTestPatternConfig::Default())});
  Tfm_lkpsrv_options options(&manager, kProgram);
  options.AskLanguage = [](int& chosen) { return chosen = kvlEnglish, true; };
  options.LoadServerSettings();
  auto& password = options.Child<QLineEdit>("Edit1");
  password.setText("old");
  // Stores "old" first, so each refused password can be seen to leave it in place.
  options.BitBtn1Click();
  for (const char* typed : {"αβγ", "pw☃x", "heslo"}) {
    SCOPED_TRACE(typed);
    password.clear();
    password.insert(QString::fromUtf8(typed));
    MessageBoxRecorder boxes;
    // Clicks the real button rather than calling the handler, so the refusal message goes through
    // the message box path the recorder catches.
    options.Child<QPushButton>("BitBtn1").click();
    // Only "heslo" fits Windows-1250. The Greek letters and the snowman each bring one warning and
    // keep "old" stored. The edit still holds what was typed, so the dialog has not discarded it.
    const bool storable = std::string(typed) == "heslo";
    EXPECT_EQ(boxes.shown.size(), storable ? 0u : 1u);
    if (!storable) {
      EXPECT_EQ(boxes.shown[0],
                "Warning: A password cannot hold characters such as Greek or Cyrillic letters or "
                "symbols. Please use others.");
    }
    EXPECT_EQ(TServerStore().Read().password, storable ? typed : "old");
    EXPECT_EQ(options.Password(), typed);
  }
  LangManager().SetLanguage(kvlCzech);
}

// --port, --monitor and --language hold for the run: the dialog shows and saves the stored
// values, and the run's come back after it, unless the user changed one there.
TEST(ServerOptions, CommandLineOptionsHoldForTheRunWhileTheDialogKeepsTheStoredValues) {
  XdgSandbox sandbox;
  LangManager().SetLanguage(kvlCzech);
  TVideoDeviceManager manager(
      TCaptureBackends{std::make_shared<TTestPatternBackend>(TTestPatternConfig::Default())});
  Tfm_lkpsrv_options options(&manager, kProgram);
  options.AskLanguage = [](int& language) {
    language = kvlCzech;
    return true;
  };
  options.LoadServerSettings();
  // Run options need the named device to exist; an unknown one makes SetRunOptions return false,
  // as checked at the end.
  ASSERT_TRUE(options.SetRunOptions({6123, "Test pattern", kvlEnglish}));
  // Arms the callback to run once the dialog is modal, then opens it. Each callback ends with OK
  // or Cancel, which closes the dialog so ShowOptions returns.
  auto show = [&](std::function<void()> in_dialog) {
    WhenModal([&](QWidget&) { in_dialog(); });
    options.ShowOptions();
  };
  // The device buttons and lists, which speak of the selected device only.
  auto device_controls = [&] {
    // Produces text such as "111 5 3": three enabled flags for the buttons, then the item counts
    // of ComboBox2 and ComboBox3. "000 0 0" means no device is selected.
    std::string state;
    for (const char* button : {"SpeedButton1", "SpeedButton2", "SpeedButton3"})
      state += options.Child<QPushButton>(button).isEnabled() ? "1" : "0";
    for (const char* list : {"ComboBox2", "ComboBox3"})
      state += " " + std::to_string(options.Child<QComboBox>(list).count());
    return state;
  };
  const std::string run_device_controls = device_controls();
  EXPECT_NE(run_device_controls.substr(0, 3), "000");
  // substr(3, 3) is " 0 " only when ComboBox2 is empty. A count of 12, for example, gives " 12".
  EXPECT_NE(run_device_controls.substr(3, 3), " 0 ") << "the run's device lists its formats";
  auto expect_run_values = [&] {
    EXPECT_EQ(options.Port(), 6123);
    EXPECT_EQ(options.SelectedDevice(), "Test pattern");
    EXPECT_EQ(LangManager().Language(), kvlEnglish);
    EXPECT_EQ(device_controls(), run_device_controls);
  };
  expect_run_values();
  show([&] {
    EXPECT_EQ(options.Port(), 5431) << "the stored port is shown";
    EXPECT_EQ(options.SelectedDevice(), "");
    EXPECT_EQ(device_controls(), "000 0 0") << "no device selected, none to set up";
    // Picked again, the device that is open still is the one the controls speak of.
    ASSERT_TRUE(options.SelectDevice("Test pattern"));
    EXPECT_EQ(device_controls(), run_device_controls);
    // Clearing the list selection and calling ListBox1Click deselects the device, and the controls
    // go empty again.
    options.Child<QListWidget>("ListBox1").setCurrentItem(nullptr);
    options.ListBox1Click();
    EXPECT_EQ(device_controls(), "000 0 0");
    options.BitBtn1Click();  // OK without a change
  });
  // OK without a change saves the stored values, not the run's. The run's values are back once the
  // dialog has closed.
  TServerSettings saved = TServerStore().Read();
  EXPECT_EQ(saved.port, 5431);
  EXPECT_EQ(saved.device_name, "");
  EXPECT_EQ(saved.language, kvlCzech);
  expect_run_values();

  show([&] {
    options.SetPort(7000);
    options.BitBtn2Click();  // Cancel
  });
  EXPECT_EQ(TServerStore().Read().port, 5431);
  expect_run_values();

  show([&] {
    options.SetPort(6200);
    options.BitBtn1Click();
  });
  saved = TServerStore().Read();
  EXPECT_EQ(saved.port, 6200);
  EXPECT_EQ(saved.device_name, "");
  // A port changed in the dialog is saved and also replaces the run's port. The device, left
  // unchanged, stays the run's while "" stays stored.
  EXPECT_EQ(options.Port(), 6200) << "a port changed in the dialog takes over";
  EXPECT_EQ(options.SelectedDevice(), "Test pattern");
  // nullopt leaves port and language as they are; the unknown device makes the call fail.
  EXPECT_FALSE(options.SetRunOptions({std::nullopt, "No such camera", std::nullopt}));
  LangManager().SetLanguage(kvlCzech);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenWindow(true); }
  // A headless window shows no box and asks nothing.
  void OpenWindow(bool headless) {
    // Destroys any previous window before building the next, so a test can reopen the window in
    // the other mode.
    window_.reset();
    LangManager().SetLanguage(kvlCzech);
    SetApplicationTitle("Larkos Pro Server");
    window_ = std::make_unique<Tfm_lkpsrv_main>(kProgram, headless);
    ASSERT_TRUE(window_->CreateCaptureManager());
    window_->CreateServices();
    // Writing the language before LoadServerSettings means the store already holds one, so the
    // window neither asks nor follows the locale.
    TServerStore().WriteLanguage(kvlCzech);  // else the locale would choose
    window_->Options().LoadServerSettings();
    ASSERT_TRUE(window_->Options().SelectDevice("Test pattern"));
    // The listener is a temporary destroyed at the end of this line. Its port is then free for
    // monitoring to listen on.
    port_ = LoopbackListener().Port();
    window_->Options().SetPort(port_);
  }
  void TearDown() override {
    window_.reset();
    LangManager().SetLanguage(kvlCzech);
  }
  QString LabelText(const char* name) { return window_->Child<QLabel>(name).text(); }

  XdgSandbox sandbox_;
  std::unique_ptr<Tfm_lkpsrv_main> window_;
  int port_ = 0;
};

TEST_F(MainWindowTest, MonitoringLabelsPreviewAndDisplayedClientInBothLanguages) {
  window_->show();
  // The same call starts monitoring here and stops it further down, because it switches between
  // the two states.
  window_->StartStopMonitoring(false, false);
  EXPECT_EQ(LabelText("Label7"), QString::fromUtf8("Snímání"));
  EXPECT_EQ(LabelText("Label3"), QString::fromUtf8("průběžné"));
  EXPECT_FALSE(window_->Child<QToolButton>("ToolButton2").isVisible());
  EXPECT_EQ(LabelText("Label5"), "Larkos Pro Server");
  const auto& preview = window_->Child<TImage>("Image1");
  ASSERT_TRUE(WaitUntil([&] { return !preview.Picture().isNull(); }));
  // A 320 x 240 frame fitted in the panel keeps 4:3. 189 * 240 / 320 = 141.75 rounds to 142.
  EXPECT_EQ(window_->Child<QWidget>("Panel1").size(), QSize(189, 142));  // 320 x 240 fitted

  ProtocolConsole console(port_);
  // The client's address shows once the console connects; Label6 gives the connection state.
  ASSERT_TRUE(WaitUntil([&] { return LabelText("Label2") == "127.0.0.1"; }));
  EXPECT_EQ(LabelText("Label6"), "Spojeno");
  ASSERT_TRUE(console.AskUntilAnswered(kMsgJpegRequest, 30000));

  const std::string folder = PngFolder();
  SaveWindowPng(*window_, folder + "/fm_lkpsrv_main_cz.png");
  SaveWindowPng(window_->Options(), folder + "/fm_lkpsrv_options_cz.png");
  // Switching the language relabels the open window at once, with no restart.
  LangManager().SetLanguage(kvlEnglish);
  EXPECT_EQ(LabelText("Label7"), "Monitoring");
  EXPECT_EQ(LabelText("Label3"), "continuous");
  EXPECT_EQ(LabelText("Label6"), "Connected");
  SaveWindowPng(*window_, folder + "/fm_lkpsrv_main_en.png");
  SaveWindowPng(window_->Options(), folder + "/fm_lkpsrv_options_en.png");

  // Stopping closes the console's connection, clears the client address and ends listening.
  window_->StartStopMonitoring(false, false);
  EXPECT_EQ(LabelText("Label7"), "Stopped");
  EXPECT_EQ(LabelText("Label3"), "");
  EXPECT_TRUE(console.WaitClosed(30000));
  ASSERT_TRUE(WaitUntil([&] { return LabelText("Label2").isEmpty(); }));
  EXPECT_FALSE(window_->FrameServer()->Listening());
}

// The whole frame, shrunk to the preview's box: a crop of its top-left corner would differ.
TEST_F(MainWindowTest, ThePreviewShowsTheWholeFrameAtAnyWindowSize) {
  window_->show();
  window_->StartStopMonitoring(false, false);
  auto& preview = window_->Child<TImage>("Image1");
  ASSERT_TRUE(WaitUntil([&] { return !preview.Picture().isNull(); }));
  // The panel keeps 189 x 142 and stays inside the window at both sizes.
  for (const QSize size : {QSize(440, 260), QSize(900, 700)}) {
    window_->resize(size);
    DispatchThreadMessages();
    SCOPED_TRACE(size.width());
    const QWidget& panel = window_->Child<QWidget>("Panel1");
    EXPECT_EQ(panel.size(), QSize(189, 142));
    EXPECT_EQ(preview.geometry(), QRect(0, 0, 189, 142));
    EXPECT_TRUE(
        window_->rect().contains(QRect(panel.mapTo(window_.get(), QPoint()), panel.size())));
    const QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = preview.Picture()
                             .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    int64_t difference = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        difference += std::abs(qGray(shown.pixel(x, y)) - qGray(whole.pixel(x, y)));
    // The grabbed preview is compared with the whole picture scaled to the same size. The mean
    // gray difference must stay under 6 of 255 per pixel, which a crop of the corner would exceed.
    EXPECT_LT(difference / (shown.width() * shown.height()), 6);
  }
  window_->StartStopMonitoring(true, true);
}

TEST_F(MainWindowTest, StartWithoutADeviceShowsTheFailureAndQuietStartOnlyTheLabels) {
  // Clearing the list's selection leaves monitoring with no device to open.
  window_->Options().Child<QListWidget>("ListBox1").setCurrentItem(nullptr);
  try {
    window_->StartStopMonitoring(false, false);
    FAIL() << "no device, no monitoring";
  } catch (const std::exception& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Start snímání obrázků se nezdařil, chyba"))
        << error.what();
  }
  // With true as the second argument, the same failure throws nothing. Only the labels show that
  // monitoring has stopped.
  window_->StartStopMonitoring(false, true);
  EXPECT_EQ(LabelText("Label7"), "Zastaveno");
  EXPECT_EQ(LabelText("Label3"), "");
}

TEST_F(MainWindowTest, EventListKeepsTheNewestFiftyLinesFromAnyThread) {
  std::thread other([&] {
    // Lines are added from a thread other than the window's. They reach the list later, hence the
    // wait below.
    for (int i = 1; i <= 51; ++i) window_->AddEventLogLine("line " + std::to_string(i));
  });
  other.join();
  ASSERT_TRUE(WaitUntil([&] {
    const auto lines = window_->EventLines();
    return !lines.empty() && lines.front().ends_with("    line 51");
  }));
  const auto lines = window_->EventLines();
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_TRUE(lines.back().ends_with("    line 2"));
  const std::string& newest = lines.front();  // "dd.mm.yy hh.nn.ss    line 51"
  ASSERT_EQ(newest.size(), 17u + 4 + 7) << newest;
  for (size_t i = 0; i < 17; ++i) {
    // In "dd.mm.yy hh.nn.ss", index 8 is the space and indices 2, 5, 11 and 14 (i % 3 == 2) are
    // dots. Every other index is a digit.
    const char expected = i == 8 ? ' ' : i % 3 == 2 ? '.' : '0';
    if (expected == '0') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(newest[i]))) << newest;
    } else {
      EXPECT_EQ(newest[i], expected) << newest;
    }
  }
}

// The port box as a user types into it: a number outside 1-65535 cannot be entered, and
// monitoring listens on the port the box shows.
TEST_F(MainWindowTest, APortOutsideTheRangeCannotBeTypedAndTheTypedOneIsListenedOn) {
  auto& box = window_->Options().Child<QSpinBox>("SpinEdit1");
  const auto type = [&box](const std::string& text) {
    box.selectAll();
    for (const char ch : text) {
      // A key press with code 0 and only text makes the spin box receive the characters as if
      // typed.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
      QApplication::sendEvent(&box, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&box, &enter);
  };
  // None of these can be entered as typed. Each leaves a port between 1 and 65535, which the box
  // and Port() agree on.
  for (const char* text : {"0", "-1", "65536", "99999", "655350"}) {
    SCOPED_TRACE(text);
    type(text);
    const int port = window_->Options().Port();
    EXPECT_GE(port, 1);
    EXPECT_LE(port, 65535);
    EXPECT_EQ(box.text(), QString::number(port)) << "the box shows the port it gives";
  }
  type(std::to_string(port_));
  EXPECT_EQ(window_->Options().Port(), port_);
  window_->StartStopMonitoring(false, false);
  // The client address appearing proves that monitoring listens on the typed port.
  ProtocolConsole console(port_);
  EXPECT_TRUE(WaitUntil([&] { return LabelText("Label2") == "127.0.0.1"; }));
  window_->StartStopMonitoring(false, false);
}

// Offscreen there is no notification area, as on several desktops: a hidden window could not be
// reached again but through a second start of the server, which hands over to this one. A
// headless server has no window to bring: the second start only says that it runs.
TEST_F(MainWindowTest, ASecondStartRestoresAWindowHiddenWithoutANotificationAreaButNoneHeadless) {
  // Without a notification area, hiding only minimises, so the window stays reachable.
  ASSERT_FALSE(TTrayIcon::Available());
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "headless" : "with a window");
    ASSERT_NO_FATAL_FAILURE(OpenWindow(headless));
    TProgramInstance instance(
        TInstanceNames{"LKPSRVINSTMTX", "LKPSRVINSTSBUFF", "WM_LKPSRVSHAREDMESSAGE", 7});
    ASSERT_TRUE(instance.Acquire());
    instance.Publish([this] { window_->BringForward(); });
    if (!headless) {
      window_->show();
      // ToolButton6 hides the window, which here only minimises it.
      window_->Child<QToolButton>("ToolButton6").click();
      EXPECT_TRUE(window_->isVisible());
      EXPECT_TRUE(window_->isMinimized());
    }
    ChildProcess second(LKP_LKPSRV_PATH, {"--headless", "--monitor", "Test pattern"},
                        {.error_output = ChildProcess::TErrorOutput::kApart});
    // The second start waits for this one's answer, which comes while messages flow.
    ASSERT_TRUE(WaitUntil([&] { return !second.Running(); }, 60000));
    EXPECT_EQ(second.Wait(0), 0) << second.ErrorOutput();
    EXPECT_EQ(second.Output(), "Larkos Pro Server is already running\n");
    if (headless) {
      // A headless window must stay hidden even after the pending messages are handled.
      DispatchThreadMessages();
      EXPECT_FALSE(window_->isVisible());
    } else {
      EXPECT_TRUE(WaitUntil([&] { return !window_->isMinimized(); }));
      EXPECT_TRUE(window_->isVisible());
    }
  }
}

// The session first asks whether it may end, then ends the application; neither asks the user.
TEST_F(MainWindowTest, SessionEndStopsMonitoringQuietlyThenCloses) {
  window_->StartStopMonitoring(false, false);
  ASSERT_TRUE(window_->FrameServer()->Capturing());
  // The query stops capturing and listening but requests no quit, since the session may still be
  // cancelled.
  window_->SessionEndQuery();
  EXPECT_FALSE(window_->FrameServer()->Capturing());
  EXPECT_FALSE(window_->FrameServer()->Listening());
  EXPECT_FALSE(QuitRequested()) << "the session may still be cancelled";

  window_->StartStopMonitoring(false, false);
  ASSERT_TRUE(window_->FrameServer()->Capturing());
  SendQuitAsTheSessionEnds();
  EXPECT_FALSE(window_->FrameServer()->Capturing());
  EXPECT_FALSE(window_->FrameServer()->Listening());
  EXPECT_TRUE(QuitRequested());
  // Handles the posted quit, so no later test inherits it.
  RunMessageLoop();  // takes the quit
}

// With a password and no notification area the window comes up covered by the prompt: nothing of
// it shows or responds before the password, and a refusal leaves it minimised and covered.
TEST(ServerMainWindow, WithAPasswordNothingOfTheWindowShowsOrRespondsBeforeIt) {
  XdgSandbox sandbox;
  ASSERT_FALSE(TTrayIcon::Available());
  TServerSettings settings;
  settings.language = kvlEnglish;
  settings.password = "heslo";
  TServerStore().Write(settings);
  Tfm_lkpsrv_main window(kProgram, false);
  ASSERT_TRUE(window.CreateCaptureManager());
  window.CreateServices();
  window.Options().LoadServerSettings();
  const QWidget& cover = *window.findChild<QWidget*>("GateCover");
  // True when every pixel equals the first one, meaning only the cover shows.
  const auto uniform = [&window] {
    const QImage image = window.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    return true;
  };
  struct Step {
    const char* name;
    std::function<void()> action;
    const char* typed;  // nullptr: Cancel
  };
  // A Cancel at start, a wrong password on a second start, then the right one on restore. After
  // each of the first two the window is minimised and covered. The right one uncovers it.
  const Step steps[] = {
      {"start", [&] { window.AddTrayIcon(); }, nullptr},
      {"second start", [&] { window.BringForward(); }, "spatne"},
      {"restore", [&] { window.showNormal(); }, "heslo"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    bool prompted = false;
    WhenModal([&](QWidget& prompt) {
      prompted = true;
      EXPECT_EQ(prompt.windowTitle(), "Larkos Pro Server - login");
      EXPECT_TRUE(window.isVisible());
      EXPECT_TRUE(cover.isVisible());
      EXPECT_EQ(window.childAt(window.Child<QToolButton>("ToolButton3").geometry().center()),
                &cover)
          << "a click on Options lands on the cover";
      EXPECT_FALSE(window.Child<QToolButton>("ToolButton3").isEnabled()) << "nor can keys reach it";
      EXPECT_TRUE(uniform()) << "nothing of the content shows";
      if (step.typed) prompt.findChild<QLineEdit*>("Edit1")->setText(step.typed);
      prompt.findChild<QToolButton*>(step.typed ? "ToolButton1" : "ToolButton2")->click();
    });
    step.action();
    ASSERT_TRUE(WaitUntil([&] { return prompted; }));
    DispatchThreadMessages();
    const bool right = step.typed && std::string(step.typed) == "heslo";
    EXPECT_TRUE(window.isVisible()) << "still reachable";
    EXPECT_EQ(window.isMinimized(), !right);
    EXPECT_EQ(cover.isVisible(), !right);
  }
  EXPECT_TRUE(window.Child<QToolButton>("ToolButton3").isEnabled());
  EXPECT_FALSE(uniform());
  window.Child<QToolButton>("ToolButton6").click();  // hide: minimised without a tray
  EXPECT_TRUE(window.isMinimized());
  EXPECT_TRUE(cover.isVisible()) << "covered again";
}

// Reports go only to a maker's server: without one the exit asks nothing and a link says why.
TEST(ServerMainWindow, AsksAboutErrorReportsOnlyWhenAMakersServerCanTakeThem) {
  XdgSandbox sandbox;
  struct Case {
    const char* maker_host;
    bool session_ends;  // else the window is closed
    int questions;
  };
  for (const Case c :
       {Case{"", false, 0}, Case{"127.0.0.1:9", false, 1}, Case{"127.0.0.1:9", true, 0}}) {
    SCOPED_TRACE(std::string(c.maker_host) + (c.session_ends ? ", session ends" : ""));
    // Set before the window is built; an empty value means no maker's server is set.
    setenv("LKP_MAKER_HOST", c.maker_host, 1);
    Tfm_lkpsrv_main window(kProgram, false);
    window.LogException("broken", true);
    int questions = 0;
    // Every 10 ms the timer rejects any modal dialog and counts it as a question.
    auto* answer = new QTimer(&window);  // ends with the window, asked or not
    QObject::connect(answer, &QTimer::timeout, [&questions] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++questions;
        box->reject();
      }
    });
    answer->start(10);
    if (*c.maker_host == '\0') {
      // The link logs why reports are not offered when no server is set.
      window.Label5Click();
      EXPECT_TRUE(WaitUntil([&] {
        const auto lines = window.EventLines();
        return !lines.empty() &&
               lines.front().find("No maker's web server is set") != std::string::npos;
      }));
    }
    if (c.session_ends) {
      SendQuitAsTheSessionEnds();
    } else {
      window.close();
    }
    // Runs the quit the closing posts, with the timer answering any question meanwhile.
    RunMessageLoop();  // takes the quit that closing posts
    EXPECT_EQ(questions, c.questions);
  }
  // Cleared so later tests see no maker's server.
  unsetenv("LKP_MAKER_HOST");
}

}  // namespace
}  // namespace lkp::test
