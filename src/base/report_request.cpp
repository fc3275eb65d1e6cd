#include "base/report_request.h"

#include "base/tolvan_http.h"
#include "base/tools.h"
#include "platform/string_list.h"

namespace lkp {

std::string ReportProgramText(const std::string& title, const std::string& version_text) {
  return title + " " + version_text;
}

std::string BuildReportQuery(const TReportRequest& request) {
  TStringList fields;
  fields.Add(AddUrlParam("fzsw", "11", true));
  fields.Add(AddUrlParam("fzpstid", request.computer_name, true));
  fields.Add(AddUrlParam("fzptdt", FormatDateTime("yyyymmddhhnnsszzz", request.sent_at), true));
  fields.Add(AddUrlParam("fzpemg", request.message, true));
  fields.Add(AddUrlParam("fzver", request.program, true));
  if (request.description) fields.Add(AddUrlParam("fzcdesc", *request.description, true));
  return BuildUrlQuery(fields);
}

std::string ReportUrl(const std::string& host, const TReportRequest& request) {
  return "http://" + host + kReportScriptPath + BuildReportQuery(request);
}

void SendReportRequest(TTolvanHttp& http, const std::string& host, const TReportRequest& request) {
  try {
    http.GetUrlText(ReportUrl(host, request));
  } catch (...) {
    http.Disconnect();
    throw;
  }
  http.Disconnect();
}

}  // namespace lkp
