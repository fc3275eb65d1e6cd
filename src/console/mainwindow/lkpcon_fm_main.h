#pragma once
// The console's main window, the hub of the console: it shows the picture, keeps the log and
// the status line, sits in the notification area, guards itself with the login password, and
// is what every other window and thread of the console talks to. One class; each concern has
// its own lkpcon_fm_main_<concern>.cpp.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>

#include "base/global_memory_stream.h"
#include "base/stored_settings_check.h"
#include "base/translated_form.h"
#include "console/engine/lkpcon_frame_processor.h"
#include "console/engine/lkpcon_power_rule.h"
#include "console/engine/lkpcon_refused_frames.h"
#include "console/mainwindow/lkpcon_log.h"
#include "platform/bitmap.h"
#include "platform/critical_section.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

class QAction;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace lkp {

class TAlarmSound;
class TBannerImage;
class TBannerPackage;
class TBannerPanel;
class TBannerUpdateDownloader;
class TBitmap;
class TCameraTextIntoImage;
class TClientSocket;
class TCommonCamera;
class TCommunicationProtocol;
class TFileJpegStream;
class TImage;
class TLkpThread;
class TLkpconErrorReports;
class TMotionAlarm;
class TMotionDetector;
class TPanel;
class TPeriodicSending;
class TPowerStatusWatcher;
class TRecordingRepair;
class TReportSender;
class TStream;
class TTrainingQuestion;
class TTrayIcon;
class TWindowGate;
class TVideoDeviceManager;
class Tdm_vs_ftp;
class Tdm_vs_smtp;
class Tfm_lkp_viewer;
class Tfm_lkpcon_alarmnotification;
class Tfm_lkpcon_motionsensitivity;
class Tfm_lkpcon_options;
class Tfm_lkpcon_textintoimg;
class Tfm_lkpsrv_events;
class Tfm_vs_scheduler;
struct TCommHeader;
struct TMotionAlarmSettings;

enum class TMainCloseReason : uint8_t {
  kNone = 0,     // closing only hides the window
  kOutside = 1,  // the session ends, or a close request came from outside
  kUserExit = 2,
  kSessionQuery = 3,  // the session asks whether it may end
  kTerminating = 4,
};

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
  static constexpr uint32_t kMsgReloadBmp = WM_USER + 0x02;
  static constexpr uint32_t kMsgReloadJpeg = WM_USER + 0x03;
  static constexpr uint32_t kMsgLogLine = WM_USER + 0x04;
  static constexpr uint32_t kMsgCloseMain = WM_USER + 0x05;
  static constexpr uint32_t kMsgWriteSetting = WM_USER + 0x0a;
  static constexpr uint32_t kMsgReadSetting = WM_USER + 0x0b;
  // The auto-erase trigger; wParam 1 asks first.
  static constexpr uint32_t kMsgAutoErase = WM_USER + 0x0c;
  static constexpr uint32_t kMsgShowStatus = WM_USER + 0x0e;
  static constexpr uint32_t kMsgHideStatus = WM_USER + 0x0f;
  // Timers of the main window.
  static constexpr uintptr_t kTimerRefresh = 1;
  static constexpr uintptr_t kTimerGuardian = 2;
  static constexpr uintptr_t kTimerReconnect = 3;
  static constexpr uintptr_t kTimerStopRetry = 4;
  static constexpr uint32_t kGuardianIntervalMs = 5000;
  static constexpr uint32_t kReconnectRetryMs = 30000;
  static constexpr uint32_t kStopRetryMs = 1000;
  static constexpr uint32_t kCameraThreadStopWaitMs = 10000;
  static constexpr int kAutoEraseIntervalMs = 24 * 60 * 60 * 1000;
  // The socket error a peer's close is reported as.
  static constexpr int kConnectionReset = 10054;
  static constexpr uint32_t kMsgCheckBanners = WM_USER + 0x12;
  // The scheduler's exit action, posted so that the due pass that sent it ends first.
  static constexpr uint32_t kMsgScheduledExit = WM_USER + 0x20;
  // Pushes the log lines written without a sync (a due pass's) to the disk.
  static constexpr uint32_t kMsgSyncLog = WM_USER + 0x21;
  // kMsgLogLine's lParam for a line that waits for kMsgSyncLog.
  static constexpr LPARAM kLogLineUnsynced = 1;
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
  // language never chosen only when `ask_language`; without a display the locale answers);
  // raises when the store cannot be used. The store reads the `run_only` values as missing.
  void CreateServices(bool ask_language, TRunOnlyNames run_only = {});
  Tfm_lkpcon_options& Options() { return *options_; }
  void InitializeMainForm();
  void AddTrayIcon();
  void SetSwitchHandled() { switch_handled_ = true; }
  bool SwitchHandled() const { return switch_handled_; }
  // "/uninstall": asks, and on Yes deletes the settings key and says so.
  void UninstallSwitch();
  // The first-run rule and the automatic start. `server_override` (--server) starts the engine
  // even on a first run; `record_override` (--record) records from the start. A first run's
  // wizard ended by a request to end the program leaves the run a first one.
  void RunFirstRunRule(bool server_override, bool record_override);
  // The registered message of a second start: show (behind the login gate) and come forward.
  void SharedWindowProc();

  // --- closing (lkpcon_fm_main_closing.cpp)
  // WM_CLOSE from outside (the message hook): stops the engine, keeps running.
  void HookClose();
  // WM_ENDSESSION (SIGTERM, SIGINT, SIGHUP), also during start-up and again: every modal window
  // closes as its Cancel would and the program ends.
  void EndSession();
  // When the program was first asked to end (monotonic ms); 0 while nobody asked.
  int64_t QuitRequestMs() const { return quit_request_ms_; }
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
  // The handler of message 0x404; main thread. Without `sync` the line waits for kMsgSyncLog to
  // reach the disk.
  void WriteLogLine(const std::string& text, int kind, bool sync = true);
  void ShowStatusText(const std::string& text);
  void HideStatusText();
  bool StatusTextShown() const;
  bool WarningIconShown() const;
  std::string StatusLine() const;

  // --- tray and gate (lkpcon_fm_main_tray.cpp); main thread
  // Whether the user may reach the window: it is up and was let in, no login password is set,
  // or the user types it.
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

  // --- layout (lkpcon_fm_main_layout.cpp); main thread
  void FormResize();
  // Where the live picture, the status line and the tool bar are, in the window.
  QRect PictureRect() const;
  QRect StatusLineRect() const;
  QRect ToolBarRect() const;

  // --- engine: the picture source's start and stop (lkpcon_fm_main_engine.cpp); main thread
  // The one start and stop: `stop` false toggles, true always stops. `tag` only goes into the
  // debug line. True when the start or stop was carried out.
  bool EngineControl(bool stop, bool no_sending_timers = false, int tag = 0);
  // A start or stop is under way (EngineControl waits with messages flowing).
  bool EngineControlBusy();
  bool IsEngineActive();
  // The capture manager of local devices, created on first use.
  TVideoDeviceManager& GetCaptureManager();
  bool InitializeVDM();
  void ReleaseCaptureManager();
  // The log callback of the camera objects, the delivery modules and the scheduler: kinds 2 and
  // 3 stop the source and reconnect, 5 stops it for good. Any thread.
  void ObjectLog(const std::string& text, int kind);
  // Armed at once (Play, automatic reconnect) or once the leaving delay has passed.
  bool AlarmsArmed();
  int TraceStep() const { return trace_step_.load(); }
  void SetTraceStep(int step) { trace_step_.store(step); }
  // The refresh routine: the server's timer (camera nullptr) or the camera thread (its camera).
  void Timer1Timer(TCommonCamera* camera);
  // A refresh that brought no picture: logged and counted. With `reconnect`, or at the tenth
  // failure since the start, the source is stopped and opened again by the reconnect rule;
  // otherwise the source answered and the next refresh asks it again.
  void RefreshFailed(const std::string& reason, bool reconnect);
  // The camera thread's frame event; on that thread.
  void OnCameraBitmapAvailableEvent(TCommonCamera& camera, bool failed);
  // The camera thread's end: clears the reference while it still names `thread`.
  void CameraThreadEnded(const TLkpThread* thread);
  // The source's first picture since it was opened: the "monitoring started" status mail. Closed
  // again: the "monitoring stopped" one with `text`, only after a "monitoring started". A camera
  // thread names itself; one no longer the window's reports nothing. Any thread.
  void SourceOpened();
  void SourceClosed(const std::string& text, const TLkpThread* thread = nullptr);

  // --- frames and recording (lkpcon_fm_main_frames.cpp); main thread
  void StartRecording();
  void StopRecording();
  bool IsRecording();
  // The open recording's file name; empty when none is open.
  std::string RecordingFileName();
  // The displayed picture with its overlay.
  TBitmap DisplayedPicture();
  // The displayed picture as the camera took it, without the overlay.
  TBitmap CameraPicture();
  // The text-into-image dialog on the camera's picture; Apply reaches the next frame.
  void ToolButton10Click();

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

  // --- record viewer and auto-erase of old recordings (lkpcon_fm_main_autoerase.cpp); main
  // thread
  // The text-into-image dialog and the record viewer, created once at start-up.
  void CreateRecordWindows();
  Tfm_lkpcon_textintoimg& TextIntoImageForm() { return *text_into_image_form_; }
  Tfm_lkp_viewer& ViewerForm() { return *viewer_form_; }
  // The record viewer, application-modal, with recording and engine stopped.
  void ToolButton8Click();
  // Start-up: with RK_AER above 0, posts the trigger and switches the daily timer on.
  void StartAutoErase();
  // After an options save: the daily timer on exactly when RK_AER is above 0, a running one
  // keeping its time.
  void SwitchAutoEraseTimer();
  bool AutoEraseTimerActive() const;
  void Timer_autoeraseTimer();
  // With a login password set, the question waits until the user is let in.
  void WMAutoErase(WPARAM ask);
  // Erases the old recordings behind the wait notice; a line tells how many went, and from where.
  void EraseRecordings();

  // --- exit notification (lkpcon_fm_main_exit.cpp)
  // "source,device,processor,system"; empty without the options window.
  std::string ConfigurationDescription() const;
  // The last waits of the end (the exit notification, error reports still being sent) give up
  // at this monotonic time; without one the exit notification is not waited for.
  void SetExitDeadline(int64_t deadline_ms);
  // Sends the exit notification to the maker's host; none without one, errors swallowed. A
  // request still running at the exit deadline is left behind.
  void SendExitNotification(const std::string& end_time);

  // --- commands (lkpcon_fm_main_commands.cpp)
  void ToolButton1Click();
  void SpeedButton1Click();
  void ToolButton3Click();
  // The setup wizard command: the options with the wizard over them, monitoring stopped.
  void Prvodcenastavenm1Click();
  // After the setup wizard's save: starts the picture source; a security system also records
  // and starts the automatic motion sensitivity.
  void StartAfterSetupWizard(bool security);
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
  // Shows the installed package (the setting's), or nothing when it does not load.
  void ShowBannerPackage();
  void tm_bannerupdateTimer();
  void BannerImage1Click();
  // The link of the banner on show; empty for the introduction page.
  const std::string& BannerLink() const { return banner_link_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // lg_mainformChangeLanguage (lkpcon_fm_main_texts.cpp).
  void ApplyTexts() override;

 private:
  void BuildControls();
  void BuildTrayMenu();
  void CreateLoginGate();
  // The login gate let the user in: a waiting auto-erase question comes now.
  void GateOpened();
  LRESULT WindowProc(TMessage& message);
  bool FormCloseQuery();
  // A quit stops the timers first: no banner check, rotation or erase starts while the window goes.
  void StopTimersForQuit();
  // Asks a question, or answers Cancel when headless.
  int Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
  // Runs a command of a control; a failure is logged as an exception.
  void Guarded(void (Tfm_lkpcon_main::*action)());
  void ApplyMinimumSize();
  // Fits the picture again when the frame's size is new (the first frame, another source).
  void FitPictureToFrame(int frame_width, int frame_height);
  void LayoutStatusPanel();
  // FormCreate's and FormDestroy's share of reports; InitializeMainForm's of banners.
  void CreateErrorReports();
  void ReleaseUpdateServices();
  void CreateBannerDownloader();
  void BuildBannerTimers();
  // The banner check and rotation; a quit stops them before anything else.
  void StopMakerTimers();
  void BuildAutoEraseTimer();
  void RunUpdateCheck();
  void OnBannerDownloaded();
  // The banner package `name` of the update folder; null when there is none or it does not load.
  // One that does not load is removed with a line, so that the next check fetches it again.
  std::unique_ptr<TBannerPackage> LoadBannerPackage(const std::string& name);
  void ShowBannerPackage(std::unique_ptr<TBannerPackage> package);
  std::string InstalledBannerPackage() const;

  // engine
  bool StartEngine(bool no_sending_timers);
  bool OpenConnection();
  bool OpenServerLink();
  void CreateCompanions();
  void CloseConnection();
  // delivery: the e-mail and FTP modules (lkpcon_fm_main_delivery.cpp)
  void ConfigureDelivery();
  // Moves the modules out of the window, under its lock.
  void TakeDelivery(std::unique_ptr<Tdm_vs_smtp>& smtp, std::unique_ptr<Tdm_vs_ftp>& ftp);
  // True while a close is the engine's own stop (a lost source): the modules go on sending.
  bool DeliveryOutlivesClose();
  // Ends their sending: the mail and upload under way may finish (10 s at a stop, until 5 s
  // after the request to end at the program's end); what still waits is dropped with a line.
  void EndDelivery(std::unique_ptr<Tdm_vs_smtp> smtp, std::unique_ptr<Tdm_vs_ftp> ftp);
  // At the window's end: the modules kept past a lost source and the status mails, with the
  // program's end's wait when it was asked to end, else none.
  void EndAllDelivery();
  static void FinishTogether(Tdm_vs_smtp* smtp, Tdm_vs_ftp* ftp, int64_t deadline_ms,
                             const std::string& reason);
  void StopEngineSource();
  // Carries out a stop that EngineControl could not take while it was busy.
  void StopLeftWhileBusy();
  // Posts again the scheduled actions that came while EngineControl was busy.
  void PostScheduledLeftWhileBusy();
  void WMStopEngine(WPARAM stop_for_good, LPARAM tag);
  void Timer_guardianTimer();
  void ReconnectTimerTimer();
  void StopRetryTimerTimer();
  void KeepPendingStop(WPARAM stop_for_good, LPARAM tag, bool arm_retry);
  void ClearPendingStop();
  // A message box, or a warning line when headless.
  void Complain(const std::string& text);
  // One picture of a camera of the camera thread (lkpcon_fm_main_thread.cpp).
  void GrabCameraFrame(TCommonCamera& camera);
  // Starts the 30 s retry of a failed automatic reconnect (once per outage).
  void ScheduleReconnect(bool reopen_recording);
  void CancelReconnect();
  // False, with its line, for an IP-camera source without its camera's host.
  bool CameraHostGiven();
  void StartThread();
  void StopThread();
  // At the end: waits for the camera threads StopThread left behind, which still call this
  // window; one that outlasts the wait ends the program at once.
  void WaitForAbandonedThreads();
  bool StartRefused();
  // Counts a link error and asks for the stop that the reconnect rule follows.
  void StopAndReconnect();

  // server link (lkpcon_fm_main_serverlink.cpp)
  void ServerLinkConnected();
  void ServerLinkRead(const uint8_t* data, size_t count);
  void ServerLinkError(int win_sock_error);
  void ServerLinkData(const TCommHeader& header, TGlobalMemoryStream& payload);
  void ServerFrame(const TCommHeader& header, TGlobalMemoryStream& payload);
  // The server's time of a frame, or the receive time when the server's is no date.
  int64_t ServerFrameTimeMs(int64_t sent_ms);
  void SendFrameRequest();

  // frames
  void WMReloadBmp(LPARAM start_count);
  void WMReloadJpeg(LPARAM start_count);
  void AfterFrame(bool taken, TDateTime frame_time);
  // Under the lock: whether a frame of the engine's start `start_count` is processed now.
  bool FrameWanted(LPARAM start_count);
  // A picture was taken: the source is alive and open.
  void PictureTaken();
  void ShowFrame();
  void KeepRecordingInItsFolder();
  // Closes the recording and goes on in a new file in its folder (made again when it is gone),
  // with text `started` and the new name in a line; a line why when none can be opened.
  void RecordIntoNewFile(int started);
  void RecordBitmapFrame();
  void RecordJpegFrame();
  bool RecordingWanted();
  void WriteRecordedFrame(const std::string& error_prefix);
  // Writes the encoded frame into the recording: nothing when it is written, the reason when the
  // disk refused it.
  std::optional<std::string> TryWriteRecordedFrame(int64_t time_ms);
  // Logs what refused_frames_ has to tell, if anything.
  void TellRefusedFrames(const std::optional<TRefusedFramesLine>& line);
  // A new recording file in `folder`; a line when it cannot be made. Under the lock.
  void OpenRecording(const std::string& folder);
  // Repairs the recordings a crash left open in `folder`, on the repair's thread.
  void RepairLeftoverRecordings(const std::string& folder);
  // The options' recording folder, with a line when the folder they name is missing (a disk not
  // attached) and the default one takes its place.
  std::string RecordFolderInUse();
  TMotionAlarmSettings AlarmSettings();
  void CloseTrainingQuestion();
  void ApplyToMainDetector(int sensitivity, int color_depth, int illumination);
  // sending
  void CreateSending();
  void CreateScheduler();
  // Registers the actions under the current language's names and initialises the scheduler,
  // once for each language.
  void RegisterSchedulerActions();
  // The scheduler's log callback: Log, the lines of a running due pass without a sync each.
  void SchedulerLog(const std::string& text, int kind);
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
  bool closing_ = false;  // the final close is under way
  int64_t quit_request_ms_ = 0;
  int64_t exit_deadline_ms_ = 0;
  // Only a place that was restored onto a shown window is stored again.
  bool geometry_restored_ = false;
  // The auto-erase question waits for the login: deleting is not for whoever is at the screen.
  bool erase_question_waiting_ = false;
  std::unique_ptr<TMotionAlarm> motion_alarm_;
  std::unique_ptr<TAlarmSound> alarm_sound_;
  std::unique_ptr<Tfm_lkpcon_motionsensitivity> motion_sensitivity_form_;
  std::unique_ptr<Tfm_lkpcon_alarmnotification> alarm_notification_form_;
  std::unique_ptr<Tfm_lkpcon_textintoimg> text_into_image_form_;
  std::unique_ptr<Tfm_lkp_viewer> viewer_form_;
  // Sending, scheduler and power, under the main-window lock.
  std::unique_ptr<TPeriodicSending> mail_sending_;
  std::unique_ptr<TPeriodicSending> ftp_sending_;
  std::unique_ptr<Tfm_vs_scheduler> scheduler_;
  int scheduler_language_ = -1;  // the one its actions were last named in; -1 before
  // A due pass sends tasks: the scheduler's lines share one data sync at its end. Main thread.
  bool scheduler_pass_running_ = false;
  std::unique_ptr<TPowerStatusWatcher> power_watcher_;
  TPowerMemory power_;

  // Engine fields, under the main-window lock.
  int source_ = 0;               // the source of the running engine
  int refresh_interval_ms_ = 0;  // the effective refresh interval of the running engine
  std::string server_host_;
  std::unique_ptr<TClientSocket> socket_;
  std::unique_ptr<TCommunicationProtocol> protocol_;
  bool socket_connected_ = false;
  bool bad_time_logged_ = false;  // in this connection
  bool picture_on_link_ = false;  // in this connection
  // That the server may not accept the password, said until a picture comes.
  bool password_doubt_said_ = false;
  bool source_open_ = false;
  std::shared_ptr<TLkpThread> camera_thread_;
  std::vector<std::shared_ptr<TLkpThread>> abandoned_threads_;  // main thread only
  std::shared_ptr<TMotionDetector> detector_;
  std::unique_ptr<Tdm_vs_smtp> smtp_;
  std::unique_ptr<Tdm_vs_ftp> ftp_;
  bool request_outstanding_ = false;
  bool refresh_running_ = false;
  bool frame_taken_ = false;
  bool connect_failed_ = false;
  int64_t last_request_ms_ = 0;  // monotonic
  int64_t last_answer_ms_ = 0;   // monotonic
  int link_errors_ = 0;
  int refresh_errors_ = 0;
  // The start whose failed refresh asked for a new connection: it is not refreshed again.
  int64_t refresh_failed_start_ = -1;
  int64_t engine_start_ms_ = 0;  // monotonic
  bool armed_at_once_ = false;
  std::atomic<int> trace_step_{0};
  std::string server_password_;  // scrambled
  bool engine_control_busy_ = false;
  bool stop_when_free_ = false;              // a stop came while EngineControl was busy
  std::vector<WPARAM> scheduled_when_free_;  // scheduled actions that came meanwhile
  bool stop_engine_busy_ = false;
  // A stop that came while the engine was busy: retried from a timer, merged with later ones.
  bool stop_pending_ = false;
  WPARAM pending_stop_for_good_ = 0;
  LPARAM pending_stop_tag_ = 0;
  bool stop_retry_armed_ = false;
  bool automatic_call_ = false;       // EngineControl called by the reconnect rule
  bool automatic_reconnect_ = false;  // the link was opened by an automatic reconnect
  bool stopped_by_user_ = false;      // until the user's next start, nothing reconnects
  bool refusal_logged_ = false;       // the refused connect was logged in this outage
  bool reconnect_scheduled_ = false;
  bool reconnect_reopens_recording_ = false;
  // Frames announced under an earlier start are dropped.
  int64_t start_count_ = 0;

  // Frame fields, under the main-window lock.
  TBitmap picture_;                 // the current picture
  bool picture_pending_ = false;    // picture_ holds a picture not yet taken
  TGlobalMemoryStream jpeg_frame_;  // a server's JPEG
  TFrameProcessor frames_;          // Image1's picture, with the overlay
  TDateTime last_frame_time_ = 0;
  bool server_frame_time_ = false;  // last_frame_time_ is the server's, not the receive time
  QSize frame_size_;                // empty until the first frame
  std::unique_ptr<TCameraTextIntoImage> overlay_;
  std::unique_ptr<TFileJpegStream> record_stream_;
  std::unique_ptr<TRecordingRepair> recording_repair_;
  std::optional<int64_t> last_recorded_ms_;  // the open recording's last frame time
  TRefusedFrames refused_frames_;            // frames the recording's disk refused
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
  QTimer* Timer_autoerase;
  TTrainingQuestion* Notebook1 = nullptr;
  // Last, so that it goes first: it reads the options' login password.
  std::unique_ptr<TWindowGate> gate_;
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
