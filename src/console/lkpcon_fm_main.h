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
#include "platform/critical_section.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace lkp {

class TAlarmSound;
class TBitmap;
class TImage;
class TMotionAlarm;
class TMotionDetector;
class TPanel;
class TTrainingQuestion;
class TTrayIcon;
class TVideoDeviceManager;
class Tdm_vs_ftp;
class Tdm_vs_smtp;
class Tfm_lkpcon_alarmnotification;
class Tfm_lkpcon_motionsensitivity;
class Tfm_lkpcon_options;
class Tfm_lkpsrv_events;
struct TMotionAlarmSettings;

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
  // The capture manager of local devices, created on first use.
  TVideoDeviceManager& GetCaptureManager();
  void InitializeVDM();

  // --- motion alarm, training question, sensitivity (lkpcon_fm_main_alarms.cpp); main thread
  // The motion-sensitivity and alarm notification windows, created once at start-up.
  void CreateAlarmWindows();
  Tfm_lkpcon_motionsensitivity& MotionSensitivityForm() { return *motion_sensitivity_form_; }
  Tfm_lkpcon_alarmnotification& AlarmNotificationForm() { return *alarm_notification_form_; }
  // After every frame, outside the main-window lock.
  void RunMotionAlarm(const TBitmap& picture, TDateTime frame_time);
  // A displayed picture, after the main detector has taken it: the sensitivity window's
  // preview while that window is visible.
  void PreviewForSensitivity(const TBitmap& picture);
  // Page 0 of the training panel, centred on the window.
  void AskTrainingQuestion();
  bool TrainingQuestionShown() const;
  // The training panel's answers: right, fine-tune, set manually, again automatically.
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  // The detector command: the sensitivity window, modal, unless it is visible.
  void ToolButton11Click();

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
  TMotionAlarmSettings AlarmSettings();
  void CloseTrainingQuestion();
  void ApplyToMainDetector(int sensitivity, int color_depth, int illumination);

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
  // Engine fields the alarm reads: the detector and delivery modules of the open source, the
  // engine's start (monotonic) and whether its alarms were armed at once.
  std::shared_ptr<TMotionDetector> detector_;
  std::unique_ptr<Tdm_vs_smtp> smtp_;
  std::unique_ptr<Tdm_vs_ftp> ftp_;
  int64_t engine_start_ms_ = 0;
  bool armed_at_once_ = false;
  std::unique_ptr<TMotionAlarm> motion_alarm_;
  std::unique_ptr<TAlarmSound> alarm_sound_;
  std::unique_ptr<Tfm_lkpcon_motionsensitivity> motion_sensitivity_form_;
  std::unique_ptr<Tfm_lkpcon_alarmnotification> alarm_notification_form_;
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
  TTrainingQuestion* Notebook1 = nullptr;
};

}  // namespace lkp
