#pragma once
// A program started for one test, with posix_spawn rather than QProcess: Qt starts children with
// a raw vfork-style clone that ThreadSanitizer cannot see, and the child's calls then corrupt the
// parent thread's sanitizer state, so every later lock on that thread goes unseen and shows up as
// a race. Its standard output and error output are read through pipes (or the error output is
// joined to the standard output, or left to ours); its standard input is a pipe the test may write
// to and close. It starts with every signal at its default and none blocked.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lkp::test {

class ChildProcess {
 public:
  enum class TErrorOutput {
    kOurs,    // the child writes to our error output
    kJoined,  // it joins the standard output, in the order written
    kApart,   // it is read through a pipe of its own: ErrorOutput()
  };
  struct TOptions {
    std::vector<std::string> environment;  // "NAME=value" entries set on top of ours
    TErrorOutput error_output = TErrorOutput::kOurs;
    std::vector<std::string> removed;  // names of our variables the child does not get
    // The standard output goes into this child's input rather than to us (a shell's pipe); the
    // test then closes that input on its side.
    ChildProcess* output_into = nullptr;
    // It leads a process group of its own, as a terminal's foreground job does, so that
    // SignalGroup reaches it and whatever it starts into that group (and not this test).
    bool own_process_group = false;
  };

  // `program` is a path, or a name looked up in PATH.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const TOptions& options);
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
      : ChildProcess(program, arguments, TOptions{}) {}
  // Stops the child as Stop() does.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();

  // Reads output until `done` says so of all read so far, or `timeout_ms` has passed, or the
  // output has ended; what `done` said last.
  bool WaitForOutput(const std::function<bool(const std::string& output)>& done, int timeout_ms);
  bool WaitForOutput(const std::string& text, int timeout_ms);
  // The next whole line of output, without its end; nothing when none came in time or the output
  // has ended.
  std::optional<std::string> ReadLine(int timeout_ms);
  // Everything read so far.
  const std::string& Output() const { return output_; }
  // The error output read so far, when it is apart; all the child wrote once Wait() has seen
  // its end.
  const std::string& ErrorOutput() const { return error_output_; }

  void WriteInput(const std::string& bytes);
  void CloseInput();
  void Signal(int signal_number);
  // The signal to its whole process group, as a terminal's Ctrl+C sends it (own_process_group).
  void SignalGroup(int signal_number);
  // Waits for the end, reading what the child still writes meanwhile: the exit code, 128 + the
  // signal's number when a signal ended it, or nothing when it still runs after `timeout_ms`.
  std::optional<int> Wait(int timeout_ms);
  // SIGTERM, as a user's session would send it, then SIGKILL when it has not ended in
  // `grace_ms`; SIGKILL would leave behind what the program removes at its end.
  void Stop(int grace_ms = 10000);

 private:
  // Reads once from each pipe that has something (waiting up to `timeout_ms` for one to have);
  // how many had.
  int ReadReady(int timeout_ms);
  // ReadReady(), then whether the standard output goes on.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  int to_child_ = -1;
  int from_child_ = -1;         // -1 once the output has ended
  int errors_from_child_ = -1;  // -1 once the error output has ended, or when it is not apart
  std::string output_;
  std::string error_output_;
  size_t line_start_ = 0;  // where ReadLine's next line begins in output_
};

}  // namespace lkp::test
