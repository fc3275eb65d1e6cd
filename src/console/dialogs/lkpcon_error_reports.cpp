/*
 * Turns an exception that reaches the application's handler into a console error report.
 * ApplicationException checks its guards, then either sends the report at once through the shared
 * sender or opens a Tfm_cam_except dialog, whose callbacks send, end the process or post a close
 * notice. That notice goes to a hidden message window allocated in the constructor, and only
 * WindowProc drops the dialog. The dialog's own close handling therefore runs to its end before
 * the dialog is destroyed.
 */
#include "console/dialogs/lkpcon_error_reports.h"

#include "console/dialogs/cam_fm_except.h"
#include "console/dialogs/lkpcon_report_sender.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "platform/version_record.h"

namespace lkp {

TReportRequest ErrorReportRequest(const std::string& message, const std::string& description) {
  std::string version;
  GetOwnVersionText(&version);
  TReportRequest request;
  request.computer_name = GetComputerNameText();
  request.sent_at = Now();
  request.message = message;
  request.program = ReportProgramText(ApplicationTitle(), version);
  request.description = description;
  request.empty_elements = true;
  return request;
}

TLkpconErrorReports::TLkpconErrorReports(TReportSender& sender, TErrorReportHooks hooks)
    : sender_(sender),
      hooks_(std::move(hooks)),
      handle_(AllocateHWnd([this](TMessage& message) { return WindowProc(message); })) {}

TLkpconErrorReports::~TLkpconErrorReports() {
  DeallocateHWnd(handle_);
  window_.reset();
}

void TLkpconErrorReports::ApplicationException(const std::exception& error) {
  // A report still being prepared means this call came in while messages were dispatched during
  // that preparation, so it is dropped like the other cases.
  if (reporting_ || window_ || automatic_report_sent_ || !hooks_.may_report()) return;
  reporting_ = true;
  // Preparing the report may dispatch messages; an exception raised meanwhile is dropped.
  struct TReportingScope {
    // Clears reporting_ on every exit, including an exception thrown by a hook or by the send.
    bool& flag;
    ~TReportingScope() { flag = false; }
  } scope{reporting_};
  const std::string description = hooks_.configuration_description();
  if (hooks_.send_automatically()) {
    // Set before sending, so a send that fails or is skipped still counts as the run's one
    // automatic report.
    automatic_report_sent_ = true;
    SendReport(error.what(), description);
  } else {
    OfferReport(error.what(), description);
  }
}

LRESULT TLkpconErrorReports::WindowProc(TMessage& message) {
  // Every message is answered with 0; only the close notice has an effect.
  if (message.message == kMsgReportWindowClosed) window_.reset();
  return 0;
}

void TLkpconErrorReports::SendReport(const std::string& message, const std::string& description) {
  // A refused send is only logged, with kind 0, and is not raised.
  if (!sender_.Send(ErrorReportRequest(message, description)))
    hooks_.log("Error report skipped: no maker's web server is set", 0);
}

void TLkpconErrorReports::OfferReport(const std::string& message, const std::string& description) {
  window_ = std::make_unique<Tfm_cam_except>();
  window_->SetExceptionText(message);
  window_->SetDescription(description);
  // Sends whatever text and description the dialog passes back, not the values captured here.
  window_->OnSend = [this](const std::string& text, const std::string& configuration) {
    SendReport(text, configuration);
  };
  window_->OnExitProgram = [this] { ExitProgram(); };
  // Posted rather than resetting window_ here, because this runs inside the dialog's own close;
  // WindowProc resets it later.
  window_->OnClosed = [this] { PostMessage(handle_, kMsgReportWindowClosed); };
  window_->show();
}

void TLkpconErrorReports::ExitProgram() {
  hooks_.before_exit();
  EndProcessAtOnce(kExitProgramCode);
}

}  // namespace lkp
