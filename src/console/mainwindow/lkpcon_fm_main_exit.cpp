// The exit notification to the maker's report script.
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "base/maker_host.h"
#include "base/report_request.h"
#include "base/tolvan_http.h"
#include "console/dialogs/lkpcon_report_sender.h"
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

void Tfm_lkpcon_main::SetExitDeadline(int64_t deadline_ms) {
  exit_deadline_ms_ = deadline_ms;
  if (report_sender_) report_sender_->SetExitDeadline(deadline_ms);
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
  // A host that accepts and never answers must not hold up the end: the request runs on a
  // thread of its own that is left behind at the deadline and dies with the process.
  auto sent = std::make_shared<std::promise<void>>();
  std::future<void> done = sent->get_future();
  std::thread([host, request = std::move(request), sent] {
    try {
      TTolvanHttp http;
      SendReportRequest(http, host, request);
    } catch (const std::exception&) {
      // No network or no server: the program ends all the same.
    }
    sent->set_value();
  }).detach();
  done.wait_for(std::chrono::milliseconds(std::max<int64_t>(exit_deadline_ms_ - MonotonicMs(), 0)));
}

}  // namespace lkp
