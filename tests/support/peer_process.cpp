#include "support/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace lkp::test {

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kAnswerTimeoutMs = 30000;
constexpr auto kEndTimeout = std::chrono::seconds(10);

// The next line the peer writes, without its end; raises when none comes in time.
std::string ReadLine(int fd, int timeout_ms, const std::string& script_name) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw std::runtime_error("peer did not answer: " + script_name);
    char c;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("peer ended before answering: " + script_name);
    if (c == '\n') return line;
    line += c;
  }
}

// Waits for the peer's end within `timeout`; false when it is still running.
bool Reap(pid_t pid, std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

PeerProcess::PeerProcess(const std::string& script_name, const std::vector<std::string>& arguments)
    : script_name_(script_name) {
  const char* source_dir = std::getenv("LKP_SOURCE_DIR");
  const std::string script =
      std::string(source_dir ? source_dir : ".") + "/tests/peers/" + script_name;
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the peer");
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    throw std::runtime_error("no pipe for the peer");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  char python[] = "/usr/bin/python3";
  std::vector<char*> argv = {python, const_cast<char*>(script.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int error = posix_spawn(&pid_, python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  to_peer_ = input[1];
  from_peer_ = output[0];
  if (error != 0) {
    pid_ = -1;
    close(to_peer_);
    close(from_peer_);
    throw std::runtime_error("cannot start the peer: " + script_name);
  }
  try {
    const std::string line = ReadLine(from_peer_, kStartTimeoutMs, script_name);
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("peer said: " + line);
    port_ = std::atoi(line.c_str() + 5);
  } catch (...) {
    End();
    throw;
  }
}

PeerProcess::~PeerProcess() {
  End();
}

std::string PeerProcess::Ask(const std::string& line) {
  const std::string request = line + "\n";
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t wrote = write(to_peer_, request.data() + sent, request.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("peer does not listen: " + script_name_);
    sent += static_cast<size_t>(wrote);
  }
  return ReadLine(from_peer_, kAnswerTimeoutMs, script_name_);
}

void PeerProcess::End() {
  if (pid_ < 0) return;
  close(to_peer_);
  if (!Reap(pid_, kEndTimeout)) {
    kill(pid_, SIGKILL);
    Reap(pid_, kEndTimeout);
  }
  close(from_peer_);
  pid_ = -1;
}

}  // namespace lkp::test
