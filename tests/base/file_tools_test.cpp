#include "base/file_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

TEST(FileTools, JoinPath) {
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("/a/", "x"), "/a/x");
  EXPECT_EQ(JoinPath("/a", "x"), "/a/x");
}

TEST(FileTools, TempDirIsThePerUserStateFolder) {
  test::TempDir dir;
  const std::string state = dir.File("state");
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  EXPECT_EQ(GetTempDir(), state + "/");
  EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  unsetenv("XDG_STATE_HOME");
}

TEST(FileTools, ListCopyAndSave) {
  test::TempDir dir;
  for (const char* name : {"lkpcon_2.upd", "lkpcon_1.upd", ".lkpcon_h.upd", "other.upd"}) {
    SaveBufferToFile("data", 4, dir.File(name));
  }
  std::filesystem::create_directory(dir.File("lkpcon_d.upd"));
  TStringList names;
  names.Add("stale");
  ListFiles(dir.File("lkpcon*.upd"), 0, names);
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"lkpcon_1.upd", "lkpcon_2.upd"}));
  ListFiles(dir.File("lkpcon*.upd"), faAnyFile, names);
  EXPECT_EQ(names.Count(), 3);

  EXPECT_THROW(CopyFileChecked(dir.File("other.upd"), dir.File("lkpcon_1.upd"), 0), EOSError);
  SaveBufferToFile("new!!", 5, dir.File("source"));
  CopyFileChecked(dir.File("source"), dir.File("lkpcon_1.upd"), 1);
  TFileStream copied(dir.File("lkpcon_1.upd"), fmOpenRead);
  EXPECT_EQ(copied.Size(), 5);
  EXPECT_THROW(CopyFileChecked(dir.File("missing"), dir.File("x"), 1), EOSError);
}

}  // namespace
}  // namespace lkp
