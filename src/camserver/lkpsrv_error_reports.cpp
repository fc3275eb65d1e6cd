#include "camserver/lkpsrv_error_reports.h"

#include <filesystem>

#include "base/report_request.h"
#include "base/tolvan_http.h"
#include "platform/string_list.h"
#include "platform/system_info.h"

namespace lkp {

TExceptionReportResult SendExceptionReport(const std::string& file_name, const std::string& host,
                                           const std::string& program_text, TDateTime now) {
  if (host.empty()) return TExceptionReportResult::kNoHost;
  if (!std::filesystem::exists(file_name)) return TExceptionReportResult::kNoFile;
  try {
    TStringList lines;
    lines.LoadFromFile(file_name);
    TReportRequest request;
    request.computer_name = GetComputerNameText();
    request.sent_at = now;
    request.program = program_text;
    TTolvanHttp http;
    for (int i = 0; i < lines.Count(); ++i) {
      request.message = lines[i];
      SendReportRequest(http, host, request);
    }
    std::filesystem::remove(file_name);
    return TExceptionReportResult::kSent;
  } catch (const std::exception&) {
    return TExceptionReportResult::kFailed;
  }
}

}  // namespace lkp
