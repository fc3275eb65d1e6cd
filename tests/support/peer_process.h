#pragma once
// A loopback server script from tests/peers/, run with the system's Python for one test, with
// optional arguments after the script's name. The script prints "PORT <n>" when it listens and ends
// when its standard input closes. A peer that takes commands answers each line it reads with one
// line.
//
// Started with posix_spawn rather than QProcess: Qt starts children with a raw vfork-style
// clone that ThreadSanitizer cannot see, and the child's calls then corrupt the parent thread's
// sanitizer state, so every later lock on that thread goes unseen and shows up as a race.

#include <sys/types.h>

#include <string>
#include <vector>

namespace lkp::test {

class PeerProcess {
 public:
  explicit PeerProcess(const std::string& script_name,
                       const std::vector<std::string>& arguments = {});
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  int Port() const { return port_; }
  // Sends `line` and returns the peer's one-line answer; raises when none comes in time.
  std::string Ask(const std::string& line);

 private:
  // Closes the peer's input and waits for it to end, killing it when it does not.
  void End();

  std::string script_name_;
  pid_t pid_ = -1;
  int to_peer_ = -1;    // the peer's standard input; closing it ends the peer
  int from_peer_ = -1;  // the peer's standard output
  int port_ = 0;
};

}  // namespace lkp::test
