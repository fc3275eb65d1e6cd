#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/child_process.h"

namespace lkp {
namespace {

// The "Use%" column of `df -P` for the folder's file system.
int DfUsedPercent(const std::string& folder) {
  test::ChildProcess df("df", {"-P", folder});
  EXPECT_EQ(df.Wait(10000), 0);
  std::istringstream lines(df.Output());
  std::string header, file_system, blocks, used, available, percent;
  std::getline(lines, header);
  lines >> file_system >> blocks >> used >> available >> percent;
  return std::stoi(percent);
}

// A reserve for root (62 % on some hosts) must not make a roomy disk look full: the share is the
// one df shows. Other tests write meanwhile, so the share may move by a point between the reads.
TEST(DiskSpace, TheFreeShareIsTheOneDfShows) {
  for (const std::string& folder :
       {std::string("/"), std::filesystem::temp_directory_path().string(), std::string("/dev/shm")}) {
    if (!std::filesystem::is_directory(folder)) continue;
    SCOPED_TRACE(folder);
    const std::optional<TDiskSpace> space = GetDiskSpace(folder);
    ASSERT_TRUE(space.has_value());
    ASSERT_GT(space->total_bytes, 0u);
    EXPECT_LE(space->free_bytes, space->total_bytes);
    const int free_percent = static_cast<int>(space->free_bytes * 100 / space->total_bytes);
    EXPECT_NEAR(free_percent, 100 - DfUsedPercent(folder), 1);
  }
}

TEST(DiskSpace, AMissingFolderHasNone) {
  EXPECT_FALSE(GetDiskSpace("/no/such/folder/anywhere").has_value());
}

}  // namespace
}  // namespace lkp
