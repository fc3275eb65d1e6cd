#pragma once
// The camera server's main window: it lives in the notification area, shows the monitoring
// state, the capture rate, the displayed console and a preview, keeps the event list, logs
// exceptions for the error reports and closes the program.

#include <memory>
#include <string>

#include "base/stored_settings_check.h"
#include "base/translated_form.h"
#include "camserver/lkpsrv_event_log.h"
#include "platform/critical_section.h"
#include "platform/messages.h"

class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace lkp {

class TImage;
class TSessionEndHandler;
class TLkpsrvFrameServer;
class TTrayIcon;
class TVideoDeviceManager;
class TWindowGate;
class Tfm_lkpsrv_events;
class Tfm_lkpsrv_options;

enum class TCloseReason : uint8_t {
  kRunning = 0,
  kOutside = 1,  // the session ends, or a close request came from outside
  kUserExit = 2,
  kSessionQuery = 3,
  kTerminating = 4,
};

class Tfm_lkpsrv_main : public TTranslatedForm {
  Q_OBJECT

 public:
  // Headless runs show no box and ask nothing: errors go to standard error.
  Tfm_lkpsrv_main(std::string program_path, bool headless);
  ~Tfm_lkpsrv_main() override;

  // Start-up: false (and the end flag set) when capture is not available.
  bool CreateCaptureManager();
  // The options window and the event list window; the options' store reads the `run_only`
  // values as missing.
  void CreateServices(TRunOnlyNames run_only = {});
  // The tray icon, or the window where there is none; after the settings, whose password the
  // window's gate asks for.
  void AddTrayIcon();
  Tfm_lkpsrv_options& Options() { return *options_; }
  TLkpsrvFrameServer* FrameServer() { return frame_server_.get(); }
  void SetEndFlag() { end_flag_ = true; }

  void StartStopMonitoring(bool force_stop, bool quiet);
  // Any thread.
  void AddEventLogLine(const std::string& text);
  void LogException(const std::string& text, bool is_exception);
  std::vector<std::string> EventLines() const { return event_list_.Lines(); }
  std::string Text(int number) const { return LangText(number); }
  // Shows an error as a box, or on standard error when headless.
  void ShowError(const std::string& text);

  void ToggleMainWindow();
  // Whether the user may reach the window: it is up and was let in, no password is set, or the
  // user types it.
  bool PasswordGate();
  // A second start of the program asks for the window (a headless run has none to show).
  void BringForward();
  // A close request from outside (signal, session end): stops quietly and ends the program.
  void CloseFromOutside(TCloseReason reason);
  // A WM_CLOSE another process sent: stops monitoring quietly, then closes as from outside,
  // both by posted messages.
  void CloseMessageFromOutside();
  // The session asks whether it may end: monitoring stops quietly; the program runs on.
  void SessionEndQuery();

  void ToolButton1Click();
  void ToolButton3Click();
  void ToolButton4Click();
  void ToolButton5Click();
  void ToolButton6Click();
  // The maker's download page and introduction page; without a maker's server, an event line.
  void Label5Click();
  void Image3Click();

 protected:
  bool CloseQuery() override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void ApplyTexts() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LRESULT WindowProc(TMessage& message);
  // Runs a command of a control; a failure is logged as an exception.
  void Guarded(void (Tfm_lkpsrv_main::*action)());
  void UpdatePreview();
  void StampActivity();
  void InactivityTick();
  void SetStateLabels(bool monitoring);
  void SetClientLabels();
  // The page in the browser, or a log line saying why not.
  void OpenMakerLink(const char* page);

  const std::string program_path_;
  const bool headless_;
  HWND handle_ = 0;
  TCriticalSection lock_;
  std::unique_ptr<TVideoDeviceManager> manager_;
  std::unique_ptr<TLkpsrvFrameServer> frame_server_;
  std::unique_ptr<Tfm_lkpsrv_options> options_;
  std::unique_ptr<Tfm_lkpsrv_events> events_form_;
  TServerEventList event_list_;
  bool end_flag_ = false;
  TCloseReason close_reason_ = TCloseReason::kRunning;
  std::unique_ptr<TSessionEndHandler> session_end_;
  bool exit_under_way_ = false;
  bool errors_occurred_ = false;
  bool update_accepted_ = false;
  int64_t activity_ms_ = 0;
  bool monitoring_shown_ = false;
  int interval_ms_ = 0;  // of the running monitoring
  std::string displayed_client_;

  QToolButton* ToolButton1;
  QToolButton* ToolButton3;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QWidget* Panel1;
  TImage* Image1;
  TImage* Image3;
  QTimer* Timer1;
  QMenu* PopupMenu1;
  TTrayIcon* tray_;
  // Last, so that it goes first: it reads the options' password.
  std::unique_ptr<TWindowGate> gate_;
};

}  // namespace lkp
