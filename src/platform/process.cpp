/*
 * Starts programs with posix_spawnp and tracks each one through a shared state. A detached thread
 * blocks in waitpid for the child, records its exit code and ending signal, and sets the state's
 * event, which callers wait on through the returned TProcessInformation. The spawn closes
 * descriptors above stderr, can point the standard streams at /dev/null, starts a new session, and
 * resets the signal mask and two dispositions. The other functions name fault signals, search
 * PATH, resolve the program's own path, test folder permissions and exit at once.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/exceptions.h"

namespace lkp {
namespace {

// RAII owners of the spawn attributes, so that every exit path releases them.
class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

int ExitCodeOf(int status) {
  // The shell convention: a child killed by SIGKILL (9) gives 137; otherwise its normal exit
  // status.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

std::optional<int> TProcessInformation::ExitCode() const {
  // A negative value is read as no code yet.
  const int code = state_->exit_code.load();
  if (code < 0) return std::nullopt;
  return code;
}

TProcessInformation RunProcess(const std::string& program,
                               const std::vector<std::string>& arguments, bool wait, bool /*show*/,
                               TChildStreams streams) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  // argv holds pointers into `program` and `arguments`, which outlive the spawn; the const_cast
  // only fits posix_spawn's parameter type.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The argument list must end in a null pointer.
  argv.push_back(nullptr);

  SpawnFileActions actions;
  // Descriptors opened without close-on-exec by any library must not leak into the child either.
  if (int error = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1)) {
    RaiseOSError(error, program);
  }
  if (streams == TChildStreams::csNull) {
    // The child opens these in order, replacing descriptors 0, 1 and 2.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  SpawnAttributes attributes;
  // The child neither shares our terminal session nor inherits our signal mask or our ignored
  // SIGPIPE and SIGXFSZ.
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGXFSZ);
  // These take effect only because the matching flags are set below.
  posix_spawnattr_setsigmask(attributes.get(), &empty_mask);
  posix_spawnattr_setsigdefault(attributes.get(), &default_signals);
  posix_spawnattr_setflags(attributes.get(),
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // posix_spawnp returns an error number instead of setting errno; a program without a slash is
  // searched on PATH, and the child gets our environment.
  if (int error = posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                               environ)) {
    RaiseOSError(error, program);
  }

  TProcessInformation information;
  information.state_->process_id = pid;
  // The thread holds its own reference to the state, so the state outlives a TProcessInformation
  // dropped before the child ends.
  std::thread([state = information.state_] {
    int status = 0;
    pid_t reaped;
    do {
      // Retried on EINTR so that a signal does not end the wait early.
      reaped = waitpid(state->process_id, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // Without a status (someone else reaped the child) the exit code stays unknown, but waiters
    // are still released.
    if (reaped == state->process_id) {
      if (WIFSIGNALED(status)) state->end_signal = WTERMSIG(status);
      state->exit_code = ExitCodeOf(status);
    }
    // Set even without a status, so waiters are released in every case.
    state->ended.Set();
  }).detach();

  // With `wait`, the call returns only once the reaper thread has set the event.
  if (wait) information.Handle().Wait(kInfinite);
  return information;
}

std::string FaultSignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGFPE:
      return "SIGFPE";
    default:
      // Any other signal, such as SIGTERM, gives an empty string.
      return {};
  }
}

std::string FindProgramOnPath(const std::string& name) {
  const auto is_program = [](const std::string& file) {
    struct stat status;
    return stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(file.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  // A name with a slash is checked as given, relative to the working folder, without a PATH
  // search.
  if (name.find('/') != std::string::npos) return is_program(name) ? name : "";
  const char* path = std::getenv("PATH");
  // This fallback applies only when PATH is unset; an empty PATH runs no iteration and finds
  // nothing.
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start < folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry would mean the working folder, which is no place to find a browser in.
    if (end > start) {
      const std::string candidate = folders.substr(start, end - start) + "/" + name;
      if (is_program(candidate)) return candidate;
    }
    // Past the last entry, start exceeds the size and the loop ends; "a::b" yields "a", an empty
    // entry that is skipped, then "b".
    start = end + 1;
  }
  return {};
}

std::string OwnProgramPath() {
  char path[PATH_MAX];
  // realpath resolves the /proc link to the executable's real path.
  if (realpath("/proc/self/exe", path) == nullptr) RaiseOSError(errno, "/proc/self/exe");
  return path;
}

bool CanWriteFolder(const std::string& folder) {
  struct stat status;
  // Creating files in a folder needs both write and search permission.
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         access(folder.c_str(), W_OK | X_OK) == 0;
}

void EndProcessAtOnce(int exit_code) {
  // _exit skips stdio flushing, atexit handlers and static destructors, so the buffers are flushed
  // first.
  std::fflush(nullptr);
  _exit(exit_code);
}

}  // namespace lkp
