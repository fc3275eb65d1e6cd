/*
 * Builds normalised absolute FTP paths and the URLs libcurl gets for them. ResolveFtpPath splits
 * the joined path on "/" and keeps a stack of parts. FtpUrl takes such an absolute path, writes
 * its root as %2F and percent-escapes each part.
 */
#include "platform/ftp_paths.h"

#include <vector>

namespace lkp {

namespace {

std::string EscapeSegment(const std::string& segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : segment) {
    const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      // Each byte outside the unreserved set becomes "%" and two upper-case hex digits, so a space
      // (0x20) becomes "%20". Segments come from splitting on "/", so they hold no slash.
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

}  // namespace

std::string ResolveFtpPath(const std::string& current, const std::string& name) {
  std::vector<std::string> parts;
  const std::string joined = name.starts_with("/") ? name : current + "/" + name;
  size_t start = 0;
  // "<=" reads the part after the last slash as well, even when it is empty. With current "/a" and
  // name "../b", joined is "/a/../b": "a" is pushed, ".." pops it and "b" is pushed, giving "/b".
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

std::string FtpServerUrl(const std::string& host, int port) {
  // Any host with a colon, as an IPv6 literal has, goes in brackets so that the port's colon stays
  // apart.
  const std::string bracketed = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "ftp://" + bracketed + ":" + std::to_string(port) + "/";
}

std::string FtpUrl(const std::string& host, int port, const std::string& path, bool directory) {
  std::string url = FtpServerUrl(host, port) + "%2F";
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (start > 1) url += "/";
    url += EscapeSegment(path.substr(start, end - start));
    start = end + 1;
  }
  if (directory) url += "/";
  return url;
}

}  // namespace lkp
