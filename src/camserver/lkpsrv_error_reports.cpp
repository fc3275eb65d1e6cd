#include "camserver/lkpsrv_error_reports.h"

#include <filesystem>

#include "base/report_request.h"
#include "base/tolvan_http.h"
#include "platform/atomic_file.h"
#include "platform/string_list.h"
#include "platform/system_info.h"

namespace lkp {
namespace {

// Keeps the file's lines from `first_kept` on: rewritten whole, so that a crash leaves either the
// old lines or the new ones. Only the main thread writes the file, so `lines` is all it holds.
void KeepLinesFrom(const std::string& file_name, const TStringList& lines, int first_kept) {
  std::string kept;
  for (int i = first_kept; i < lines.Count(); ++i) kept += lines[i] + "\r\n";
  if (kept.empty()) {
    std::filesystem::remove(file_name);
  } else {
    WriteFileAtomically(file_name, kept);
  }
}

}  // namespace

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
      // The maker has this line: whatever happens to the rest, it is never sent again.
      KeepLinesFrom(file_name, lines, i + 1);
    }
    std::filesystem::remove(file_name);  // one that held no line
    return TExceptionReportResult::kSent;
  } catch (const std::exception&) {
    return TExceptionReportResult::kFailed;
  }
}

}  // namespace lkp
