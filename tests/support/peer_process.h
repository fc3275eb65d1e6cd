#pragma once
// A loopback server script from tests/peers/, run with the system's Python for one test. The
// script prints "PORT <n>" when it listens and ends when its standard input closes.

#include <QProcess>
#include <string>

namespace lkp::test {

class PeerProcess {
 public:
  explicit PeerProcess(const std::string& script_name);
  ~PeerProcess();
  int Port() const { return port_; }

 private:
  QProcess process_;
  int port_ = 0;
};

}  // namespace lkp::test
