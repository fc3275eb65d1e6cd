/*
 * Checks two path helpers: resolving a name against the current FTP directory into a normalized
 * absolute path, and building an ftp URL from a host, a port and such a path.
 */
#include "platform/ftp_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lkp {
namespace {

// ".." climbs but stops at the root, while "." and doubled or trailing slashes drop out. Spaces
// are kept, and an empty name at the root gives the root.
TEST(FtpPaths, NamesResolveAgainstTheCurrentDirectory) {
  struct Case {
    std::string current;
    std::string name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"/", "a", "/a"},
      {"/a", "b/c", "/a/b/c"},
      {"/a/b", "..", "/a"},
      {"/a", "../..", "/"},
      {"/a", ".", "/a"},
      {"/a", "/x//y/", "/x/y"},
      {"/a", "my dir", "/a/my dir"},
      {"/", "", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveFtpPath(c.current, c.name), c.path) << c.name;
}

// The leading slash is escaped as %2F so the path counts from the root. Directories end in "/",
// IPv6 hosts are bracketed, and the port is written even when it is 21.
TEST(FtpPaths, UrlNamesTheAbsolutePath) {
  struct Case {
    std::string host;
    std::string path;
    bool directory;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", "/", true, "ftp://127.0.0.1:21/%2F/"},
      {"127.0.0.1", "/a/b", true, "ftp://127.0.0.1:21/%2Fa/b/"},
      {"127.0.0.1", "/x.jpg", false, "ftp://127.0.0.1:21/%2Fx.jpg"},
      {"127.0.0.1", "/my dir/a#b?.jpg", false, "ftp://127.0.0.1:21/%2Fmy%20dir/a%23b%3F.jpg"},
      {"::1", "/a", false, "ftp://[::1]:21/%2Fa"},
  };
  for (const Case& c : cases) EXPECT_EQ(FtpUrl(c.host, 21, c.path, c.directory), c.url) << c.path;
  EXPECT_EQ(FtpServerUrl("example.cz", 2121), "ftp://example.cz:2121/");
}

}  // namespace
}  // namespace lkp
