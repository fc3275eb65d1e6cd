// The listing page's two readings, the listed-name check and the package versions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dircont_listing.h"
#include "base/package_versions.h"

namespace lkp {
namespace {

using Lines = std::vector<std::string>;

TEST(DircontListing, BothReadingsOfThePage) {
  struct Case {
    const char* what;
    std::string page;
    Lines update;
    Lines banner;
  };
  // Both readings lowercase names, drop leading blanks and <br> tags, and skip empty lines. They
  // differ in two places: only ParseListingBody accepts a body tag with attributes, and only
  // ParseUpdateListing keeps a last name without CR LF. Without a closing body tag, both return
  // nothing.
  const Case cases[] = {
      {"plain",
       "<HTML><BODY>\r\nLkpcon_1_2_3_4.upd<br>\r\n  a.rbn\r\n\r\n</BODY></HTML>",
       {"lkpcon_1_2_3_4.upd", "a.rbn"},
       {"lkpcon_1_2_3_4.upd", "a.rbn"}},
      {"body tag with attributes", "<body class=\"x\">\r\na.upd\r\n</body>", {}, {"a.upd"}},
      {"last line without CR LF", "<body>a.upd\r\nb.upd</body>", {"a.upd", "b.upd"}, {"a.upd"}},
      {"br and blanks only", "<body>\r\n <br>\r\n<br><br>\r\n</body>", {}, {}},
      {"no closing tag", "<body>\r\na.upd\r\n", {}, {}},
      {"body tag never closed", "<body", {}, {}},
      {"no body", "a.upd\r\n", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUpdateListing(c.page), c.update) << c.what;
    EXPECT_EQ(ParseListingBody(c.page), c.banner) << c.what;
  }
}

// Accepted names may contain a slash or start with a dot. Names that are empty, hold a blank, tab,
// backslash, DEL or CR LF, end in a slash, or end in a dot-only part are refused.
TEST(DircontListing, ListedNamesThatCouldReachTheRequestLineAreRefused) {
  for (const char* good : {"lkpcon_1_2_3_4.upd", "sub/lkpbc_1_0_0_1.rbn", ".hidden"})
    EXPECT_TRUE(IsSafeListedName(good)) << good;
  for (const char* bad :
       {"", "a b.upd", "a\tb", "a\\b.upd", "x.upd\x7f", "dir/", "..", "dir/.", "a\r\nHost: evil"})
    EXPECT_FALSE(IsSafeListedName(bad)) << bad;
  // With no slash at all, the whole name comes back.
  EXPECT_EQ(NameAfterLastSlash("/distrib/a.upd"), "a.upd");
  EXPECT_EQ(NameAfterLastSlash("a.upd"), "a.upd");
}

TEST(PackageVersions, UpdatePackageNames) {
  const struct {
    const char* name;
    TVersionParts version;
  } cases[] = {
      {"lkpcon_1_2_3_4.upd", {1, 2, 3, 4}}, {"lkpcon_1_x_3.upd", {1, 0, 3, 0}},
      {"lkpcon.upd", {0, 0, 0, 0}},         {"lkpcon_65537_1_1_1.upd", {1, 1, 1, 1}},
      {"a_b_1_2_3_4", {0, 1, 2, 3}},        {"lkpcon_1_+-1_+2_-1.upd", {1, 0, 2, 65535}},
  };
  // Up to four parts after the first underscore are read, and a missing part is 0. A non-number
  // reads as 0 (x, b, +-1), while a leading sign is accepted (+2 gives 2). Values wrap to 16 bits,
  // so 65537 gives 1 and -1 gives 65535.
  for (const auto& c : cases) EXPECT_EQ(PackageNameVersion(c.name), c.version) << c.name;
  EXPECT_EQ(VersionText({1, 2, 3, 4}), "1_2_3_4");
}

TEST(PackageVersions, CompareUpdateVersionByMode) {
  const TVersionParts local{1, 2, 3, 4};
  const struct {
    TVersionParts listed;
    int mode;
    bool newer;
  } cases[] = {
      {{1, 3, 0, 0}, 1, true},  {{1, 2, 3, 4}, 1, false},    {{1, 2, 3, 3}, 1, false},
      {{1, 2, 3, 5}, 1, true},  {{1, 65535, 0, 0}, 1, true}, {{2, 0, 0, 0}, 1, false},
      {{0, 9, 9, 9}, 1, false}, {{1, 3, 0, 0}, 2, false},    {{1, 2, 4, 0}, 2, true},
      {{1, 2, 3, 5}, 2, true},  {{1, 2, 4, 0}, 3, false},    {{1, 2, 3, 5}, 3, true},
      {{1, 3, 0, 0}, 7, false}, {{1, 3, 0, 0}, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareUpdateVersion(local, c.listed, c.mode), c.newer)
        << VersionText(c.listed) << " mode " << c.mode;
  }
  // In every mode from 0 to 4, a rise in the first part is not reported as newer.
  for (int mode = 0; mode <= 4; ++mode)
    EXPECT_FALSE(CompareUpdateVersion({2, 0, 0, 0}, {3, 0, 0, 0}, mode)) << mode;
}

TEST(PackageVersions, BannerNamesAreReadAfterThePrefixAndItsUnderscore) {
  const struct {
    const char* name;
    TVersionParts version;
  } cases[] = {
      {"lkpbc_1_0_0_1.rbn", {1, 0, 0, 1}}, {"lkpbc_1_2.rbn", {1, 2, 0, 0}},
      {"lkpbc.rbn", {0, 0, 0, 0}},         {"lkpbcx_1_0_0_1.rbn", {0, 0, 0, 0}},
      {"lkpbe_1_0_0_1.rbn", {0, 0, 0, 0}}, {"lkpbc_1_0_0_1_9.rbn", {1, 0, 0, 1}},
  };
  // The prefix must be followed by an underscore, so lkpbcx and lkpbe names give all zeros. Parts
  // past the fourth are ignored and missing ones are 0.
  for (const auto& c : cases) EXPECT_EQ(BannerPackageVersion(c.name, "lkpbc"), c.version) << c.name;
}

}  // namespace
}  // namespace lkp
