#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <utility>

#include "platform/exceptions.h"
#include "platform/file_descriptor.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

// The expected size only steers the first read: a file that grew since it was measured, or one
// that tells no size, still comes back whole.
TEST(AtomicFileTest, AWholeFileComesBackWhateverSizeWasExpected) {
  test::TempDir dir;
  const std::string path = dir.File("settings.reg");
  std::string content(100'001, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  WriteFileAtomically(path, content);

  for (const size_t hint : {size_t{0}, size_t{1}, content.size() / 3, content.size() - 1,
                            content.size(), content.size() + 4096}) {
    SCOPED_TRACE(hint);
    TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(file.Get(), 0);
    EXPECT_EQ(ReadRestOf(file.Get(), path, hint).View(), content);
  }
  EXPECT_EQ(ReadWholeFile(path), content);
  EXPECT_EQ(ReadWholeFile(dir.File("missing")), std::nullopt);
  // A kernel file: its size reads as 0.
  EXPECT_NE(ReadWholeFile("/proc/self/status").value_or("").find("Name:"), std::string::npos);
  // A FIFO (with no writer) and a folder are refused without waiting; a link is followed.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  EXPECT_THROW(ReadWholeFile(dir.File("fifo")), EOSError);
  EXPECT_THROW(ReadWholeFile(dir.Path()), EOSError);
  ASSERT_EQ(symlink(path.c_str(), dir.File("link").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("link")), content);
}

// A data file the user opened to a group stays open to it when rewritten; a new one, and every
// settings file, is its owner's alone.
TEST(AtomicFileTest, ARewrittenDataFileKeepsItsModeAndGroupWhileSettingsStayPrivate) {
  test::TempDir dir;
  const auto mode_of = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return std::pair<mode_t, gid_t>(status.st_mode & 07777, status.st_gid);
  };
  // A group other than the caller's own where the caller may give one.
  constexpr gid_t kGroup = 4242;
  const std::string shared = dir.File("lkp.wtl");
  WriteFileAtomically(shared, "old");
  ASSERT_EQ(chmod(shared.c_str(), 0640), 0);
  const gid_t group =
      chown(shared.c_str(), static_cast<uid_t>(-1), kGroup) == 0 ? kGroup : getgid();
  close(WriteLockedFileAtomically(shared, "new"));
  EXPECT_EQ(ReadWholeFile(shared), "new");
  EXPECT_EQ(mode_of(shared), std::make_pair(mode_t{0640}, group));

  const std::string fresh = dir.File("fresh.wtl");
  close(WriteLockedFileAtomically(fresh, "tasks"));
  EXPECT_EQ(mode_of(fresh).first, 0600u);

  const std::string settings = dir.File("Lkpcon.reg");
  WriteFileAtomically(settings, "old");
  ASSERT_EQ(chmod(settings.c_str(), 0644), 0);
  WriteFileAtomically(settings, "new");
  EXPECT_EQ(mode_of(settings).first, 0600u);
}

}  // namespace
}  // namespace lkp
