#pragma once
// The console's main window, the hub of the console: it shows the picture, keeps the log and
// the status line, sits in the notification area, guards itself with the login password, and
// is what every other window and thread of the console talks to. One class; each concern has
// its own lkpcon_fm_main_<concern>.cpp.

#include <atomic>
#include <memory>
#include <string>

#include "base/translated_form.h"
#include "console/lkpcon_log.h"
#include "console/lkpcon_power_rule.h"
#include "platform/bitmap.h"
#include "platform/critical_section.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace lkp {

class TImage;
class TPanel;
class TPeriodicSending;
class TPowerStatusWatcher;
class TTrayIcon;
class TVideoDeviceManager;
class Tdm_vs_ftp;
class Tdm_vs_smtp;
class Tfm_lkpcon_options;
class Tfm_lkpsrv_events;
class Tfm_vs_scheduler;

enum class TMainCloseReason : uint8_t {
  kNone = 0,     // closing only hides the window
  kOutside = 1,  // the session ends, or a close request came from outside
  kUserExit = 2,
  kSessionQuery = 3,  // the session asks whether it may end
  kTerminating = 4,
};

enum class TEngineAction { kStart, kStop, kToggle };

// A registry string read on behalf of a thread (message 0x40b): the answer travels back in the
// sent payload.
struct TSettingRead {
  std::string name;
  std::string value;
};

class Tfm_lkpcon_main : public TTranslatedForm {
  Q_OBJECT

 public:
  static constexpr uint32_t kMsgStopEngine = WM_USER + 0x01;
  static constexpr uint32_t kMsgLogLine = WM_USER + 0x04;
  static constexpr uint32_t kMsgCloseMain = WM_USER + 0x05;
  static constexpr uint32_t kMsgWriteSetting = WM_USER + 0x0a;
  static constexpr uint32_t kMsgReadSetting = WM_USER + 0x0b;
  static constexpr uint32_t kMsgShowStatus = WM_USER + 0x0e;
  static constexpr uint32_t kMsgHideStatus = WM_USER + 0x0f;
  // The scheduler's exit action, posted so that the due pass that sent it ends first.
  static constexpr uint32_t kMsgScheduledExit = WM_USER + 0x20;
  static constexpr int kPowerPollIntervalMs = 5000;
  static constexpr int kNormalWidth = 336;
  static constexpr int kNormalHeight = 280;
  static constexpr int kSmallWidth = 260;
  static constexpr int kSmallHeight = 230;

  // FormCreate. Headless runs show nothing and answer every question with Cancel; their
  // on-screen log lines go to standard output.
  Tfm_lkpcon_main(std::string program_path, bool headless);
  // FormDestroy.
  ~Tfm_lkpcon_main() override;

  // --- start-up (lkpcon_fm_main_startup.cpp)
  // Creates the event list and the options window, which loads the settings (asking for a
  // language never chosen only when `ask_language`); raises when the store cannot be used.
  void CreateServices(bool ask_language);
  Tfm_lkpcon_options& Options() { return *options_; }
  void InitializeMainForm();
  void AddTrayIcon();
  void SetSwitchHandled() { switch_handled_ = true; }
  bool SwitchHandled() const { return switch_handled_; }
  // "/uninstall": asks, and on Yes deletes the settings key and says so.
  void UninstallSwitch();
  // The first-run rule and the automatic start. `server_override` (--server) starts the engine
  // even on a first run; `record_override` (--record) records from the start.
  void RunFirstRunRule(bool server_override, bool record_override);
  // The registered message of a second start: show (behind the login gate) and come forward.
  void SharedWindowProc();

  // --- closing (lkpcon_fm_main_closing.cpp)
  // WM_CLOSE from outside (the message hook): stops the engine, keeps running.
  void HookClose();
  // WM_ENDSESSION (SIGTERM, SIGINT, SIGHUP): ends the program.
  void EndSession();
  // WM_QUERYENDSESSION (the session manager's commit request).
  void QueryEndSession();
  TMainCloseReason CloseReason() const { return close_reason_; }
  void ToolButton5Click();

  // --- services (lkpcon_fm_main_services.cpp); any thread unless said otherwise
  HWND Handle() const { return handle_; }
  void LockMainForm();
  void UnlockMainForm();
  int LockDepth() const { return lock_depth_.load(); }
  void Log(const std::string& text, int kind);
  // The handler of message 0x404; main thread.
  void WriteLogLine(const std::string& text, int kind);
  void ShowStatusText(const std::string& text);
  void HideStatusText();
  bool StatusTextShown() const;
  bool WarningIconShown() const;
  std::string StatusLine() const;

  // --- tray and gate (lkpcon_fm_main_tray.cpp); main thread
  bool PassLoginGate();
  void ToggleMainWindow();
  // The tray icon's right button: false refuses the menu.
  bool TrayRightButton();
  QMenu& TrayMenu() { return *PopupMenu1; }

  // --- geometry (lkpcon_fm_main_geometry.cpp)
  void RestoreWindowPosition();
  void SaveWindowPosition();
  void ToggleSmallView();
  bool SmallView() const { return small_view_; }

  // --- engine control: the picture source's start and stop (lkpcon_fm_main_engine.cpp)
  bool EngineControl(TEngineAction action);
  bool EngineRunning() const { return engine_running_; }
  // `stop` false toggles, true always stops; `no_sending_timers` starts without periodic
  // sending. True when the start or stop was carried out.
  bool EngineControl(bool stop, bool no_sending_timers = false, int tag = 0);
  bool IsEngineActive();
  void StartRecording();
  void StopRecording();
  bool IsRecording();
  // The displayed picture with its overlay.
  TBitmap DisplayedPicture();
  // The capture manager of local devices, created on first use.
  TVideoDeviceManager& GetCaptureManager();
  void InitializeVDM();

  // --- periodic sending, scheduled actions, power events (lkpcon_fm_main_sending.cpp); main
  // thread, the flags under the main-window lock
  void StartMailSending();
  void StopMailSending();
  bool IsMailSending();
  void StartFtpSending();
  void StopFtpSending();
  bool IsFtpSending();
  void Timer_smtpTimer();
  void Timer_ftpTimer();
  void SpeedButton2Click();  // e-mail
  void SpeedButton3Click();  // FTP
  void ToolButton12Click();  // the scheduler window
  // A scheduled action, ids 1 to 8; others do nothing.
  void RunScheduledAction(WPARAM id);
  void PowerStatusChanged(const TSystemPowerStatus& status);
  // Watches a folder shaped like /sys/class/power_supply; the window watches the system's.
  void WatchPowerSupply(const std::string& folder, int interval_ms);
  // Forwards to the options' status mail; nothing without the options window.
  void SendStatusMail(const std::string& text, int code);
  // Null before CreateServices.
  Tfm_vs_scheduler* Scheduler() { return scheduler_.get(); }

  // --- exit notification (lkpcon_fm_main_exit.cpp)
  // "source,device,processor,system"; empty without the options window.
  std::string ConfigurationDescription() const;
  // Sends the exit notification to the maker's host; none without one, errors swallowed.
  void SendExitNotification(const std::string& end_time);

  // --- commands (lkpcon_fm_main_commands.cpp)
  void ToolButton1Click();
  void ToolButton3Click();
  void ToolButton6Click();
  void CMSButton5Click();
  void CMSButton8Click();
  void ToolButton15Click();
  void Image2Click();
  void Panel3Click();
  void Pepnoutdospornhozobrazen1Click();
  void PopupMenu1Popup();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // lg_mainformChangeLanguage (lkpcon_fm_main_texts.cpp).
  void ApplyTexts() override;

 private:
  void BuildControls();
  void BuildTrayMenu();
  LRESULT WindowProc(TMessage& message);
  bool FormCloseQuery();
  // Asks a question, or answers Cancel when headless.
  int Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
  // Runs a command of a control; a failure is logged as an exception.
  void Guarded(void (Tfm_lkpcon_main::*action)());
  void ApplyMinimumSize();
  void LayoutStatusPanel();
  // sending
  void CreateSending();
  void CreateScheduler();
  // Registers the actions under the current language's names and initialises the scheduler.
  void RegisterSchedulerActions();
  void StopScheduler();
  // WM_SCHEDULER and the scheduled exit; false for every other message.
  bool SendingMessage(TMessage& message);
  // The e-mail (FTP) button: on or off, or the options' page when not configured.
  void SendingButton(bool mail);

  const std::string program_path_;
  const bool headless_;
  HWND handle_ = 0;
  TCriticalSection lock_;
  std::atomic<int> lock_depth_{0};
  std::unique_ptr<TLkpconLogFile> log_file_;
  std::unique_ptr<Tfm_lkpcon_options> options_;
  std::unique_ptr<Tfm_lkpsrv_events> events_form_;
  std::unique_ptr<TVideoDeviceManager> capture_manager_;
  bool switch_handled_ = false;
  bool destroying_ = false;
  bool exit_under_way_ = false;
  bool small_view_ = false;
  bool engine_running_ = false;
  bool recording_ = false;
  std::unique_ptr<Tdm_vs_smtp> smtp_;
  std::unique_ptr<Tdm_vs_ftp> ftp_;
  // Sending, scheduler and power, under the main-window lock.
  std::unique_ptr<TPeriodicSending> mail_sending_;
  std::unique_ptr<TPeriodicSending> ftp_sending_;
  std::unique_ptr<Tfm_vs_scheduler> scheduler_;
  std::unique_ptr<TPowerStatusWatcher> power_watcher_;
  TPowerMemory power_;
  TMainCloseReason close_reason_ = TMainCloseReason::kNone;

  QToolBar* ToolBar1;
  TPanel* Panel3;
  TImage* Image4;
  TPanel* Panel5;
  TPanel* Panel4;
  TImage* Image1;
  TImage* BannerImage1;
  TImage* Image2;
  TImage* Image5;
  TImage* Image8;
  QMenu* PopupMenu1;
  QMenu* Otenkamery1;
  TTrayIcon* tray_;
};

// The main-window lock for a scope.
class TMainFormLock {
 public:
  explicit TMainFormLock(Tfm_lkpcon_main& form) : form_(form) { form_.LockMainForm(); }
  ~TMainFormLock() { form_.UnlockMainForm(); }
  TMainFormLock(const TMainFormLock&) = delete;
  TMainFormLock& operator=(const TMainFormLock&) = delete;

 private:
  Tfm_lkpcon_main& form_;
};

}  // namespace lkp
