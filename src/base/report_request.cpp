/*
 * Builds and sends the report request. Field turns each value into Windows-1250 and URL-encodes it
 * with its name, BuildReportQuery collects the fields in their fixed order, ReportUrl puts the
 * scheme, host and script path in front, and SendReportRequest fetches that URL and disconnects
 * whether or not the fetch succeeds.
 */
#include "base/report_request.h"

#include "base/tolvan_http.h"
#include "base/tools.h"
#include "platform/string_list.h"
#include "platform/windows1250.h"

namespace lkp {

std::string ReportProgramText(const std::string& title, const std::string& version_text) {
  return title + " " + version_text;
}

namespace {

// The maker's script reads 8-bit text in Windows-1250; a character without a form there travels
// as "?" rather than losing the whole report.
std::string Field(const char* name, const std::string& value) {
  std::string bytes;
  TryUtf8ToWindows1250(value, bytes);
  return AddUrlParam(name, bytes, true);
}

}  // namespace

std::string BuildReportQuery(const TReportRequest& request) {
  TStringList fields;
  fields.Add(Field("fzsw", "11"));
  fields.Add(Field("fzpstid", request.computer_name));
  fields.Add(Field("fzptdt", FormatDateTime("yyyymmddhhnnsszzz", request.sent_at)));
  const auto optional_field = [&](const char* name, const std::string& value) {
    // With empty_elements set, an empty value adds an empty string, so the query keeps an empty
    // element where the field would stand. Otherwise the field is sent under its name even when
    // its value is empty.
    return request.empty_elements && value.empty() ? std::string() : Field(name, value);
  };
  fields.Add(optional_field("fzpemg", request.message));
  fields.Add(Field("fzver", request.program));
  if (request.description) fields.Add(optional_field("fzcdesc", *request.description));
  return BuildUrlQuery(fields);
}

std::string ReportUrl(const std::string& host, const TReportRequest& request) {
  return "http://" + host + kReportScriptPath + BuildReportQuery(request);
}

void SendReportRequest(TTolvanHttp& http, const std::string& host, const TReportRequest& request) {
  try {
    http.GetUrlText(ReportUrl(host, request));
  } catch (...) {
    // Disconnects before rethrowing, so a failed fetch leaves no connection open and the caller
    // still gets the original exception.
    http.Disconnect();
    throw;
  }
  http.Disconnect();
}

}  // namespace lkp
