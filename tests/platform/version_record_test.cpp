/*
 * Checks that the four version parts are read from a program file's version record, both from
 * outside and by the program itself, and that files without such a record give false and zeros.
 */
#include "platform/version_record.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

const std::string kChild = LKP_PROCESS_CHILD;

struct Parts {
  bool found;
  int values[4];
};

Parts ReadParts(const std::string& file) {
  // Each part starts at -1, so a test can see whether a failed read still wrote zeros.
  Parts parts{false, {-1, -1, -1, -1}};
  parts.found =
      GetFileVersionParts(file, parts.values[0], parts.values[1], parts.values[2], parts.values[3]);
  return parts;
}

TEST(VersionRecord, ReadFromTheProgramFileAndByTheProgramItself) {
  // CMake gives the child the version 2.3.40000.65535.
  const Parts parts = ReadParts(kChild);
  EXPECT_TRUE(parts.found);
  EXPECT_EQ(parts.values[0], 2);
  EXPECT_EQ(parts.values[1], 3);
  EXPECT_EQ(parts.values[2], 40000);
  EXPECT_EQ(parts.values[3], 65535);

  test::TempDir dir;
  const std::string out = dir.File("version");
  // The child writes its own version, as it reads it, into the file named after own-version.
  ASSERT_EQ(RunProcess(kChild, {"own-version", out}, true, false).ExitCode(), 0);
  std::ifstream file(out);
  std::string text;
  std::getline(file, text);
  EXPECT_EQ(text, "2.3.40000.65535");
}

TEST(VersionRecord, FilesWithoutARecordGiveFalseAndZeros) {
  test::TempDir dir;
  // The marker alone, outside any program's record, must not count.
  const char marker_and_parts[] = "LKPVER01\x01\x00\x02\x00\x03\x00\x04\x00";
  std::ofstream(dir.File("marker.txt")).write(marker_and_parts, sizeof(marker_and_parts) - 1);
  std::ofstream(dir.File("empty"));
  std::ofstream(dir.File("elf-header-only")) << "\x7F"
                                                "ELF\x02\x01\x01";
  // The test program itself is built without a record.
  for (const std::string& file :
       {dir.File("marker.txt"), dir.File("empty"), dir.File("elf-header-only"), dir.File("missing"),
        dir.Path(), std::string("/proc/self/exe")}) {
    SCOPED_TRACE(file);
    const Parts parts = ReadParts(file);
    EXPECT_FALSE(parts.found);
    // The OR is 0 only when all four parts are 0, so no -1 from ReadParts may survive.
    EXPECT_EQ(parts.values[0] | parts.values[1] | parts.values[2] | parts.values[3], 0);
  }
  int major_version = -1, minor_version = -1, release = -1, build = -1;
  EXPECT_FALSE(GetOwnVersionParts(major_version, minor_version, release, build));
  EXPECT_EQ(major_version | minor_version | release | build, 0);
  std::string text = "stale";
  // A failure must also empty the text and replace what the caller put there.
  EXPECT_FALSE(GetOwnVersionText(&text));
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace lkp
