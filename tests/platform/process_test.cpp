/*
 * Tests RunProcess and the program-path helpers by starting the process_child helper (its path
 * comes from LKP_PROCESS_CHILD) in its various modes. The child reports through its exit code or a
 * file, and the tests check exit codes and end signals, reaping, arguments passed unchanged,
 * descriptor inheritance, start errors and detached standard streams. IsReaped confirms that
 * RunProcess has already collected each child it waited for.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/exceptions.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

const std::string kChild = LKP_PROCESS_CHILD;

// A reaped child is no longer ours to wait for.
bool IsReaped(int pid) {
  // waitpid fails with ECHILD when the pid is no longer a child of this process to wait for, which
  // is the case once it has been reaped.
  return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(RunProcess, WaitsAndReportsTheExitCode) {
  // "exit 143" and "signal" both give an exit code of 128 + SIGTERM; only EndSignal tells a normal
  // exit with that number from a real death by the signal.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    int end_signal;
  } cases[] = {
      {{"exit", "0"}, 0, 0},
      {{"exit", "3"}, 3, 0},
      {{"exit", "255"}, 255, 0},
      {{"exit", "143"}, 128 + SIGTERM, 0},
      {{"signal"}, 128 + SIGTERM, SIGTERM},
      {{"own-session"}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    // The third argument true makes RunProcess wait for the child, so the handle is already set
    // when it returns.
    const TProcessInformation process = RunProcess(kChild, c.arguments, true, false);
    EXPECT_TRUE(process.Handle().TryWait());
    EXPECT_EQ(process.ExitCode(), c.exit_code);
    EXPECT_EQ(process.EndSignal(), c.end_signal);
    EXPECT_TRUE(IsReaped(process.ProcessId()));
  }
}

TEST(RunProcess, WithoutWaitTheHandleIsSetWhenTheChildEnds) {
  test::TempDir dir;
  const std::string go = dir.File("go");
  // Without waiting, RunProcess returns while the child polls for the `go` file, and ExitCode
  // stays empty until the child ends.
  const TProcessInformation process = RunProcess(kChild, {"wait-for", go, "7"}, false, true);
  EXPECT_FALSE(process.Handle().TryWait());
  EXPECT_EQ(process.ExitCode(), std::nullopt);
  // Creating the file releases the child, which then exits with code 7.
  std::ofstream(go).put('x');
  ASSERT_TRUE(process.Handle().Wait(60000));
  EXPECT_EQ(process.ExitCode(), 7);
  EXPECT_TRUE(IsReaped(process.ProcessId()));
}

TEST(RunProcess, ArgumentsReachTheChildUnchanged) {
  test::TempDir dir;
  const std::string out = dir.File("args");
  // Quotes, shell syntax, an empty string, a backslash, a tab, a glob and non-ASCII text must each
  // arrive as one argument; the child writes each one followed by a NUL, so an empty argument
  // shows up as a lone NUL.
  const std::vector<std::string> arguments = {"two words",   "\"quoted\"",
                                              "it's",        "$(touch " + dir.File("shell") + ")",
                                              "a;b|c&d",     "",
                                              "back\\slash", "tab\there",
                                              "*",           "žluťoučký kůň"};
  std::vector<std::string> command = {"args", out};
  command.insert(command.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(RunProcess(kChild, command, true, true).ExitCode(), 0);

  std::string expected;
  for (const auto& argument : arguments) expected += argument + '\0';
  EXPECT_EQ(test::ReadFileBytes(out), expected);
  // The "$(touch ...)" argument would create the file only if it had been run through a shell.
  EXPECT_NE(access(dir.File("shell").c_str(), F_OK), 0) << "an argument went through a shell";
}

TEST(RunProcess, DescriptorsAreNotInherited) {
  // Opened the careless way, without close-on-exec.
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(RunProcess(kChild, {"fd-open", std::to_string(fd)}, true, true).ExitCode(), 0);
  EXPECT_EQ(RunProcess(kChild, {"fd-open", "2"}, true, true).ExitCode(), 1)
      << "standard error must stay";
  close(fd);
}

TEST(RunProcess, AProgramThatCannotStartRaisesTheSystemError) {
  test::TempDir dir;
  const std::string not_executable = dir.File("plain.txt");
  std::ofstream(not_executable) << "text";
  const struct {
    std::string program;
    int error;
  } cases[] = {
      {dir.File("missing"), ENOENT},
      {"lkp-no-such-program-anywhere", ENOENT},
      {not_executable, EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    try {
      // A missing path and a name found nowhere on PATH both give ENOENT, and a file without
      // execute permission gives EACCES; the error message must also name the program.
      RunProcess(c.program, {}, true, true);
      ADD_FAILURE() << "no exception";
    } catch (const EOSError& error) {
      EXPECT_EQ(error.ErrorCode(), c.error);
      EXPECT_NE(error.Message().find(c.program), std::string::npos);
    }
  }
}

TEST(FindProgramOnPath, SearchesThePathForExecutableFiles) {
  // An absolute path to an executable comes back unchanged, while a directory such as "/" and an
  // empty name give an empty result.
  EXPECT_EQ(FindProgramOnPath("sh").empty(), false);
  EXPECT_EQ(FindProgramOnPath(kChild), kChild);
  EXPECT_EQ(FindProgramOnPath("lkp-no-such-program-anywhere"), "");
  EXPECT_EQ(FindProgramOnPath("/"), "");
  EXPECT_EQ(FindProgramOnPath(""), "");
}

TEST(RunProcess, ADetachedChildMayHaveItsStandardStreamsOnDevNull) {
  test::TempDir dir;
  // The expansions run before the redirection, while the shell's own streams are in place.
  const std::string script =
      "echo \"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\" > " +
      dir.File("streams");
  // With csNull, descriptors 0, 1 and 2 point to /dev/null; the script reads them through /proc/$$
  // for the shell's own pid.
  RunProcess("/bin/sh", {"-c", script}, true, false, TChildStreams::csNull);
  EXPECT_EQ(test::ReadFileBytes(dir.File("streams")), "/dev/null /dev/null /dev/null\n");
}

TEST(OwnProgramPath, IsTheRealPathOfTheRunningProgram) {
  // Compared with the canonical path of /proc/self/exe, so symlinks are resolved.
  EXPECT_EQ(OwnProgramPath(), std::filesystem::canonical("/proc/self/exe").string());
}

TEST(CanWriteFolder, ExistingWritableFoldersOnly) {
  test::TempDir dir;
  // Only an existing folder that can be written counts; a missing path or a plain file does not.
  EXPECT_TRUE(CanWriteFolder(dir.Path()));
  EXPECT_FALSE(CanWriteFolder(dir.File("missing")));
  std::ofstream(dir.File("file")) << "x";
  EXPECT_FALSE(CanWriteFolder(dir.File("file")));
}

}  // namespace
}  // namespace lkp
