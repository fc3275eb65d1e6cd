#pragma once
// The header record of an HTTP request or response: the fields the client sets or reads by
// name, and every other header line as text.

#include <cstdint>
#include <string>

#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"

namespace lkp {

LKP_DECLARE_EXCEPTION(ETolvanHttpException, Exception)

// A status outside 200-299, or a redirect that was not allowed.
class ETolvanHttpProtocolException : public ETolvanHttpException {
 public:
  ETolvanHttpProtocolException(int error_code, const std::string& message)
      : ETolvanHttpException(message), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

class TIdHttpInfo {
 public:
  TIdHttpInfo() { ResetDefaults(); }

  void ResetDefaults();
  // Takes the known headers into their fields and keeps the rest in ExtraHeaders. A missing,
  // negative, non-numeric or conflicting Content-Length raises ETolvanHttpException.
  void ParseResponseHeaders(const TStringList& lines);
  // Proxy-Authorization is left out when `proxy_authorization` is false: inside a tunnel the
  // proxy's credentials would go to the destination server.
  void BuildRequestHeaders(TStringList& lines, bool proxy_authorization = true) const;
  void AssignTo(TIdHttpInfo& target) const { target = *this; }

  std::string Accept;
  std::string AcceptCharSet;
  std::string AcceptEncoding;
  std::string AcceptLanguage;
  std::string Connection;
  std::string ContentEncoding;
  std::string ContentLanguage;
  int32_t ContentLength = 0;      // request: 0 sends none
  bool HasContentLength = false;  // response: the header was present (its value may be 0)
  uint32_t ContentRangeEnd = 0;
  uint32_t ContentRangeStart = 0;
  std::string ContentType;
  std::string ContentVersion;
  TDateTime Date = 0;
  TDateTime Expires = 0;
  TStringList ExtraHeaders;
  std::string From;
  TDateTime LastModified = 0;
  std::string Location;
  std::string Password;
  std::string ProxyAuthenticate;
  std::string ProxyPassword;
  int32_t ProxyPort = 0;
  std::string ProxyServer;
  std::string ProxyUsername;
  std::string Referer;
  std::string Server;
  std::string UserAgent;
  std::string Username;
  std::string WWWAuthenticate;
};

// The value of header `name` (case ignored) among "Name: value" lines, trimmed; empty when absent.
std::string HeaderValue(const TStringList& lines, const std::string& name);

}  // namespace lkp
