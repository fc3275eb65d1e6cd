#pragma once
// The requests the cameras send: completing what the user typed into a request line, and the
// bytes of a request with its Host and Basic authorization lines, in Windows-1250.

#include <string>

namespace lkp {

class TKvTCPConnection;

// Where a request goes and as whom.
struct TIpcTarget {
  std::string host;
  int port = 80;
  std::string user;
  std::string password;
};

// A non-empty text without "GET" gets "GET " and a leading "/", one without "HTTP/" gets
// " HTTP/1.1"; an empty text stays empty.
std::string NormaliseGetRequest(const std::string& text);
// The same with "POST".
std::string BuildHttpRequestLine(const std::string& text);

// "Host: host[:port]": no port for 80, an IPv6 address in brackets.
std::string HostHeaderLine(const std::string& host, int port);
// "Authorization: Basic " and the Base64 of the Windows-1250 "user:password"; empty without a
// user.
std::string BasicAuthorizationLine(const TIpcTarget& target);

// Request line, Host, Authorization (with a user), empty line; Windows-1250. Credentials with a
// character Windows-1250 has not raise EIPCameraRefreshFailed saying so, such a request line
// EConvertError.
std::string BuildCameraRequest(const std::string& request_line, const TIpcTarget& target);
void SendCameraRequest(TKvTCPConnection& connection, const std::string& request_line,
                       const TIpcTarget& target);

}  // namespace lkp
