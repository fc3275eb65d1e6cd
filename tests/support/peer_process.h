#pragma once
// A loopback server script from tests/peers/, run with the system's Python for one test, with
// optional arguments after the script's name. The script prints "PORT <n>" when it listens and ends
// when its standard input closes. A peer that takes commands answers each line it reads with one
// line.

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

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
  std::unique_ptr<ChildProcess> child_;
  int port_ = 0;
};

}  // namespace lkp::test
