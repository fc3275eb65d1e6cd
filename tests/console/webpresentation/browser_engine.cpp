/*
 * Runs the headless browser engine as a child process for the web page tests. RunEngine starts it
 * with a fresh profile, standard input from /dev/null and standard output and errors into files,
 * in a process group of its own. It polls for the exit for up to a minute, then kills the whole
 * group and throws std::runtime_error with the end of the error output when the engine failed or
 * did not end. DumpDom and Screenshot only build the engine's arguments and read back what it
 * wrote.
 */
#include "console/webpresentation/browser_engine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace lkp::test {

namespace {

// The longest a run may take before its process group is killed.
constexpr auto kEngineTimeout = std::chrono::seconds(60);

// Runs the engine with `arguments` in a process group of its own, its output into
// `output_path`; the whole group is ended afterwards, so no helper process outlives the run.
void RunEngine(std::vector<std::string> arguments, const std::string& output_path) {
  TempDir profile;
  const std::string errors_path = profile.File("errors.txt");
  // The fixed options go first and the caller's arguments, ending with the URL, after them; a
  // fresh profile directory keeps each run apart from the others.
  arguments.insert(arguments.begin(),
                   {kBrowserEngine, "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--user-data-dir=" + profile.File("profile")});
  // argv points into the strings of `arguments`, which must stay unchanged until the spawn;
  // posix_spawn needs the closing null.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of 0 makes the child lead a new group numbered by its own pid, which is what
  // kill(-pid) later reaches.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, kBrowserEngine, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (error != 0) throw std::runtime_error("cannot start " + std::string(kBrowserEngine));

  const auto deadline = std::chrono::steady_clock::now() + kEngineTimeout;
  int status = 0;
  bool ended = false;
  // Polls every 20 ms; EINTR is retried, while another waitpid error stops waiting with the run
  // counted as not ended.
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended = true;
    } else if (done < 0 && errno != EINTR) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The group is killed even after a normal exit, so processes the engine started do not stay
  // behind.
  kill(-pid, SIGKILL);
  // Reaps the engine when it did not end in time.
  if (!ended) waitpid(pid, &status, 0);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string messages = ReadFileBytes(errors_path);
    // Keeps the last 2000 bytes of the engine's messages: of 5000, those from offset 3000 on.
    if (messages.size() > 2000) messages = messages.substr(messages.size() - 2000);
    throw std::runtime_error(std::string(ended ? "the browser engine failed"
                                               : "the browser engine did not end in time") +
                             ":\n" + messages);
  }
}

}  // namespace

bool BrowserEngineInstalled() {
  return access(kBrowserEngine, X_OK) == 0;
}

std::string DumpDom(const std::string& url, int virtual_time_ms) {
  TempDir dir;
  const std::string output = dir.File("dom.html");
  RunEngine({"--virtual-time-budget=" + std::to_string(virtual_time_ms), "--dump-dom", url},
            output);
  // The DOM is what the engine wrote to standard output.
  return ReadFileBytes(output);
}

void Screenshot(const std::string& url, const std::string& png_path, int width, int height) {
  TempDir dir;
  // Standard output is not needed here, so it goes to a file in a temporary folder.
  RunEngine({"--virtual-time-budget=3000", "--hide-scrollbars", "--screenshot=" + png_path,
             "--window-size=" + std::to_string(width) + "," + std::to_string(height), url},
            dir.File("output.txt"));
}

}  // namespace lkp::test
