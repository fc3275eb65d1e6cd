#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace lkp::test {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Ours, with `overrides` replacing or adding entries. A sanitized child that reports a finding
// still ends with its own exit code: the finding is in its output, and the test judges the code.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> result;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry; ++entry) {
    std::string variable = *entry;
    bool replaced = false;
    for (const auto& override_entry : overrides)
      replaced = replaced || name_of(override_entry) == name_of(variable);
    if (replaced) continue;
    if (name_of(variable) == "TSAN_OPTIONS") variable += ":exitcode=0";
    result.push_back(variable);
  }
  result.insert(result.end(), overrides.begin(), overrides.end());
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const TOptions& options) {
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for " + program);
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    throw std::runtime_error("no pipe for " + program);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  if (options.with_error_output)
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = ChildEnvironment(options.environment);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(),
                                envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  to_child_ = input[1];
  from_child_ = output[0];
  if (error != 0) {
    pid_ = -1;
    close(to_child_);
    close(from_child_);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  Stop();
  CloseInput();
  close(from_child_);
}

bool ChildProcess::Running() {
  return pid_ > 0 && !Wait(0);
}

bool ChildProcess::ReadSome(int timeout_ms) {
  pollfd readable{from_child_, POLLIN, 0};
  const int ready = poll(&readable, 1, timeout_ms);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(from_child_, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  output_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool ChildProcess::WaitForOutput(const std::function<bool(const std::string&)>& done,
                                 int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done(output_)) {
    if (Clock::now() >= deadline || !ReadSome(MsLeft(deadline))) return done(output_);
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeout_ms) {
  return WaitForOutput(
      [&](const std::string& output) { return output.find(text) != std::string::npos; },
      timeout_ms);
}

std::optional<std::string> ChildProcess::ReadLine(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const size_t end = output_.find('\n', line_start_);
    if (end != std::string::npos) {
      std::string line = output_.substr(line_start_, end - line_start_);
      line_start_ = end + 1;
      return line;
    }
    if (Clock::now() >= deadline || !ReadSome(MsLeft(deadline))) return std::nullopt;
  }
}

void ChildProcess::WriteInput(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = write(to_child_, bytes.data() + sent, bytes.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("the child does not read its input");
    sent += static_cast<size_t>(wrote);
  }
}

void ChildProcess::CloseInput() {
  if (to_child_ < 0) return;
  close(to_child_);
  to_child_ = -1;
}

void ChildProcess::Signal(int signal_number) {
  if (Running()) kill(pid_, signal_number);
}

std::optional<int> ChildProcess::Wait(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exit_code_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_code_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    } else if (done < 0 && errno != EINTR) {
      exit_code_ = -1;  // reaped elsewhere
    } else if (Clock::now() >= deadline) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return exit_code_;
}

void ChildProcess::Stop(int grace_ms) {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  if (Wait(grace_ms)) return;
  kill(pid_, SIGKILL);
  Wait(grace_ms);
}

}  // namespace lkp::test
