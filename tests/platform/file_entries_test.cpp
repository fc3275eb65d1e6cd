// Entries of a folder others share: a rename that never replaces what another put there, on file
// systems with and without the calls it prefers.
#include "platform/file_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "support/refused_system_calls.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// What another program left at the name wanted.
struct Occupant {
  const char* name;
  std::function<void(const test::TempDir& dir, const std::string& path)> make;
};

const Occupant kOccupants[] = {
    {"a file",
     [](const test::TempDir&, const std::string& path) { std::ofstream(path) << "theirs"; }},
    {"a dangling link",
     [](const test::TempDir& dir, const std::string& path) {
       fs::create_symlink(dir.File("nowhere"), path);
     }},
    {"a link to a file",
     [](const test::TempDir& dir, const std::string& path) {
       std::ofstream(dir.File("target")) << "theirs";
       fs::create_symlink(dir.File("target"), path);
     }},
    {"a folder", [](const test::TempDir&, const std::string& path) { fs::create_directory(path); }},
};

// The whole rule on one file system: a free name is taken by the very file (its lock and open
// descriptors go with it), an occupied one is refused with both entries as they were, and a
// failure leaves no entry of its own behind. Returns what went wrong; empty when nothing did.
std::string RenameRuleFailures() {
  std::string failures;
  const auto check = [&failures](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  {
    test::TempDir dir;
    std::ofstream(dir.File("mine")) << "mine";
    const ino_t inode = InodeOf(dir.File("mine"));
    check(RenameWithoutReplacing(dir.File("mine"), dir.File("free")), "a free name was refused");
    check(!fs::exists(dir.File("mine")) && InodeOf(dir.File("free")) == inode,
          "the free name does not hold the very file");
  }
  for (const Occupant& occupant : kOccupants) {
    test::TempDir dir;
    std::ofstream(dir.File("mine")) << "mine";
    occupant.make(dir, dir.File("taken"));
    const ino_t theirs = InodeOf(dir.File("taken"));
    check(!RenameWithoutReplacing(dir.File("mine"), dir.File("taken")),
          std::string(occupant.name) + " was replaced");
    check(InodeOf(dir.File("taken")) == theirs && test::ReadFileBytes(dir.File("mine")) == "mine",
          std::string(occupant.name) + ": an entry changed");
    check(!fs::exists(dir.File("nowhere")), std::string(occupant.name) + ": a link was followed");
  }
  test::TempDir dir;
  try {
    RenameWithoutReplacing(dir.File("missing"), dir.File("new"));
    check(false, "a missing file was renamed");
  } catch (const EOSError& error) {
    check(error.ErrorCode() == ENOENT, std::string("another failure: ") + error.what());
  }
  check(fs::symlink_status(dir.File("new")).type() == fs::file_type::not_found,
        "a failed rename left an entry");
  return failures;
}

TEST(RenameWithoutReplacing, TakesOnlyAFreeName) {
  EXPECT_EQ(RenameRuleFailures(), "");
}

// Some shares answer the rename that refuses to replace with EINVAL, some refuse hard links too:
// the same rule holds through each way round.
TEST(RenameWithoutReplacing, HoldsWhereTheFileSystemLacksTheRenameOrLinks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct FileSystem {
    const char* name;
    std::vector<test::RefusedCall> refused;
  };
  const FileSystem file_systems[] = {
      {"without the rename", {{__NR_renameat2, EINVAL}}},
      {"without the rename and links",
       {{__NR_renameat2, EINVAL}, {__NR_link, EPERM}, {__NR_linkat, EPERM}}},
      {"answering ENOTSUP",
       {{__NR_renameat2, ENOTSUP}, {__NR_link, ENOTSUP}, {__NR_linkat, ENOTSUP}}},
  };
  for (const FileSystem& file_system : file_systems) {
    SCOPED_TRACE(file_system.name);
    EXPECT_EXIT(
        {
          test::RefuseSystemCalls(file_system.refused);
          const std::string failures = RenameRuleFailures();
          std::cerr << failures;
          std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace lkp
