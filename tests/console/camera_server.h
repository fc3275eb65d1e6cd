#pragma once
// Our camera server on the "Test pattern", started and stopped as a user would (in the test's
// XDG sandbox, which it inherits).

#include <signal.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/loopback.h"

namespace lkp::test {

inline constexpr int kServerStartMs = 60000;

class CameraServer {
 public:
  // Ends the server with SIGTERM, so that it removes what it made.
  ~CameraServer() { Stop(); }

  // A free port is only free until somebody binds it: when the server finds it taken, it is
  // started again on another one. Restart() starts it again on the port it had.
  void Start() { StartOn(0); }
  void Restart() { StartOn(port_); }
  int Port() const { return port_; }
  void Stop(int signal_number = SIGTERM) {
    if (!process_) return;
    if (signal_number == SIGTERM) {
      process_->Stop();
    } else {
      process_->Signal(signal_number);
      process_->Wait(kServerStartMs);
    }
  }

 private:
  void StartOn(int port) {
    const int attempts = port == 0 ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      process_.reset();  // a server whose port was taken still runs; the next would hand over
      port_ = port == 0 ? LoopbackListener().Port() : port;
      process_ = std::make_unique<ChildProcess>(
          LKP_LKPSRV_PATH,
          std::vector<std::string>{"--headless", "--language", "en", "--monitor", "Test pattern",
                                   "--port", std::to_string(port_)},
          ChildProcess::TOptions{{"QT_QPA_PLATFORM=offscreen"},
                                 ChildProcess::TErrorOutput::kJoined});
      const std::string ready = "Monitoring \"Test pattern\" on port " + std::to_string(port_);
      const std::string port_taken = "Socket Error # 10048";
      process_->WaitForOutput(
          [&](const std::string& output) {
            return output.find(ready) != std::string::npos ||
                   output.find(port_taken) != std::string::npos;
          },
          kServerStartMs);
      if (process_->Output().find(ready) != std::string::npos) return;
      if (process_->Output().find(port_taken) == std::string::npos) break;
    }
    FAIL() << "the camera server did not start: " << process_->Output();
  }

  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace lkp::test
