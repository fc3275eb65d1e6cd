/*
 * Tests the file helpers in base/file_tools.h against real files, each test in its own temporary
 * folder. The helpers covered are path joining, the per-user state folder, listing by mask,
 * checked copying, saving a buffer, and finding and starting the desktop opener. Copy and save
 * tests use FileSizeLimit to make a write fail partway, then use FolderNames to show no partial
 * file stayed behind. The FakeOpener fixture puts a recording script first on PATH in SetUp and
 * restores PATH in TearDown, so its tests reach only that script.
 */
#include "base/file_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/tools.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

TEST(FileTools, JoinPath) {
  // A separator is added only when the folder lacks one, and an empty folder yields the bare name.
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("/a/", "x"), "/a/x");
  EXPECT_EQ(JoinPath("/a", "x"), "/a/x");
}

TEST(FileTools, TempDirIsThePerUserStateFolder) {
  test::TempDir dir;
  const std::string state = dir.File("state");
  // The test expects the state folder to be XDG_STATE_HOME with a trailing slash, created with
  // owner-only permissions.
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  EXPECT_EQ(GetTempDir(), state + "/");
  EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // Unset again so later tests in the same process do not pick up this folder.
  unsetenv("XDG_STATE_HOME");
}

TEST(FileTools, ListCopyAndSave) {
  test::TempDir dir;
  for (const char* name :
       {"lkpcon_2.upd", "lkpcon_1.upd", "LKPCON_3.UPD", ".lkpcon_h.upd", "other.upd"}) {
    // Three of these names match the mask whatever their case, one is hidden behind a leading dot
    // and one has another name.
    SaveBufferToFile("data", 4, dir.File(name));
  }
  std::filesystem::create_directory(dir.File("lkpcon_d.upd"));
  TStringList names;
  // The stale entry shows that ListFiles replaces the list rather than appending to it.
  names.Add("stale");
  // With attributes 0 the hidden file and the lkpcon_d.upd folder are left out, and names come
  // back in byte order, so the upper-case name sorts first.
  ListFiles(dir.File("lkpcon*.upd"), 0, names);
  EXPECT_EQ(names.Items(),
            (std::vector<std::string>{"LKPCON_3.UPD", "lkpcon_1.upd", "lkpcon_2.upd"}));
  for (const std::string& name : names.Items()) EXPECT_TRUE(MatchFileMask(name, "lkpcon*.upd"));
  // With faAnyFile one more entry is listed, four in all.
  ListFiles(dir.File("lkpcon*.upd"), faAnyFile, names);
  EXPECT_EQ(names.Count(), 4);

  // A last argument of 0 refuses to replace an existing target and throws EOSError; the 1 below
  // replaces it, and the size of 5 shows the new bytes arrived.
  EXPECT_THROW(CopyFileChecked(dir.File("other.upd"), dir.File("lkpcon_1.upd"), 0), EOSError);
  SaveBufferToFile("new!!", 5, dir.File("source"));
  CopyFileChecked(dir.File("source"), dir.File("lkpcon_1.upd"), 1);
  TFileStream copied(dir.File("lkpcon_1.upd"), fmOpenRead);
  EXPECT_EQ(copied.Size(), 5);
  EXPECT_THROW(CopyFileChecked(dir.File("missing"), dir.File("x"), 1), EOSError);
}

// Sorted entry names of a folder, compared whole so that any leftover temporary or partial file
// shows up.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileTools, CopyOntoItselfIsRefusedAndKeepsTheFile) {
  test::TempDir dir;
  const std::string source = dir.File("rec.jfs");
  const std::string content(100'000, 'r');
  SaveBufferToFile(content.data(), static_cast<int64_t>(content.size()), source);
  std::filesystem::create_symlink(source, dir.File("soft.jfs"));
  std::filesystem::create_hard_link(source, dir.File("hard.jfs"));
  // The same file is reached by its own path, a symbolic link, a hard link and a path with a dot
  // component, and each must be recognised as the source.
  for (const std::string& target :
       {source, dir.File("soft.jfs"), dir.File("hard.jfs"), dir.Path() + "/./rec.jfs"}) {
    SCOPED_TRACE(target);
    try {
      CopyFileChecked(source, target, 1);
      ADD_FAILURE() << "copied onto itself";
    } catch (const EOSError& error) {
      EXPECT_NE(std::string(error.what()).find("cannot be copied onto itself"), std::string::npos)
          << error.what();
    }
    // The refusal has to come before any write, since truncating any of these targets would empty
    // the source itself.
    EXPECT_EQ(test::ReadFileBytes(source), content);
  }
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"hard.jfs", "rec.jfs", "soft.jfs"}));
}

TEST(FileTools, AFullDiskKeepsTheReplacedFileAndLeavesNoPartAndACopyKeepsItsDate) {
  test::TempDir dir;
  const std::string big(300'000, 'b');
  SaveBufferToFile(big.data(), static_cast<int64_t>(big.size()), dir.File("big.jfs"));
  SaveBufferToFile("old copy", 8, dir.File("copy.jfs"));
  {
    // While this object lives, a write beyond 100,000 bytes fails, so the 300,000-byte copy cannot
    // complete.
    test::FileSizeLimit limit(100'000);
    EXPECT_THROW(CopyFileChecked(dir.File("big.jfs"), dir.File("copy.jfs"), 1), EOSError);
  }
  // The old target survives the failed copy, and no partial file is left in the folder.
  EXPECT_EQ(test::ReadFileBytes(dir.File("copy.jfs")), "old copy");
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"big.jfs", "copy.jfs"}));

  // An unusual mode with group read lets the check below show the copy takes the source's
  // permissions rather than a default.
  std::filesystem::permissions(dir.File("big.jfs"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::group_read);
  // A recording of long ago: its copy is listed, and judged by the auto-erase, by that date.
  const auto long_ago = std::filesystem::last_write_time(dir.File("big.jfs")) -
                        std::chrono::hours(24 * 40) - std::chrono::nanoseconds(123'456'789);
  // The extra 123,456,789 ns shows the modification time is copied to sub-second precision, not
  // just whole seconds.
  std::filesystem::last_write_time(dir.File("big.jfs"), long_ago);
  CopyFileChecked(dir.File("big.jfs"), dir.File("copy.jfs"), 1);
  EXPECT_EQ(test::ReadFileBytes(dir.File("copy.jfs")), big);
  EXPECT_EQ(std::filesystem::status(dir.File("copy.jfs")).permissions(),
            std::filesystem::status(dir.File("big.jfs")).permissions());
  EXPECT_EQ(std::filesystem::last_write_time(dir.File("copy.jfs")), long_ago);
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"big.jfs", "copy.jfs"}));
}

// A file the user names may have a link of its name planted in a shared folder: saving replaces
// the name with the whole new file and never writes through the link. A full disk raises "Stream
// write error" and keeps the old file. Nothing is left beside, and the new file has the
// permissions a created file has.
TEST(FileTools, SaveReplacesTheNameWithoutWritingThroughALinkAndLeavesNoPart) {
  namespace fs = std::filesystem;
  // Each case prepares the shared name before the save; plant receives that name and the path of a
  // file outside the shared folder.
  const struct {
    const char* what;
    void (*plant)(const std::string& name, const std::string& elsewhere);
  } cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}},
      {"an older file",
       [](const std::string& name, const std::string&) { SaveBufferToFile("older", 5, name); }},
      {"a link to another file",
       [](const std::string& name, const std::string& elsewhere) {
         fs::create_symlink(elsewhere, name);
       }},
      {"a link to nothing",
       [](const std::string& name, const std::string& elsewhere) {
         // A dangling link: the save must not create its missing target through it.
         fs::create_symlink(elsewhere + ".missing", name);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fs::create_directory(dir.File("shared"));
    const std::string name = dir.File("shared/shot.jpg");
    SaveBufferToFile("someone else's", 14, dir.File("elsewhere.jpg"));
    c.plant(name, dir.File("elsewhere.jpg"));
    SaveBufferToFile("new!", 4, name);
    // symlink_status does not follow links, so this shows the name itself is now a regular file.
    EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular);
    EXPECT_EQ(test::ReadFileBytes(name), "new!");
    EXPECT_EQ(test::ReadFileBytes(dir.File("elsewhere.jpg")), "someone else's");
    EXPECT_EQ(FolderNames(dir.File("shared")), std::vector<std::string>{"shot.jpg"});
    // A file freshly created through TFileStream supplies the permissions the saved file must
    // match.
    TFileStream(dir.File("created.jpg"), fmCreate);
    EXPECT_EQ(fs::status(name).permissions(), fs::status(dir.File("created.jpg")).permissions());

    const std::string big(300'000, 'b');
    {
      test::FileSizeLimit limit(100'000);
      try {
        SaveBufferToFile(big.data(), static_cast<int64_t>(big.size()), name);
        ADD_FAILURE() << "saved on a full disk";
      } catch (const EWriteError& error) {
        EXPECT_EQ(error.Message(), "Stream write error");
      }
    }
    // The content from the earlier save survives the failed one.
    EXPECT_EQ(test::ReadFileBytes(name), "new!");
    EXPECT_EQ(FolderNames(dir.File("shared")), std::vector<std::string>{"shot.jpg"});
  }
}

// A stand-in for the desktop's opener, first on PATH, that records what reached it.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    // The script writes the argument count and each argument, every one followed by |, to a
    // .partial file, then renames it to .out, so Received never reads a half-written record.
    program_ = dir_.File("xdg-open");
    std::ofstream(program_) << "#!/bin/sh\n"
                               "printf '%s|' \"$#\" \"$@\" > \"$0.partial\"\n"
                               "mv \"$0.partial\" \"$0.out\"\n";
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    // Prepended so this folder is searched first; saved_path_ keeps the old value, empty if PATH
    // was unset, for TearDown.
    setenv("PATH", (dir_.Path() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // What the opener received, once it has run.
  std::string Received() const {
    const std::string out = program_ + ".out";
    // Polls every 10 ms for up to 60 seconds, which covers an opener that finishes after
    // OpenDocument has returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::ReadFileBytes(out);
  }

  test::TempDir dir_;
  std::string program_;
  std::string saved_path_;
};

TEST_F(FakeOpener, TheBrowserIsTheOpenerWithoutArguments) {
  const TBrowserCommand command = GetBrowserCommand();
  EXPECT_EQ(command.program, program_);
  EXPECT_TRUE(command.arguments.empty());
  // With no opener on PATH the program comes back empty and OpenDocument returns false.
  setenv("PATH", dir_.File("nothing-here").c_str(), 1);
  EXPECT_EQ(GetBrowserCommand().program, "");
  EXPECT_FALSE(OpenDocument(0, "http://127.0.0.1/"));
}

TEST_F(FakeOpener, TheAddressReachesTheOpenerAsOneArgument) {
  // Spaces, quotes, ;, &, | and a $( ) substitution that a shell would run.
  const std::string address =
      "http://127.0.0.1/a b?x=1&y='2';$(touch " + dir_.File("shell") + ")|\"q\"";
  EXPECT_TRUE(OpenDocument(0, address));
  // The leading "1|" shows exactly one argument arrived, and it equals the address byte for byte.
  EXPECT_EQ(Received(), "1|" + address + "|");
  // The marker file is absent, so no shell interpreted the address.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("shell")));
}

}  // namespace
}  // namespace lkp
