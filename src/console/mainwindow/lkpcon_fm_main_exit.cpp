// The exit notification to the maker's report script.
#include "base/maker_host.h"
#include "base/report_request.h"
#include "base/tolvan_http.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/system_info.h"
#include "platform/version_record.h"

namespace lkp {

std::string Tfm_lkpcon_main::ConfigurationDescription() const {
  if (!options_) return "";
  return std::to_string(options_->GetVideoSource()) + "," + options_->GetLocalDeviceName() + "," +
         GetProcessorInfoText() + "," + GetOsVersionText();
}

void Tfm_lkpcon_main::SendExitNotification(const std::string& end_time) {
  const std::string host = MakerHost();
  if (host.empty()) return;
  std::string version;
  GetOwnVersionText(&version);
  TReportRequest request;
  request.computer_name = GetComputerNameText();
  request.sent_at = Now();
  request.message = end_time;
  request.program = ReportProgramText(ApplicationTitle(), version);
  request.description = ConfigurationDescription();
  try {
    TTolvanHttp http;
    SendReportRequest(http, host, request);
  } catch (const std::exception&) {
    // No network or no server: the program ends all the same.
  }
}

}  // namespace lkp
