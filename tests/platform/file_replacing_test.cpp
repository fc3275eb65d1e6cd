// A file saved over by a user who is not its folder's owner: run as another user (setpriv), since
// permission bits do not stop root.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUserId = 65534;
constexpr gid_t kUserGroup = 65534;
// The web server's group, which the user is also a member of.
constexpr gid_t kWebGroup = 33;

struct TSaveResult {
  int exit_code = -1;
  std::string output;
};

// WriteFileReplacing(path, text) run as the user, a member of the web server's group.
TSaveResult SaveAsUser(const std::string& path, const std::string& text) {
  test::ChildProcess saver(
      "setpriv",
      {"--reuid=" + std::to_string(kUserId), "--regid=" + std::to_string(kUserGroup),
       "--groups=" + std::to_string(kWebGroup), LKP_PLATFORM_PEER, "save-replacing", path, text});
  TSaveResult result;
  result.exit_code = saver.Wait(60000).value_or(-1);
  result.output = saver.Output();
  return result;
}

void WriteFile(const std::string& path, const std::string& text, uid_t owner, gid_t group,
               mode_t mode) {
  std::ofstream(path) << text;
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FileReplacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "another user's save needs root to start it";
    fs::permissions(dir_.Path(),
                    fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::create_directory(folder_);
    // Elsewhere, written only through a link.
    WriteFile(elsewhere_, "elsewhere", kUserId, kUserGroup, 0644);
  }

  test::TempDir dir_;
  const std::string folder_ = dir_.File("www");
  const std::string page_ = folder_ + "/index.html";
  const std::string elsewhere_ = dir_.File("elsewhere.html");
};

// A page of the web server's group, readable to it alone: saved over, it stays so, in a folder
// the user may write (replaced whole) and in one they may not (written in place).
TEST_F(FileReplacingTest, ASavedOverFileKeepsItsModeAndGroup) {
  for (const bool folder_writable : {true, false}) {
    SCOPED_TRACE(folder_writable ? "the user's folder" : "a folder the user may not write");
    ASSERT_EQ(chown(folder_.c_str(), folder_writable ? kUserId : 0, 0), 0);
    WriteFile(page_, "old page", kUserId, kWebGroup, 0640);
    const ino_t old_file = StatusOf(page_).st_ino;

    const TSaveResult saved = SaveAsUser(page_, "new page");
    EXPECT_EQ(saved.exit_code, 0) << saved.output;
    EXPECT_EQ(test::ReadFileBytes(page_), "new page");
    const struct stat status = StatusOf(page_);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_gid, kWebGroup);
    EXPECT_EQ(status.st_ino == old_file, !folder_writable) << "written in place only as a fallback";
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"index.html"});
    fs::remove(page_);
  }
}

// In a folder the user may not write, a link of the name is never written through, nor is a file
// they may not write; both stay as they were and the error names the file.
TEST_F(FileReplacingTest, AFolderThatTakesNoNewFileRefusesALinkAndAFileTheUserMayNotWrite) {
  ASSERT_EQ(chown(folder_.c_str(), 0, 0), 0);
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* left;
  } cases[] = {
      {"a link to the user's file", [&] { fs::create_symlink(elsewhere_, page_); }, "elsewhere"},
      {"root's file", [&] { WriteFile(page_, "root's page", 0, 0, 0644); }, "root's page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    const TSaveResult saved = SaveAsUser(page_, "new page");
    EXPECT_EQ(saved.exit_code, 2);
    EXPECT_EQ(saved.output, "Cannot create file \"" + page_ + "\". Permission denied\n");
    EXPECT_EQ(test::ReadFileBytes(page_), c.left);
    EXPECT_EQ(test::ReadFileBytes(elsewhere_), "elsewhere");
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"index.html"});
    fs::remove(page_);
  }
}

}  // namespace
}  // namespace lkp
