/*
 * Starts a child with posix_spawnp: its standard input is a pipe, its standard output is a pipe or
 * another child's input, and its error output is ours, joined to the standard output, or on a pipe
 * of its own. Output arrives only while a method polls for it. ReadReady appends what each open
 * pipe holds to output_ or error_output_, and WaitForOutput, ReadLine and Wait all go through it.
 * Wait reaps with a non-blocking waitpid and keeps the exit code once it has seen it; Running,
 * Signal, SignalGroup and Stop all depend on that. The destructor stops the child before it closes
 * the descriptors.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace lkp::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll waits without end on a negative timeout; a passed deadline gives 0, so
// poll only checks what is ready.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Ours without `removed`, with `overrides` replacing or adding entries. A sanitized child that
// reports a finding still ends with its own exit code: the finding is in its output, and the test
// judges the code.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& removed) {
  std::vector<std::string> result;
  // With no '=' the whole entry is the name, so `removed` can hold bare names and `overrides` full
  // entries.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  auto named = [&](const std::vector<std::string>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return name_of(entry) == name; });
  };
  // A variable named in `overrides` is dropped here and appended at the end, so it is replaced
  // rather than doubled. For example, our PATH=/bin with the override PATH=/x leaves one PATH=/x.
  // Only an inherited TSAN_OPTIONS gets the suffix; one given in `overrides` passes as written.
  for (char** entry = environ; *entry; ++entry) {
    std::string variable = *entry;
    const std::string name = name_of(variable);
    if (named(overrides, name) || named(removed, name)) continue;
    if (name == "TSAN_OPTIONS") variable += ":exitcode=0";
    result.push_back(variable);
  }
  result.insert(result.end(), overrides.begin(), overrides.end());
  return result;
}

// Setting -1 makes a second call do nothing, and every other check here reads -1 as closed or
// ended.
void CloseIfOpen(int& descriptor) {
  if (descriptor < 0) return;
  close(descriptor);
  descriptor = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const TOptions& options) {
  // Our ends of the pipes are closed on exec; the child's ends are closed here once it has them.
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  // With `output_into`, output[0] stays -1 and ends up in from_child_. ReadSome then reports the
  // output as ended at once, and Output() stays empty.
  const bool output_piped = options.output_into == nullptr;
  const bool errors_apart = options.error_output == TErrorOutput::kApart;
  auto close_all = [&] {
    for (int* pipe_ends : {input, output, errors})
      for (int side : {0, 1}) CloseIfOpen(pipe_ends[side]);
  };
  // Pipes are made only when needed; on failure, any ends made so far are closed, since no member
  // owns them yet.
  if (pipe2(input, O_CLOEXEC) != 0 || (output_piped && pipe2(output, O_CLOEXEC) != 0) ||
      (errors_apart && pipe2(errors, O_CLOEXEC) != 0)) {
    close_all();
    throw std::runtime_error("no pipe for " + program);
  }
  // The other child's write end of its input pipe, so this child writes straight into it.
  const int child_output = output_piped ? output[1] : options.output_into->to_child_;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, child_output, STDOUT_FILENO);
  if (options.error_output == TErrorOutput::kJoined)
    posix_spawn_file_actions_adddup2(&actions, child_output, STDERR_FILENO);
  if (errors_apart) posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // posix_spawnp takes arrays of non-const char*; the strings behind them live in program,
  // arguments and environment until the call returns.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment =
      ChildEnvironment(options.environment, options.removed);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  // Every signal at its default and none blocked, whatever we were started with: a shell started
  // with SIGINT ignored (as a background job's is) could not trap it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all_signals;
  sigset_t no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  // The attributes act only with their flags set. Process group 0 makes the child's group id its
  // own pid, which SignalGroup's kill(-pid_) relies on.
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  // Reports failure through its return value, not errno; a program without a slash is searched in
  // PATH.
  const int error =
      posix_spawnp(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The swaps move our ends into the members and leave -1 in the arrays. close_all then closes
  // only the child's ends. Our copy of a write end left open would keep the pipe alive, and reads
  // would never see the output end.
  std::swap(to_child_, input[1]);
  std::swap(from_child_, output[0]);
  std::swap(errors_from_child_, errors[0]);
  close_all();
  // No destructor runs when a constructor throws, so the ends now held by members are closed here.
  if (error != 0) {
    pid_ = -1;
    CloseIfOpen(to_child_);
    CloseIfOpen(from_child_);
    CloseIfOpen(errors_from_child_);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  // Stop runs first, so its Wait still drains the pipes while the child ends.
  Stop();
  CloseIfOpen(to_child_);
  CloseIfOpen(from_child_);
  CloseIfOpen(errors_from_child_);
}

bool ChildProcess::Running() {
  // Wait(0) checks once without blocking; once the exit code is set, this stays false.
  return pid_ > 0 && !Wait(0);
}

int ChildProcess::ReadReady(int timeout_ms) {
  struct Pipe {
    int& descriptor;
    std::string& text;
  };
  const Pipe pipes[] = {{from_child_, output_}, {errors_from_child_, error_output_}};
  // poll skips entries with a negative descriptor, so a pipe that has ended or is not used drops
  // out while both slots remain.
  pollfd polled[] = {{from_child_, POLLIN, 0}, {errors_from_child_, POLLIN, 0}};  // -1: ignored
  // A timeout or a failed poll, EINTR included, reads nothing and reports 0.
  if (poll(polled, 2, timeout_ms) <= 0) return 0;
  int ready = 0;
  for (size_t i = 0; i < 2; ++i) {
    if (polled[i].fd < 0 || polled[i].revents == 0) continue;
    ++ready;
    char buffer[4096];
    // One read of at most 4096 bytes per ready pipe; anything further waits for the next call.
    const ssize_t got = read(pipes[i].descriptor, buffer, sizeof buffer);
    if (got > 0) {
      pipes[i].text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      CloseIfOpen(pipes[i].descriptor);
    }
  }
  return ready;
}

bool ChildProcess::ReadSome(int timeout_ms) {
  ReadReady(timeout_ms);
  // Whether the standard output is still open, not whether bytes came: a timeout with the output
  // open gives true.
  return from_child_ >= 0;
}

bool ChildProcess::WaitForOutput(const std::function<bool(const std::string&)>& done,
                                 int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done(output_)) {
    // `done` is asked once more on exit, so output from the last read still counts.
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
    // output_ keeps everything, so Output() still returns all of it; line_start_ moves past each
    // line returned. A last line without '\n' is never returned.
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
    // write may take only part of the bytes, hence the loop. Once CloseInput has run, to_child_ is
    // -1, the write fails, and this throws.
    const ssize_t wrote = write(to_child_, bytes.data() + sent, bytes.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("the child does not read its input");
    sent += static_cast<size_t>(wrote);
  }
}

void ChildProcess::CloseInput() {
  CloseIfOpen(to_child_);
}

void ChildProcess::Signal(int signal_number) {
  // Checked through Running, so a pid already reaped is not signalled.
  if (Running()) kill(pid_, signal_number);
}

void ChildProcess::SignalGroup(int signal_number) {
  // A negative pid sends the signal to the process group whose id is pid_; that group exists only
  // with own_process_group.
  if (Running()) kill(-pid_, signal_number);
}

std::optional<int> ChildProcess::Wait(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Once exit_code_ is set, it is returned at once without another waitpid.
  while (!exit_code_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // For example, SIGTERM (15) gives 143; a normal exit gives its status byte.
      exit_code_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      // All it wrote is in the pipes now; what its own children write later is not waited for.
      while (ReadReady(0) > 0) {
      }
    } else if (done < 0 && errno != EINTR) {
      exit_code_ = -1;  // reaped elsewhere
    } else if (Clock::now() >= deadline) {
      return std::nullopt;
    } else {
      ReadReady(std::min(5, MsLeft(deadline)));  // a child blocked on a full pipe would not end
    }
  }
  return exit_code_;
}

void ChildProcess::Stop(int grace_ms) {
  // Only pid_ gets the signals, not its group. Each Wait keeps reading the pipes, so a child
  // blocked on a full pipe can still reach its end.
  if (!Running()) return;
  kill(pid_, SIGTERM);
  if (Wait(grace_ms)) return;
  kill(pid_, SIGKILL);
  Wait(grace_ms);
}

}  // namespace lkp::test
