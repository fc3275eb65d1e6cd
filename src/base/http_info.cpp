/*
 * Turns response header lines into the fields of TIdHttpInfo, and turns those fields back into
 * request lines. Names are matched with SameText, so case is ignored, and values are trimmed.
 * ParseResponseHeaders first resets every response field, so nothing of an earlier response
 * survives, but it leaves request fields such as Accept, Username or the proxy settings as they
 * are. BuildRequestHeaders writes only the fields that are not empty and adds ExtraHeaders last.
 */
#include "base/http_info.h"

#include <charconv>
#include <climits>

#include "base/base64.h"
#include "base/internet_date.h"
#include "platform/plain_text.h"

namespace lkp {

namespace {

// Splits "Name: value"; false for a line without a colon.
bool SplitHeader(const std::string& line, std::string& name, std::string& value) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  name = TrimBlanks(std::string_view(line).substr(0, colon));
  value = TrimBlanks(std::string_view(line).substr(colon + 1));
  return true;
}

int32_t ParseContentLength(const std::string& value) {
  int64_t length = -1;
  // Decimal only, and the whole value must be digits: "12abc" or "+5" raises, as does a length
  // above INT32_MAX.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size() || length < 0 ||
      length > INT32_MAX) {
    throw ETolvanHttpException("Invalid Content-Length: " + value);
  }
  return static_cast<int32_t>(length);
}

// "bytes 0-499/1234": start and end; anything else leaves them 0.
void ParseContentRange(const std::string& value, uint32_t& start, uint32_t& end) {
  unsigned long first = 0, last = 0;
  const size_t blank = value.find(' ');
  if (blank == std::string::npos) return;
  if (std::sscanf(value.c_str() + blank + 1, "%lu-%lu", &first, &last) == 2) {
    start = static_cast<uint32_t>(first);
    end = static_cast<uint32_t>(last);
  }
}

}  // namespace

std::string HeaderValue(const TStringList& lines, const std::string& name) {
  std::string header, value;
  for (const std::string& line : lines) {
    // When a header repeats, the first matching line wins.
    if (SplitHeader(line, header, value) && SameText(header, name)) return value;
  }
  return {};
}

void TIdHttpInfo::ResetDefaults() {
  Accept = "text/html, */*";
  AcceptCharSet.clear();
  AcceptEncoding.clear();
  AcceptLanguage.clear();
  Connection.clear();
  ContentEncoding.clear();
  ContentLanguage.clear();
  ContentLength = 0;
  HasContentLength = false;
  ContentRangeEnd = 0;
  ContentRangeStart = 0;
  ContentType.clear();
  ContentVersion.clear();
  Date = 0;
  Expires = 0;
  ExtraHeaders.Clear();
  From.clear();
  LastModified = 0;
  Location.clear();
  Password.clear();
  ProxyAuthenticate.clear();
  ProxyPassword.clear();
  ProxyPort = 0;
  ProxyServer.clear();
  ProxyUsername.clear();
  Referer.clear();
  Server.clear();
  UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  Username.clear();
  WWWAuthenticate.clear();
}

void TIdHttpInfo::ParseResponseHeaders(const TStringList& lines) {
  ExtraHeaders.Clear();
  Location.clear();
  Server.clear();
  Connection.clear();
  ContentVersion.clear();
  WWWAuthenticate.clear();
  ContentEncoding.clear();
  ContentLanguage.clear();
  ContentType.clear();
  ContentLength = 0;
  HasContentLength = false;
  // Ranges and dates go back to 0, so a response without them reads as having none.
  ContentRangeStart = ContentRangeEnd = 0;
  Date = LastModified = Expires = 0;
  ProxyAuthenticate.clear();

  std::string name, value;
  for (const std::string& line : lines) {
    // A line without a colon is kept verbatim among the extra headers.
    if (!SplitHeader(line, name, value)) {
      ExtraHeaders.Add(line);
    } else if (SameText(name, "Location")) {
      Location = value;
    } else if (SameText(name, "Server")) {
      Server = value;
    } else if (SameText(name, "Connection")) {
      Connection = value;
    } else if (SameText(name, "Content-Version")) {
      ContentVersion = value;
    } else if (SameText(name, "WWW-Authenticate")) {
      WWWAuthenticate = value;
    } else if (SameText(name, "Content-Encoding")) {
      ContentEncoding = value;
    } else if (SameText(name, "Content-Language")) {
      ContentLanguage = value;
    } else if (SameText(name, "Content-Type")) {
      ContentType = value;
    } else if (SameText(name, "Content-Length")) {
      // A repeated equal length is accepted: "10" twice passes, but "10" then "12" raises.
      const int32_t length = ParseContentLength(value);
      // Two different lengths leave the body's end unknown.
      if (HasContentLength && length != ContentLength) {
        throw ETolvanHttpException("Invalid Content-Length: " + value);
      }
      ContentLength = length;
      HasContentLength = true;
    } else if (SameText(name, "Content-Range")) {
      ParseContentRange(value, ContentRangeStart, ContentRangeEnd);
    } else if (SameText(name, "Date")) {
      // The three dates are converted to local time by InternetDateToLocal.
      Date = InternetDateToLocal(value);
    } else if (SameText(name, "Last-Modified")) {
      LastModified = InternetDateToLocal(value);
    } else if (SameText(name, "Expires")) {
      Expires = InternetDateToLocal(value);
    } else if (SameText(name, "Proxy-Authenticate")) {
      ProxyAuthenticate = value;
    } else {
      ExtraHeaders.Add(line);
    }
  }
}

void TIdHttpInfo::BuildRequestHeaders(TStringList& lines, bool proxy_authorization) const {
  lines.Clear();
  const auto add = [&lines](const char* name, const std::string& value) {
    // An empty field sends no header line.
    if (!value.empty()) lines.Add(name + value);
  };
  add("Accept: ", Accept);
  add("Accept-Charset: ", AcceptCharSet);
  add("Accept-Encoding: ", AcceptEncoding);
  add("Accept-Language: ", AcceptLanguage);
  add("From: ", From);
  add("Referer: ", Referer);
  add("User-Agent: ", UserAgent);
  add("Connection: ", Connection);
  add("Content-Version: ", ContentVersion);
  add("Content-Encoding: ", ContentEncoding);
  add("Content-Language: ", ContentLanguage);
  add("Content-Type: ", ContentType);
  if (ContentLength != 0) lines.Add("Content-Length: " + std::to_string(ContentLength));
  if (ContentRangeStart != 0 || ContentRangeEnd != 0) {
    // Start 500 with end 0 sends "Range: bytes=500-", an open range. Start 0 with end 499 sends
    // "bytes=0-499", and both 0 send no Range.
    lines.Add("Range: bytes=" + std::to_string(ContentRangeStart) + "-" +
              (ContentRangeEnd != 0 ? std::to_string(ContentRangeEnd) : std::string()));
  }
  if (!Username.empty()) {
    // The Basic credentials are the base64 of "user:password", sent whenever a user name is set.
    lines.Add("Authorization: Basic " + EncodeBase64(Username + ":" + Password));
  }
  if (proxy_authorization && !ProxyServer.empty() && !ProxyUsername.empty()) {
    lines.Add("Proxy-Authorization: Basic " + EncodeBase64(ProxyUsername + ":" + ProxyPassword));
  }
  // Extra header lines go last, exactly as stored.
  for (const std::string& line : ExtraHeaders) lines.Add(line);
}

}  // namespace lkp
