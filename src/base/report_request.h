#pragma once
// The request both programs report to the maker's script with: an HTTP GET of "/fotarum.php"
// whose query carries fixed fields in a fixed order, each name and value URL-encoded from its
// Windows-1250 form.

#include <optional>
#include <string>

#include "platform/date_time.h"

namespace lkp {

class TTolvanHttp;

inline constexpr char kReportScriptPath[] = "/fotarum.php";

struct TReportRequest {
  std::string computer_name;  // GetComputerNameText of platform/system_info.h
  TDateTime sent_at = 0;      // local time of sending
  std::string message;
  std::string program;  // ReportProgramText
  // The console's configuration description; the server sends none, and the field is then
  // left out rather than sent empty.
  std::optional<std::string> description;
  // The console's error report: an empty message or description stays in the query as an empty
  // element, name and all left out ("...&&fzver=..." or a query ending in "&").
  bool empty_elements = false;
};

// The application title, a blank and the version text (the title and the blank alone when
// there is no version).
std::string ReportProgramText(const std::string& title, const std::string& version_text);

// "?fzsw=11&fzpstid=...&fzptdt=yyyymmddhhnnsszzz&fzpemg=...&fzver=...[&fzcdesc=...]".
std::string BuildReportQuery(const TReportRequest& request);
// "http://<host>/fotarum.php" followed by the query.
std::string ReportUrl(const std::string& host, const TReportRequest& request);

// Sends the request through `http` and closes the connection; the reply is read and dropped.
// Raises on any failure: callers decide what a lost report means.
void SendReportRequest(TTolvanHttp& http, const std::string& host, const TReportRequest& request);

}  // namespace lkp
