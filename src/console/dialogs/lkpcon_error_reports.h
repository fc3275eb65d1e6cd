#pragma once
// The console's error reports: what happens to an exception that reaches the application's
// handler. At most one report is prepared or offered at a time: the dialog `Tfm_cam_except`
// while it is open, or, when reports go out automatically, the one report of the run. Main
// thread only; the main window owns it and sets every hook.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/report_request.h"
#include "platform/messages.h"

namespace lkp {

class TReportSender;
class Tfm_cam_except;

struct TErrorReportHooks {
  // False while the main window is being destroyed or the program is ending (the main window
  // answers under its lock).
  std::function<bool()> may_report;
  // The option RK_LKPCON_ASE: send without asking.
  std::function<bool()> send_automatically;
  // "source,device,processor,system" (empty without the options window).
  std::function<std::string()> configuration_description;
  // A line of the console's log (text, kind).
  std::function<void(const std::string& text, int kind)> log;
  // Runs just before "Exit program" ends the process: closes the log file.
  std::function<void()> before_exit;
};

// The request of a console error report, stamped now: a missing message or description stays as
// an empty element.
TReportRequest ErrorReportRequest(const std::string& message, const std::string& description);

class TLkpconErrorReports {
 public:
  // Posted by the dialog when it closes; the report window is forgotten then.
  static constexpr uint32_t kMsgReportWindowClosed = WM_USER + 0x11;
  static constexpr int kExitProgramCode = 1;

  TLkpconErrorReports(TReportSender& sender, TErrorReportHooks hooks);
  ~TLkpconErrorReports();
  TLkpconErrorReports(const TLkpconErrorReports&) = delete;
  TLkpconErrorReports& operator=(const TLkpconErrorReports&) = delete;

  // The application's exception handler: sends the report at once or offers it in the dialog;
  // drops the exception while another report is prepared, offered or was sent automatically,
  // and when the hooks say the program is ending.
  void ApplicationException(const std::exception& error);

  // The dialog on offer; null once its close notice has been delivered.
  Tfm_cam_except* ReportWindow() const { return window_.get(); }

 private:
  LRESULT WindowProc(TMessage& message);
  void SendReport(const std::string& message, const std::string& description);
  void OfferReport(const std::string& message, const std::string& description);
  [[noreturn]] void ExitProgram();

  TReportSender& sender_;
  const TErrorReportHooks hooks_;
  HWND handle_ = 0;
  bool reporting_ = false;
  bool automatic_report_sent_ = false;
  std::unique_ptr<Tfm_cam_except> window_;
};

}  // namespace lkp
