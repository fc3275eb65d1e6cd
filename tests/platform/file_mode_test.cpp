// A file written anew in another's place is shared as that one was.
#include "platform/file_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "platform/file_descriptor.h"
#include "support/refused_system_calls.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

struct stat StatusOf(int fd) {
  struct stat info {};
  fstat(fd, &info);
  return info;
}

// A group other than the user's own: any for root, else a supplementary one when there is one.
gid_t AnotherGroup() {
  if (geteuid() == 0) return getgid() + 4242;
  gid_t groups[64];
  const int count = getgroups(64, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] != getegid()) return groups[i];
  return getegid();
}

// `refuse_chown`: the user may not give that group (EPERM): the mode is copied all the same.
void CopyAndCompare(const test::TempDir& dir, bool refuse_chown) {
  TFileDescriptor source(open(dir.File("old").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  TFileDescriptor target(open(dir.File("new").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  ASSERT_GE(source.Get(), 0);
  ASSERT_GE(target.Get(), 0);
  const gid_t group = AnotherGroup();
  ASSERT_EQ(fchown(source.Get(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(fchmod(source.Get(), 0664), 0);
  if (refuse_chown) test::RefuseSystemCalls({{__NR_fchown, EPERM}});
  CopyModeAndGroup(source.Get(), target.Get());
  EXPECT_EQ(StatusOf(target.Get()).st_mode & 07777, 0664u);
  EXPECT_EQ(StatusOf(target.Get()).st_gid, refuse_chown ? getegid() : group);
}

TEST(FileMode, TheNewFileTakesTheOldOnesModeAndGroup) {
  test::TempDir dir;
  CopyAndCompare(dir, false);
}

TEST(FileMode, AGroupTheUserMayNotGiveStaysAndTheModeIsCopied) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          test::TempDir dir;
          CopyAndCompare(dir, true);
        }
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lkp
