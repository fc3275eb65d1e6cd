#include "platform/disk_space.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/file_descriptor.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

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

// Through the stand-in a test sets: root's reserve counts neither as free nor as the user's total.
TEST(DiskSpace, TheStandInGivesTheFiguresAndRootsReserveIsLeftOut) {
  SetFileSystemQuery([](const std::string& folder) -> std::optional<TFileSystemFigures> {
    if (folder != "/records") return std::nullopt;
    return TFileSystemFigures{
        .block_bytes = 4096, .total_blocks = 1000, .free_blocks = 700, .available_blocks = 100};
  });
  const std::optional<TDiskSpace> space = GetDiskSpace("/records");
  const bool other_has_none = !GetDiskSpace("/").has_value();
  SetFileSystemQuery({});
  ASSERT_TRUE(space.has_value());
  EXPECT_EQ(space->free_bytes, 100u * 4096);
  EXPECT_EQ(space->total_bytes, 400u * 4096) << "300 used and 100 free; 600 are root's";
  EXPECT_TRUE(other_has_none);
  EXPECT_TRUE(GetDiskSpace("/").has_value()) << "statvfs again";
}

TEST(DiskSpace, AMissingFolderHasNone) {
  EXPECT_FALSE(GetDiskSpace("/no/such/folder/anywhere").has_value());
}

// An open file's file system answers wherever the file went: its folder removed, it still has
// the figures of the disk it fills. A stand-in is asked with the folder the caller names.
TEST(DiskSpace, AnOpenFileAnswersAfterItsFolderIsGone) {
  test::TempDir dir;
  const std::string folder = dir.File("records");
  std::filesystem::create_directory(folder);
  const TFileDescriptor file(open((folder + "/r.jfw").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  ASSERT_GE(file.Get(), 0);
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(GetDiskSpace(folder).has_value());
  const std::optional<TDiskSpace> space = GetDiskSpaceOfOpenFile(file.Get(), folder);
  ASSERT_TRUE(space.has_value());
  EXPECT_EQ(space->total_bytes, GetDiskSpace(dir.Path())->total_bytes);

  std::string asked;
  SetFileSystemQuery([&asked](const std::string& named) -> std::optional<TFileSystemFigures> {
    asked = named;
    return std::nullopt;
  });
  const bool stand_in_answered = GetDiskSpaceOfOpenFile(file.Get(), folder).has_value();
  SetFileSystemQuery({});
  EXPECT_FALSE(stand_in_answered);
  EXPECT_EQ(asked, folder);
  EXPECT_FALSE(GetDiskSpaceOfOpenFile(-1, folder).has_value());
}

}  // namespace
}  // namespace lkp
