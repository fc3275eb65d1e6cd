// The data folder a running console holds: deleted, replaced or taken by another console during
// the run, it is never written in before it is held again.
#include "console/settings/lkpcon_data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/exceptions.h"
#include "platform/folder_lock.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

// Whether another console could take the folder at `path` now.
bool Free(const std::string& path) {
  TFolderLock other(path);
  return other.TryAcquire();
}

// The message GetDataFolder is refused with, empty when it gives the folder.
std::string RefusalOfGetDataFolder() {
  try {
    GetDataFolder();
  } catch (const EOSError& error) {
    return error.Message();
  }
  return {};
}

class ConsoleDataFolder : public ::testing::Test {
 protected:
  ConsoleDataFolder() { HoldDataFolder(); }
  ~ConsoleDataFolder() override { ReleaseDataFolder(); }

  test::XdgSandbox sandbox_;
  const std::string path_ = sandbox_.File("state") + "/_ostrevik_cz_lkpcon/";
};

TEST_F(ConsoleDataFolder, OneDeletedOrReplacedDuringTheRunIsMadeAgainAndHeldBeforeItIsUsed) {
  EXPECT_EQ(GetDataFolder(), path_);
  EXPECT_FALSE(Free(path_));
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"deleted", [&] { fs::remove_all(path_); }},
      {"deleted with the state folder", [&] { fs::remove_all(sandbox_.File("state")); }},
      {"moved away", [&] { fs::rename(path_, sandbox_.File("moved")); }},
      {"replaced by an empty folder",
       [&] {
         fs::remove_all(path_);
         fs::create_directory(path_);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(GetDataFolder(), path_);
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_FALSE(Free(path_)) << "a second console is refused again";
  }
  EXPECT_TRUE(Free(sandbox_.File("moved"))) << "the folder moved away is let go";
  EXPECT_EQ(GetUpdateFolder(), path_ + "upd");
}

TEST_F(ConsoleDataFolder, OneAnotherConsoleTookMeanwhileIsNotUsedUntilItIsFreeAgain) {
  fs::remove_all(path_);
  fs::create_directories(path_);
  TFolderLock other_console(path_);
  ASSERT_TRUE(other_console.TryAcquire());
  const std::string refusal = "Another Larkos Pro Console uses the data folder " + path_;
  EXPECT_EQ(RefusalOfGetDataFolder(), refusal);
  EXPECT_THROW(GetDefaultRecordFolder(), EOSError);
  EXPECT_FALSE(fs::exists(path_ + "frms")) << "nothing is made in the other console's folder";
  EXPECT_EQ(RefusalOfGetDataFolder(), refusal) << "every use is refused";
  ReleaseDataFolder();  // the end of the run
  EXPECT_EQ(RefusalOfGetDataFolder(), refusal) << "also the last lines of the run";

  other_console.Release();
  EXPECT_EQ(GetDataFolder(), path_);
  EXPECT_FALSE(Free(path_));
  ReleaseDataFolder();
  EXPECT_TRUE(Free(path_));
}

}  // namespace
}  // namespace lkp
