// The main window's scheduled actions, its answers to power-supply changes and its scheduler:
// actions sent as the scheduler sends them, due tasks run by the ticking scheduler while the
// window is hidden or dropped while the options are open, a discharge over a folder shaped like
// the kernel's power-supply folder, and the action names in both languages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>
#include <fstream>

#include "base/kv_lang_manager.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_store.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "support/loopback.h"
#include "support/modal.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "surveillance/delivery_log.h"

namespace lkp {
namespace {

using test::WaitUntil;

// Combo indices of the options' sending intervals.
constexpr int kEveryMinute = 2;
// Index 0 leaves a channel unconfigured, which keeps its sending from starting (see
// UnconfiguredSendingIsNotStarted…).
constexpr int kOnMotion = 1;

class MainSending : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    // English is set before construction and set again after InitializeMainForm, which applies the
    // stored language.
    LangManager().SetLanguage(kvlEnglish);
    window_ = std::make_unique<Tfm_lkpcon_main>("/opt/larkos/lkpcon", false);
    window_->CreateServices(false);
    window_->InitializeMainForm();  // the stored language: Czech
    LangManager().SetLanguage(kvlEnglish);
    // Cleared in TearDown before the window is destroyed, so the registered main form never
    // outlives the window.
    SetMainForm(window_.get());
    // E-mail every minute and FTP on motion, so both channels are configured unless a test changes
    // them.
    SetIntervals(kEveryMinute, kOnMotion);
    // A camera server that takes the connection, so that monitoring starts.
    window_->Options().SetServerForThisRun("127.0.0.1", server_.Port());
  }
  void TearDown() override {
    SetMainForm(nullptr);
    window_.reset();
    if (QuitRequested()) RunMessageLoop();
  }

  void SetIntervals(int mail_index, int ftp_index) {
    window_->Options().findChild<QComboBox*>("ComboBox3")->setCurrentIndex(mail_index);
    window_->Options().findChild<QComboBox*>("ComboBox4")->setCurrentIndex(ftp_index);
  }

  // The four activity flags compared as one value; a braced list such as {true, true} sets engine
  // and recording and leaves the rest false.
  struct State {
    bool engine = false;
    bool recording = false;
    bool mail = false;
    bool ftp = false;
    bool operator==(const State&) const = default;
  };
  State Current() {
    return {window_->IsEngineActive(), window_->IsRecording(), window_->IsMailSending(),
            window_->IsFtpSending()};
  }
  // Starts only the parts the state asks for, engine first, and never stops anything, so callers
  // must start from a stopped window.
  void Enter(const State& state) {
    if (state.engine) window_->EngineControl(false, true);
    if (state.recording) window_->StartRecording();
    if (state.mail) window_->StartMailSending();
    if (state.ftp) window_->StartFtpSending();
    ASSERT_EQ(Current(), state);
  }

  std::string LogFile() {
    // Dispatched first so that pending log writes reach the file before it is read.
    DispatchThreadMessages();
    return test::ReadFileBytes(GetDataFolder() + "/lkpcon.log");
  }
  // The log file's line holding `text`, empty when none does.
  std::string LogLineWith(const std::string& text) {
    // Example: for the log "a\r\nWarning: x\r\n" and the text "x", the search goes back to the
    // '\n' before "Warning" and forward to the next '\r', giving "Warning: x"; with no '\r' left,
    // the rest of the log is taken.
    const std::string log = LogFile();
    const size_t at = log.find(text);
    if (at == std::string::npos) return "";
    const size_t start = log.rfind('\n', at);
    const size_t begin = start == std::string::npos ? 0 : start + 1;
    return log.substr(begin, log.find('\r', at) - begin);
  }

  test::XdgSandbox sandbox_;
  // Accepts the console's connection, so monitoring can start.
  test::LoopbackListener server_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
};

TEST_F(MainSending, EachScheduledActionFromEveryState) {
  struct Case {
    WPARAM id;
    State before;
    State after;
  };
  const State stopped{};
  const State running{true};
  const State all{true, true, true, true};
  // Ids 0 and 9 lie outside the actions 1 to 8 and change nothing. Example: id 4 from `all` stops
  // only the recording, giving {true, false, true, true}.
  const Case cases[] = {
      {0, stopped, stopped},
      {9, all, all},
      // Starts monitor without periodic sending: the task says what goes out.
      {1, stopped, {true, true}},
      {1, running, {true, true}},
      {2, stopped, {true, false, true}},
      {2, {true, false, true, false}, {true, false, true, false}},
      {3, stopped, {true, false, false, true}},
      {3, {true, true}, {true, true, false, true}},
      {4, all, {true, false, true, true}},
      {4, stopped, stopped},
      {5, all, {true, true, false, true}},
      {6, all, {true, true, true, false}},
      {7, all, stopped},
      {7, stopped, stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.id));
    Enter(c.before);
    // Every id gets 0 back, whatever the action did.
    EXPECT_EQ(SendMessage(window_->Handle(), WM_SCHEDULER(), c.id), 0);
    EXPECT_EQ(Current(), c.after);
    // Stops everything, so the next case's Enter begins from the stopped window it needs.
    window_->EngineControl(true);
  }
}

// A task falls due while the user's stop waits with messages flowing: its start is carried out
// once the stop is done, not dropped.
TEST_F(MainSending, AnActionThatComesWhileTheEngineIsBusyIsCarriedOutAfterwards) {
  Enter({true});
  // Queued, not sent, so that it arrives while the stop below is still processing messages.
  PostMessage(window_->Handle(), WM_SCHEDULER(), 1);
  ASSERT_TRUE(window_->EngineControl(true));
  ASSERT_TRUE(WaitUntil([&] { return Current() == State{true, true}; }, 5000));
  window_->EngineControl(true);
}

TEST_F(MainSending, TheShutdownActionEndsTheProgramAfterThePassThatSentIt) {
  SendMessage(window_->Handle(), WM_SCHEDULER(), 8);
  // SendMessage has already returned, but the program has not started closing yet.
  EXPECT_EQ(window_->CloseReason(), TMainCloseReason::kNone);
  ASSERT_TRUE(WaitUntil([&] { return QuitRequested(); }, 5000));
  EXPECT_EQ(window_->CloseReason(), TMainCloseReason::kUserExit);
  EXPECT_FALSE(window_->Scheduler()->ThreadRunning());
}

TEST_F(MainSending, UnconfiguredSendingIsNotStartedAndOnMotionRunsWithoutATimer) {
  SetIntervals(0, 0);
  SendMessage(window_->Handle(), WM_SCHEDULER(), 2);
  SendMessage(window_->Handle(), WM_SCHEDULER(), 3);
  EXPECT_EQ(Current(), (State{true, false, false, false}));
  window_->EngineControl(true);
  SetIntervals(kOnMotion, kOnMotion);
  // Both intervals are now "on motion", so Play starts both kinds of sending without a timer.
  window_->EngineControl(false);  // the Play command starts both kinds of sending
  EXPECT_EQ(Current(), (State{true, false, true, true}));
}

TEST_F(MainSending, TheButtonsOpenTheirPageWhenNotConfiguredAndSendingWaitsForTheNextStart) {
  for (const bool mail : {true, false}) {
    SCOPED_TRACE(mail ? "e-mail" : "FTP");
    SetIntervals(0, 0);
    Enter({true});
    int page = -1;
    // Opening the options stops monitoring; the handler saves intervals while they are open, and
    // the new intervals take effect only when the engine is started again.
    test::WhenModal([&](QWidget&) {
      page = window_->Options().findChild<TPxoPageControl*>("PxoPageControl1")->ActivePageIndex();
      SetIntervals(kEveryMinute, kOnMotion);
      window_->Options().BitBtn1Click();
    });
    mail ? window_->SpeedButton2Click() : window_->SpeedButton3Click();
    // Page 1 is the e-mail page and page 2 the FTP page.
    EXPECT_EQ(page, mail ? 1 : 2);
    EXPECT_EQ(Current(), State{}) << "monitoring stopped for the options";
    window_->EngineControl(false);
    EXPECT_EQ(Current(), (State{true, false, true, true}));
    // Pressed again: that channel alone stops.
    mail ? window_->SpeedButton2Click() : window_->SpeedButton3Click();
    // Example: pressing the e-mail button again gives {true, false, false, true}, so only that
    // channel stops.
    EXPECT_EQ(Current(), (State{true, false, !mail, mail}));
    window_->EngineControl(true);
  }
}

// A task due a second ago, run by the scheduler's own ticking.
void AddDueTask(Tfm_lkpcon_main& window, int32_t action_id) {
  TMibEvent event;
  // TDateTime counts days, so 1/86400 of a day is one second.
  event.start_time = lkp::Now() - 1.0 / 86400;
  event.action_id = action_id;
  // One day before the due moment.
  event.last_run = event.start_time - 1;
  window.Scheduler()->EventList()->AddEvent(event);
}

TEST_F(MainSending, ADueTaskRunsWhileTheWindowSitsHidden) {
  ASSERT_FALSE(window_->isVisible());
  AddDueTask(*window_, 2);
  ASSERT_TRUE(WaitUntil([&] { return window_->IsMailSending(); }, 5000));
  EXPECT_TRUE(window_->IsEngineActive());
  // A task that has run is taken off the list.
  EXPECT_EQ(window_->Scheduler()->EventList()->Count(), 0);
  EXPECT_NE(LogFile().find("Send frames by e-mail"), std::string::npos);
}

TEST_F(MainSending, ADueStopAllWhileTheOptionsAreOpenIsDroppedAndLogged) {
  Enter({true, true, true, true});
  AddDueTask(*window_, 7);
  bool consumed = false;
  test::WhenModal([&](QWidget&) {
    // Waits inside the modal options until the scheduler has taken the task off the list, then
    // closes the options with ToolButton2.
    consumed = WaitUntil([&] { return window_->Scheduler()->EventList()->Count() == 0; }, 5000);
    window_->Options().ToolButton2Click();
  });
  window_->Options().ShowOptions();
  EXPECT_TRUE(consumed);
  // The dropped Stop all leaves every part running.
  EXPECT_EQ(Current(), (State{true, true, true, true}));
  EXPECT_TRUE(
      LogLineWith("[scheduler] - The task \"Stop all\" was dropped").starts_with("Warning: "));
}

TEST_F(MainSending, TheActionsFollowTheLanguageWithoutDuplicates) {
  Tfm_vs_scheduler& scheduler = *window_->Scheduler();
  auto names = [&] {
    std::vector<std::string> seen;
    // Each entry pairs an action's id with its name, so a wrong order, a lost name or a repeated
    // one all show up in the comparison.
    for (const TSchedulerAction& action : scheduler.Actions())
      seen.push_back(std::to_string(action.id) + " " + action.name);
    return seen;
  };
  EXPECT_EQ(names(),
            (std::vector<std::string>{
                "1 Start recording", "2 Send frames by e-mail", "3 Send frames to FTP server",
                "4 Stop recording", "5 Stop sending frames by e-mail",
                "6 Stop sending frames to FTP server", "7 Stop all", "8 Shutdown"}));
  EXPECT_TRUE(scheduler.ThreadRunning());
  EXPECT_TRUE(std::filesystem::exists(GetDataFolder() + "/lkp.wtl"));

  // Switching the language rebuilds the names without stopping the scheduler thread.
  LangManager().SetLanguage(kvlCzech);
  EXPECT_EQ(names(), (std::vector<std::string>{
                         "1 Záznam obrazu", "2 Odesílání na e-mail", "3 Odesílání na FTP",
                         "4 Ukončit záznam obrazu", "5 Ukončit odesílání na e-mail",
                         "6 Ukončit odesílání na FTP", "7 Ukončit vše", "8 Uzavřít Larkos Pro"}));
  EXPECT_TRUE(scheduler.ThreadRunning());
  LangManager().SetLanguage(kvlEnglish);
}

TEST(MainStartup, TheSchedulerLoadsItsTasksOnceInTheStoredLanguage) {
  test::XdgSandbox sandbox;
  TLkpconStore store;
  store.Write(rk::RK_LKPCON_LG, 1);  // English
  std::filesystem::create_directories(GetDataFolder());
  // A torn file of 4 bytes, so its load leaves a message that can be counted.
  std::ofstream(GetDataFolder() + "/lkp.wtl") << "torn";
  // Czech in memory against English in the store: the English action name at 750 shows that the
  // stored language was applied before the tasks loaded.
  LangManager().SetLanguage(kvlCzech);
  Tfm_lkpcon_main window("/opt/larkos/lkpcon", false);
  window.CreateServices(false);
  window.InitializeMainForm();
  DispatchThreadMessages();
  const std::string log = test::ReadFileBytes(GetDataFolder() + "/lkpcon.log");
  size_t loads = 0;
  // Searching again from at + 1 counts every occurrence; more than one would mean the tasks were
  // loaded more than once.
  for (size_t at = log.find("4 bytes of an incomplete task"); at != std::string::npos;
       at = log.find("4 bytes of an incomplete task", at + 1))
    ++loads;
  EXPECT_EQ(loads, 1u) << log;
  EXPECT_NE(log.find("[scheduler] - lkp.wtl ends in 4 bytes"), std::string::npos) << log;
  EXPECT_EQ(window.Scheduler()->ActionNameById(8), "Shutdown");
  EXPECT_TRUE(window.Scheduler()->ThreadRunning());
}

// A folder shaped like /sys/class/power_supply with a mains supply and one battery.
class PowerFolder {
 public:
  PowerFolder() {
    std::filesystem::create_directories(dir_.File("AC"));
    std::filesystem::create_directories(dir_.File("BAT0"));
    Write("AC/type", "Mains");
    Write("BAT0/type", "Battery");
    // It starts on mains with the battery at 90 %.
    Set(true, 90);
  }
  const std::string& Path() const { return dir_.Path(); }
  void Set(bool mains, int percent) {
    Write("AC/online", mains ? "1" : "0");
    Write("BAT0/status", mains ? "Charging" : "Discharging");
    Write("BAT0/capacity", std::to_string(percent));
  }
  // No mains supply and a battery that says nothing: the status is unknown (255).
  void SetUnknown() {
    std::filesystem::remove_all(dir_.File("AC"));
    Write("BAT0/status", "Unknown");
  }

 private:
  void Write(const std::string& name, const std::string& text) {
    // Each value is followed by a newline.
    std::ofstream(dir_.File(name)) << text << "\n";
  }
  test::TempDir dir_;
};

TEST_F(MainSending, ADischargeStopsMonitoringAndMainsPowerResumesItWithTheRecording) {
  PowerFolder power;
  // The 20 acts as the low-battery threshold: 21 % logs nothing, while 20 % logs "Low battery (20
  // %)".
  window_->WatchPowerSupply(power.Path(), 20);
  Enter({true, true, true, true});
  auto lines_with = [&](const std::string& text) {
    const std::string log = LogFile();
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  };
  auto step = [&](bool mains, int percent, const std::string& text, int times) {
    SCOPED_TRACE(text);
    power.Set(mains, percent);
    EXPECT_TRUE(WaitUntil([&] { return lines_with(text) == times; }, 5000));
  };

  step(false, 21, "PC disconnected from power supply", 1);
  // It waits 200 ms for a warning that must not come.
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(lines_with("Low battery"), 0);
  step(false, 20, "  Low battery (20 %)\r\n", 1);
  EXPECT_TRUE(window_->IsEngineActive());
  // At 5 % the window logs both the critical stop and "Low battery (5 %)", once each, and then
  // stops monitoring and recording.
  step(false, 5, "Critical battery state. Monitoring images stopped.", 1);
  EXPECT_TRUE(LogLineWith("Critical battery state").starts_with("Warning: "));
  EXPECT_EQ(lines_with("Low battery (5 %)"), 1);
  ASSERT_TRUE(WaitUntil([&] { return !window_->IsEngineActive(); }, 5000));
  EXPECT_FALSE(window_->IsRecording());

  step(true, 90, "PC connected to power supply", 1);
  ASSERT_TRUE(WaitUntil([&] { return window_->IsEngineActive(); }, 5000));
  EXPECT_TRUE(window_->IsRecording());
  EXPECT_TRUE(
      WaitUntil([&] { return lines_with("Monitoring images automatically restarted") == 1; }));
  EXPECT_TRUE(LogLineWith("Monitoring images automatically restarted").starts_with("Warning: "));

  // An unknown state adds no connect or disconnect line, so the count stays at 2 and monitoring
  // keeps running.
  power.SetUnknown();
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(lines_with("power supply"), 2);
  EXPECT_TRUE(window_->IsEngineActive());
}

}  // namespace
}  // namespace lkp
