#pragma once
// Starting other programs. A child runs from an argument vector (never through a shell) in a
// session of its own and inherits no descriptor but standard input, output and error. Every child
// is reaped by a thread of its own that then sets the child's TEvent, so a child is waited for
// like any other handle of the system (TEvent::Wait, WaitWithMessages) and never lingers as a
// zombie, whether or not anybody waits for it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/waitable_event.h"

namespace lkp {

// What the child's standard input, output and error are: ours, or /dev/null for a program that
// must outlive us without writing into our terminal.
enum class TChildStreams { csInherited, csNull };

class TProcessInformation {
 public:
  int ProcessId() const { return state_->process_id; }
  // Set once the child has ended and has been reaped.
  TEvent& Handle() const { return state_->ended; }
  // Empty while the child runs. Its exit code, or 128 + the signal number that ended it.
  std::optional<int> ExitCode() const;
  // The signal that ended the child; 0 while it runs or after it exited (with 128 + n too).
  int EndSignal() const { return state_->end_signal.load(); }

 private:
  friend TProcessInformation RunProcess(const std::string&, const std::vector<std::string>&, bool,
                                        bool, TChildStreams);
  struct State {
    int process_id = 0;
    TEvent ended;
    std::atomic<int> exit_code{-1};
    std::atomic<int> end_signal{0};  // set before exit_code
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Starts `program` (searched on PATH when it holds no "/") with `arguments` as argv[1...], each
// reaching the child unchanged. With `wait`, returns once the child has ended. `show` asks for a
// shown or hidden window, which only the child's own toolkit could honour; it is ignored. A
// program that cannot be started raises EOSError with the system's error.
TProcessInformation RunProcess(const std::string& program,
                               const std::vector<std::string>& arguments, bool wait, bool show,
                               TChildStreams streams = TChildStreams::csInherited);

// The name of a signal by which the system ends a program for a fault of its own ("SIGSEGV", and
// SIGBUS, SIGILL, SIGABRT, SIGFPE); empty for any other, such as a request to end from outside.
std::string FaultSignalName(int signal);

// The full path of `name` in the folders of PATH, or empty when none holds an executable file of
// that name.
std::string FindProgramOnPath(const std::string& name);

// The real path of the running program's file (symbolic links resolved). Raises EOSError.
std::string OwnProgramPath();

// Whether this process may create and rename files in `folder` (false when it does not exist).
bool CanWriteFolder(const std::string& folder);

// Ends the process at once with `exit_code`: buffered standard streams are written out, but no
// window closes, nothing is saved and no destructor or exit handler runs.
[[noreturn]] void EndProcessAtOnce(int exit_code);

}  // namespace lkp
