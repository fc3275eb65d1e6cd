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
#include "platform/dialogs.h"
#include "platform/messages.h"

class QAction;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace lkp {

class TBannerImage;
class TBannerPackage;
class TBannerPanel;
class TBannerUpdateDownloader;
class TImage;
class TLkpconErrorReports;
class TPanel;
class TReportSender;
class TTrayIcon;
class TVideoDeviceManager;
class Tfm_lkpcon_options;
class Tfm_lkpsrv_events;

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
  static constexpr uint32_t kMsgCheckBanners = WM_USER + 0x12;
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

  // --- error reports, update command, banners (lkpcon_fm_main_updates.cpp); main thread
  TLkpconErrorReports& ErrorReports() { return *error_reports_; }
  // The hidden update command.
  void ToolButton2Click();
  // The banner check of message 0x412.
  void CheckBanners();
  void ShowBannerPackage();
  void tm_bannerupdateTimer();
  void BannerImage1Click();
  // The link of the banner on show; empty for the introduction page.
  const std::string& BannerLink() const { return banner_link_; }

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
  // FormCreate's and FormDestroy's share of reports; InitializeMainForm's of banners.
  void CreateErrorReports();
  void ReleaseUpdateServices();
  void CreateBannerDownloader();
  void BuildBannerTimers();
  void RunUpdateCheck();
  void OnBannerDownloaded();
  std::string InstalledBannerPackage() const;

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
  TMainCloseReason close_reason_ = TMainCloseReason::kNone;
  std::unique_ptr<TReportSender> report_sender_;
  std::unique_ptr<TLkpconErrorReports> error_reports_;
  std::unique_ptr<TBannerUpdateDownloader> banner_downloader_;
  std::unique_ptr<TBannerPackage> banner_package_;
  std::string banner_link_;

  TBannerPanel* Panel1;  // the tool bar's face
  QToolBar* ToolBar1;
  TPanel* Panel3;
  TImage* Image4;
  TPanel* Panel5;
  TPanel* Panel4;
  TImage* Image1;
  TBannerImage* BannerImage1;
  TImage* Image2;
  TImage* Image5;
  TImage* Image8;
  QMenu* PopupMenu1;
  QMenu* Otenkamery1;
  TTrayIcon* tray_;
  QTimer* tm_bannerdownload;
  QTimer* tm_bannerupdate;
};

}  // namespace lkp
