/*
 * Feeds Unix-style listing lines through TFtpListFileItem::ParseLine and then
 * TFileFtpItem::FromListing, and checks the name, directory flag, size and date that come out. It
 * also checks that a short line leaves its later fields empty.
 */
#include "surveillance/ftp_list_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"

namespace lkp {
namespace {

TEST(FtpListItem, ListingLinesBecomeEntries) {
  // Fixes "now" at 15 January 2026 09:00, which supplies the year for lines that give a time
  // instead of a year: "Jan  5 12:30" becomes 2026-01-05 12:30.
  test::FakeClock clock(EncodeDate(2026, 1, 15) + EncodeTime(9, 0, 0, 0));
  struct Case {
    std::string line;
    std::string name;
    bool directory;
    int32_t size;
    TDateTime date;
  };
  // A date that cannot be read ("Mär", "Feb 30") or a summary line gives 0. A size keeps only its
  // low 32 bits: 4294967297 = 2^32 + 1 gives 1. A size that is not a number ("12k") gives 0.
  const std::vector<Case> cases = {
      {"drwxr-xr-x   2 user  group   4096 Jan  5 12:30 my dir", "my dir", true, 0,
       EncodeDate(2026, 1, 5) + EncodeTime(12, 30, 0, 0)},
      {"-rw-r--r--   1 user  group  20480 Dec 24  2005 a.jpg", "a.jpg", false, 20480,
       EncodeDate(2005, 12, 24)},
      // The year is never taken back, even for a date in the future.
      {"-rw-r--r--   1 user  group  1 Dec 24 12:00 late.txt", "late.txt", false, 1,
       EncodeDate(2026, 12, 24) + EncodeTime(12, 0, 0, 0)},
      {"total 12", "", false, 0, 0},
      {"-rw-r--r--   1 user  group  7 Mär 24  2005 umlaut", "umlaut", false, 7, 0},
      {"-rw-r--r--   1 user  group  7 JAN 24  2005 upper", "upper", false, 7,
       EncodeDate(2005, 1, 24)},
      {"Drwxr-xr-x   2 user  group   4096 jan  5  2020 D", "D", true, 0, EncodeDate(2020, 1, 5)},
      {"-rw-r--r--   1 user  group  4294967297 Feb 30  2020 big", "big", false, 1, 0},
      // Past the 64-bit range the low 32 bits still count: 2^64 + 5 and 2^70 + 2^31.
      {"-rw-r--r--   1 user  group  18446744073709551621 Feb  3  2020 huge", "huge", false, 5,
       EncodeDate(2020, 2, 3)},
      {"-rw-r--r--   1 user  group  1180591620719558787072 Feb  3  2020 vast", "vast", false,
       INT32_MIN, EncodeDate(2020, 2, 3)},
      {"-rw-r--r--   1 user  group  12k Feb  3  2020 odd", "odd", false, 0, EncodeDate(2020, 2, 3)},
      {"-rw-r--r--   1 user  group  5 Feb  3  2020   spaced name ", "spaced name ", false, 5,
       EncodeDate(2020, 2, 3)},
  };
  for (const Case& c : cases) {
    TFtpListFileItem fields;
    fields.ParseLine(c.line);
    // The entry is built from the split fields alone, so name, kind, size and date all come from
    // ParseLine's output.
    const TFileFtpItem item = TFileFtpItem::FromListing(fields, nullptr);
    EXPECT_EQ(item.name, c.name) << c.line;
    EXPECT_EQ(item.IsDirectory(), c.directory) << c.line;
    EXPECT_EQ(item.size, c.size) << c.line;
    // Compared as doubles, so a date and time must match to within rounding.
    EXPECT_DOUBLE_EQ(item.date, c.date) << c.line;
  }
}

TEST(FtpListItem, MissingFieldsAreEmpty) {
  TFtpListFileItem fields;
  // Leading spaces are skipped, and every field after the last one present reads as an empty
  // string.
  fields.ParseLine("  -rw-r--r-- 1");
  EXPECT_EQ(fields[TFtpListFileItem::kPermissions], "-rw-r--r--");
  EXPECT_EQ(fields[TFtpListFileItem::kLinks], "1");
  EXPECT_EQ(fields[TFtpListFileItem::kOwner], "");
  EXPECT_EQ(fields[TFtpListFileItem::kName], "");
}

}  // namespace
}  // namespace lkp
