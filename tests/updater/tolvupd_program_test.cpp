// The real updater program: started like the console starts it, against hostile packages, in
// pairs, and killed at random moments; the program it updates must stay whole throughout.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/named_mutex.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "updater/tolvupd_fm_exception.h"
#include "updater/update_package_writer.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

const std::string& OldProgram() {
  static const std::string bytes = test::ReadFileBytes(LKP_PROGRAM_1_2_3_4);
  return bytes;
}

const std::string& NewProgram() {
  static const std::string bytes = test::ReadFileBytes(LKP_PROGRAM_1_2_4_0);
  return bytes;
}

// Which program a file holds, without printing a binary into the test's output.
std::string Holds(const std::string& path) {
  const std::string bytes = test::ReadFileBytes(path);
  if (bytes == OldProgram()) return "old program";
  if (bytes == NewProgram()) return "new program";
  return bytes.size() > 100 ? std::to_string(bytes.size()) + " other bytes" : bytes;
}

// A program folder with the 1.2.3.4 program and an update folder; started programs write their
// version to "started".
class TolvupdProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::copy_file(LKP_PROGRAM_1_2_3_4, program_);
    setenv("LKP_STARTED_FILE", started_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LKP_STARTED_FILE");
    unsetenv("LKP_UPDATER_ERRORS");
    unsetenv("LKP_FAULTY_START");
  }

  std::vector<std::string> Arguments(const std::string& mutex = "LKPTESTUPDMTX") const {
    return {program_, folder_, mutex, "0", "UCL1", "8"};
  }
  // Starts the updater with its standard error appended to the file "stderr".
  TProcessInformation Start(const std::vector<std::string>& arguments,
                            const char* updater = LKP_TOLVUPD_PATH) const {
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>>\"$LKP_UPDATER_ERRORS\"",
                                      updater};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    setenv("LKP_UPDATER_ERRORS", errors_.c_str(), 1);
    return RunProcess("/bin/sh", shell, false, false);
  }
  int Run(const std::vector<std::string>& arguments) const {
    const TProcessInformation updater = Start(arguments);
    EXPECT_TRUE(updater.Handle().Wait(60000));
    return updater.ExitCode().value_or(-1);
  }
  // The versions started so far, once `count` of them have come.
  std::string Started(size_t count) const {
    std::string lines;
    for (int i = 0; i < 1000; ++i) {
      lines = test::ReadFileBytes(started_);
      if (static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }
  void ResetProgram() {
    for (const std::string& name : {program_, program_ + ".old", program_ + ".tmp", started_})
      fs::remove(name);
    fs::copy_file(LKP_PROGRAM_1_2_3_4, program_);
  }

  test::XdgSandbox sandbox_;
  test::TempDir dir_;
  const std::string program_ = dir_.File("lkpcon");
  const std::string folder_ = dir_.File("upd");
  const std::string started_ = dir_.File("started");
  const std::string errors_ = dir_.File("stderr");
};

TEST_F(TolvupdProgramTest, WaitsForTheCallerInstallsThePackageAndStartsTheNewProgram) {
  test::WriteUpdatePackage(folder_ + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}}, NewProgram());
  TNamedMutex caller("LKPTESTUPDMTX");
  ASSERT_TRUE(caller.TryAcquire());
  const TProcessInformation updater = Start(Arguments());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(updater.ExitCode().has_value()) << "the updater must wait for the caller";
  EXPECT_EQ(Holds(program_), "old program");
  caller.Release();

  ASSERT_TRUE(updater.Handle().Wait(30000));
  EXPECT_EQ(updater.ExitCode(), 0);
  EXPECT_EQ(Started(1), "1.2.4.0\n");
  EXPECT_EQ(Holds(program_ + ".old"), "old program");
  EXPECT_EQ(test::ReadFileBytes(errors_), "");
}

TEST_F(TolvupdProgramTest, AnErrorWithoutADisplayEndsWithExitCodeOne) {
  EXPECT_EQ(Run({"a", "b"}), 1);
  EXPECT_EQ(test::ReadFileBytes(errors_), "tolvupd: Invalid parameter >> a b.\n");
}

// Whatever the text - a system error's two lines, a text with its own full stop - the updater
// says it in one line ending in one full stop.
TEST(UpdaterMessages, OneLineEndingInOneFullStop) {
  const std::pair<const char*, const char*> cases[] = {
      {"x: System Error.  Code: 40.\nToo many levels of symbolic links",
       "x: System Error.  Code: 40. Too many levels of symbolic links."},
      {"update the program with the system's package manager.",
       "update the program with the system's package manager."},
      {"Invalid parameter\r\n>> a b", "Invalid parameter >> a b."},
      {"nothing was updated\r\n", "nothing was updated."},
      {"", "."},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(ServiceMessageLine(text), line) << text;
}

// A link planted as the folder's lock file: the updater cannot keep a second one out, so it
// replaces nothing and starts the program as it is, saying why in one line.
TEST_F(TolvupdProgramTest, ALinkAsTheLockFileLeavesTheProgramAsItIsAndStartsIt) {
  test::WriteUpdatePackage(folder_ + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}}, NewProgram());
  const std::string outside = dir_.File("outside");
  std::ofstream(outside) << "outside";
  fs::create_symlink(outside, dir_.File("tolvupd.lock"));
  EXPECT_EQ(Run(Arguments()), 1);
  EXPECT_EQ(Holds(program_), "old program");
  EXPECT_EQ(Started(1), "1.2.3.4\n");
  EXPECT_TRUE(fs::exists(folder_ + "/lkpcon_1_2_4_0.upd"));
  EXPECT_EQ(test::ReadFileBytes(outside), "outside");
  const std::string errors = test::ReadFileBytes(errors_);
  EXPECT_TRUE(errors.starts_with("tolvupd: The update lock cannot be held (")) << errors;
  EXPECT_TRUE(errors.ends_with("); nothing was updated.\n")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(TolvupdProgramTest, ACallerThatStaysIsAFailureWithOneLineSayingWhy) {
  test::WriteUpdatePackage(folder_ + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}}, NewProgram());
  TNamedMutex caller("LKPTESTUPDMTX");
  ASSERT_TRUE(caller.TryAcquire());
  EXPECT_EQ(Run(Arguments()), 1);
  EXPECT_EQ(test::ReadFileBytes(errors_),
            "tolvupd: The program did not end within 20 s; nothing was updated.\n");
  EXPECT_EQ(Holds(program_), "old program");
  EXPECT_EQ(test::ReadFileBytes(started_), "");
}

// Each package is written by the test's own writer or by hand; whatever it holds, the program
// stays whole, a refused package goes and the program as it was starts again.
TEST_F(TolvupdProgramTest, HostilePackagesNeverBreakTheProgram) {
  std::string other_machine = NewProgram();
  other_machine[18] ^= 0x01;
  std::string truncated = test::UpdatePackageBytes({{1, 2, 4, 0}}, NewProgram());
  truncated.resize(truncated.size() * 2 / 3);
  const std::string header = test::UpdatePackageBytes({{1, 2, 4, 0}}, "").substr(0, 377);
  const std::string outside = dir_.File("outside");
  const struct {
    const char* what;
    std::string package;
    bool tmp_link;
    int exit_code;
    const char* program;
    const char* started;
  } cases[] = {
      {"symlinked .tmp", test::UpdatePackageBytes({{1, 2, 4, 0}}, NewProgram()), true, 0,
       "new program", "1.2.4.0\n"},
      {"text body", test::UpdatePackageBytes({{1, 2, 4, 0}}, "echo this is no program at all"),
       false, 1, "old program", "1.2.3.4\n"},
      {"other machine", test::UpdatePackageBytes({{1, 2, 4, 0}}, other_machine), false, 1,
       "old program", "1.2.3.4\n"},
      {"wrong version record", test::UpdatePackageBytes({{1, 2, 4, 0}}, OldProgram()), false, 1,
       "old program", "1.2.3.4\n"},
      {"truncated", truncated, false, 1, "old program", "1.2.3.4\n"},
      {"format version 2", test::UpdatePackageBytes({{1, 2, 4, 0}, 8, 2}, NewProgram()), false, 1,
       "old program", "1.2.3.4\n"},
      {"a copy item before its block",
       header + test::HandPackedStream(3, {0x40, '\x80', 0, 0, 0x50}), false, 1, "old program",
       "1.2.3.4\n"},
      {"a coded length of 65535",
       header + test::HandPackedStream(3, {0x40, 0, 0, 'a', 'b', 'c'}, 65535), false, 1,
       "old program", "1.2.3.4\n"},
      {"a script whose start fails",
       test::UpdatePackageBytes({{1, 2, 4, 0}}, "#!/nonexistent/interpreter\n"), false, 1,
       "old program", "1.2.3.4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProgram();
    std::ofstream(outside) << "outside";
    if (c.tmp_link) fs::create_symlink(outside, program_ + ".tmp");
    std::ofstream(folder_ + "/lkpcon_1_2_4_0.upd", std::ios::binary) << c.package;
    fs::remove(errors_);

    EXPECT_EQ(Run(Arguments()), c.exit_code) << test::ReadFileBytes(errors_);
    EXPECT_EQ(Holds(program_), c.program);
    EXPECT_FALSE(fs::is_symlink(program_));
    EXPECT_FALSE(fs::exists(program_ + ".tmp"));
    EXPECT_EQ(test::ReadFileBytes(outside), "outside");
    EXPECT_EQ(fs::exists(folder_ + "/lkpcon_1_2_4_0.upd"), c.exit_code == 0);
    if (*c.started != '\0') {
      EXPECT_EQ(Started(1), c.started);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(test::ReadFileBytes(started_), "");
    }
    const std::string errors = test::ReadFileBytes(errors_);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.exit_code == 0 ? 0 : 1) << errors;
  }
}

// A package whose program unpacks and carries the right version, yet dies as it starts: the old
// program goes back and starts, the package goes, and one line says why. A refused second
// instance (exit code 1) is a start like any other.
TEST_F(TolvupdProgramTest, ANewProgramThatDiesAsItStartsIsReplacedByTheOldOne) {
  const struct {
    const char* fault;
    int exit_code;
    const char* program;
    const char* started;
    const char* error;
  } cases[] = {
      {"1.2.4.0 signal 11", 1, "old program", "1.2.4.0\n1.2.3.4\n",
       " crashed at its start (SIGSEGV); the previous version was put back.\n"},
      {"1.2.4.0 signal 7", 1, "old program", "1.2.4.0\n1.2.3.4\n",
       " crashed at its start (SIGBUS); the previous version was put back.\n"},
      {"1.2.4.0 exit 127", 1, "old program", "1.2.4.0\n1.2.3.4\n",
       " could not be run (exit code 127); the previous version was put back.\n"},
      {"1.2.4.0 exit 1", 0, "new program", "1.2.4.0\n", ""},
      {"1.2.4.0 signal 15", 0, "new program", "1.2.4.0\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ResetProgram();
    fs::remove(errors_);
    test::WriteUpdatePackage(folder_ + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}}, NewProgram());
    setenv("LKP_FAULTY_START", c.fault, 1);
    EXPECT_EQ(Run(Arguments()), c.exit_code) << test::ReadFileBytes(errors_);
    unsetenv("LKP_FAULTY_START");
    EXPECT_EQ(Holds(program_), c.program);
    EXPECT_EQ(Started(std::count(c.started, c.started + std::strlen(c.started), '\n')), c.started);
    EXPECT_EQ(fs::exists(folder_ + "/lkpcon_1_2_4_0.upd"), c.exit_code == 0);
    const std::string errors = test::ReadFileBytes(errors_);
    if (*c.error == '\0') {
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_EQ(errors, "tolvupd: The new program " + program_ + c.error);
    }
  }
}

// Two updaters started together: one installs, the other waits for the folder and then finds
// nothing newer; both end well and the program is never lost.
TEST_F(TolvupdProgramTest, TwoUpdatersAtOnceTakeTurns) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ResetProgram();
    test::WriteUpdatePackage(folder_ + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}}, NewProgram());
    const TProcessInformation first = Start(Arguments());
    const TProcessInformation second = Start(Arguments());
    ASSERT_TRUE(first.Handle().Wait(60000));
    ASSERT_TRUE(second.Handle().Wait(60000));
    EXPECT_EQ(first.ExitCode(), 0) << test::ReadFileBytes(errors_);
    EXPECT_EQ(second.ExitCode(), 0) << test::ReadFileBytes(errors_);
    EXPECT_EQ(Holds(program_), "new program");
    EXPECT_EQ(Holds(program_ + ".old"), "old program");
    EXPECT_EQ(Started(2), "1.2.4.0\n1.2.4.0\n");
  }
}

// Killed at any moment, the updater leaves the old or the new program whole, and the next run
// finishes the update. Every third round kills an updater that stops between linking the program
// as ".old" and renaming the new file over it, the moment both copies exist.
TEST_F(TolvupdProgramTest, KilledAtRandomMomentsTheProgramStaysWhole) {
  test::WriteUpdatePackage(folder_ + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}}, NewProgram());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(Arguments()), 0);
  const auto whole_run = std::chrono::steady_clock::now() - start;
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 21; ++round) {
    SCOPED_TRACE(round);
    ResetProgram();
    test::WriteUpdatePackage(folder_ + "/lkpcon_1_2_4_0.upd", {{1, 2, 4, 0}}, NewProgram());
    const bool between_link_and_rename = round % 3 == 2;
    const TProcessInformation updater =
        Start(Arguments(), between_link_and_rename ? LKP_PACED_TOLVUPD_PATH : LKP_TOLVUPD_PATH);
    if (between_link_and_rename) {
      for (int i = 0; i < 30000 && !fs::exists(program_ + ".old"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(whole_run) *
                                  std::uniform_real_distribution<double>(0.2, 1.0)(random));
    }
    // The shell has become the updater (exec), so this ends the updater itself.
    kill(updater.ProcessId(), SIGKILL);
    ASSERT_TRUE(updater.Handle().Wait(60000));
    const std::string program = Holds(program_);
    EXPECT_TRUE(program == "old program" || program == "new program") << program;
    if (between_link_and_rename) {
      EXPECT_EQ(program, "old program");
      EXPECT_EQ(Holds(program_ + ".old"), "old program");
      EXPECT_EQ(Holds(program_ + ".tmp"), "new program") << "killed before the rename";
    }

    fs::remove(started_);
    EXPECT_EQ(Run(Arguments()), 0) << test::ReadFileBytes(errors_);
    EXPECT_EQ(Holds(program_), "new program");
    EXPECT_EQ(Holds(program_ + ".old"), "old program");
    EXPECT_FALSE(fs::exists(program_ + ".tmp"));
  }
}

}  // namespace
}  // namespace lkp
