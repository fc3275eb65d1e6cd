// The real updater program: started like the console starts it, it waits for the caller's
// mutex, installs the package and starts the new program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/named_mutex.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "updater/update_package_writer.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

TEST(TolvupdProgram, WaitsForTheCallerInstallsThePackageAndStartsTheNewProgram) {
  test::XdgSandbox sandbox;
  test::TempDir dir;
  const std::string program = dir.File("lkpcon");
  const std::string folder = dir.File("upd");
  const std::string started = dir.File("started");
  fs::create_directories(folder);
  fs::copy_file(LKP_PROGRAM_1_2_3_4, program);
  test::WriteUpdatePackage(folder + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}, 8},
                           test::ReadFileBytes(LKP_PROGRAM_1_2_4_0));
  setenv("LKP_STARTED_FILE", started.c_str(), 1);

  TNamedMutex caller("LKPTESTUPDMTX");
  ASSERT_TRUE(caller.TryAcquire());
  const TProcessInformation updater = RunProcess(
      LKP_TOLVUPD_PATH, {program, folder, "LKPTESTUPDMTX", "0", "UCL1", "8"}, false, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(updater.ExitCode().has_value()) << "the updater must wait for the caller";
  EXPECT_EQ(test::ReadFileBytes(program), test::ReadFileBytes(LKP_PROGRAM_1_2_3_4));
  caller.Release();

  ASSERT_TRUE(updater.Handle().Wait(30000));
  EXPECT_EQ(updater.ExitCode(), 0);
  for (int i = 0; i < 1000 && test::ReadFileBytes(started).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  unsetenv("LKP_STARTED_FILE");
  EXPECT_EQ(test::ReadFileBytes(started), "1.2.4.0\n");
  EXPECT_EQ(test::ReadFileBytes(program + ".old"), test::ReadFileBytes(LKP_PROGRAM_1_2_3_4));
}

TEST(TolvupdProgram, AnErrorWithoutADisplayEndsWithExitCodeOne) {
  const TProcessInformation updater = RunProcess(LKP_TOLVUPD_PATH, {"a", "b"}, true, false);
  EXPECT_EQ(updater.ExitCode(), 1);
}

}  // namespace
}  // namespace lkp
