/*
 * Turns the request text a user typed into a full request line, adds the Host and, with a user,
 * the Basic authorization lines, and writes the result in Windows-1250.
 */
#include "surveillance/vs_ipcam_request.h"

#include "base/base64.h"
#include "base/kv_tcp_connection.h"
#include "platform/windows1250.h"
#include "surveillance/vs_ipcam_limits.h"

namespace lkp {

namespace {

constexpr int kDefaultHttpPort = 80;

std::string CompleteRequest(const std::string& text, const std::string& method) {
  if (text.empty()) return text;
  std::string line = text;
  // The method is searched for anywhere in the text, not only at its start. For example,
  // "snap.jpg" becomes "GET /snap.jpg HTTP/1.1", and "/video" becomes "GET /video HTTP/1.1".
  if (line.find(method) == std::string::npos) {
    line = method + (line.front() == '/' ? " " : " /") + line;
  }
  if (line.find("HTTP/") == std::string::npos) line += " HTTP/1.1";
  return line;
}

}  // namespace

std::string NormaliseGetRequest(const std::string& text) {
  return CompleteRequest(text, "GET");
}

std::string BuildHttpRequestLine(const std::string& text) {
  return CompleteRequest(text, "POST");
}

std::string HostHeaderLine(const std::string& host, int port) {
  // A colon in a host not already bracketed is taken as an IPv6 address. For example, "fe80::1" on
  // port 8080 gives "Host: [fe80::1]:8080".
  const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
  std::string line = "Host: ";
  line += ipv6 ? "[" + host + "]" : host;
  if (port != kDefaultHttpPort) {
    line += ':';
    line += std::to_string(port);
  }
  return line;
}

std::string BasicAuthorizationLine(const TIpcTarget& target) {
  if (target.user.empty()) return {};
  return "Authorization: Basic " +
         EncodeBase64(Utf8ToWindows1250(target.user + ":" + target.password));
}

std::string BuildCameraRequest(const std::string& request_line, const TIpcTarget& target) {
  std::string credentials;
  // The conversion here only tests the credentials, so they fail with a message that keeps their
  // characters out.
  if (!TryUtf8ToWindows1250(target.user + ":" + target.password, credentials, nullptr)) {
    // The characters stay out of the log: they may be the password's.
    throw EIPCameraRefreshFailed(
        "IPC HTTP: The user name or password has characters that cannot be sent to the camera "
        "(only those of Windows-1250 can)");
  }
  std::string request = request_line + "\r\n" + HostHeaderLine(target.host, target.port) + "\r\n";
  if (const std::string authorization = BasicAuthorizationLine(target); !authorization.empty()) {
    request += authorization + "\r\n";
  }
  // The whole request is converted, so a character Windows-1250 lacks in the request line raises
  // here.
  return Utf8ToWindows1250(request + "\r\n");
}

void SendCameraRequest(TKvTCPConnection& connection, const std::string& request_line,
                       const TIpcTarget& target) {
  connection.Write(BuildCameraRequest(request_line, target));
}

}  // namespace lkp
