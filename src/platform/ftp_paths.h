#pragma once
// Remote paths of the FTP client: resolving a name against the current directory and the URL
// that names an absolute path.

#include <string>

namespace lkp {

// The absolute, normalised path of `name` seen from the absolute directory `current`: a leading
// "/" starts at the root, "." and empty parts are skipped, ".." goes up (never above the root).
std::string ResolveFtpPath(const std::string& current, const std::string& name);

// "ftp://host:port/": the server itself, the login directory left as it is.
std::string FtpServerUrl(const std::string& host, int port);

// "ftp://host:port/%2F..." for the absolute `path`: the leading "/" as %2F so that one CWD
// reaches the directory from anywhere; with a trailing "/" when `directory`.
std::string FtpUrl(const std::string& host, int port, const std::string& path, bool directory);

}  // namespace lkp
