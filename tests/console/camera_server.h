#pragma once
// Our camera server on the "Test pattern", started and stopped as a user would (in the test's
// XDG sandbox, which it inherits).

#include <signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/shared_mapping.h"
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
  // A server asked to end with SIGTERM ends with status 0 and removes its instance block:
  // anything else (a sanitizer report aborts it) fails the test. A kill by another signal is the
  // test's own doing.
  void Stop(int signal_number = SIGTERM) {
    if (!process_) return;
    if (signal_number == SIGTERM) {
      process_->Stop();
      const std::optional<int> exit_code = process_->Wait(0);
      EXPECT_EQ(exit_code, 0) << "the camera server's end:\n" << process_->Output();
      EXPECT_FALSE(std::filesystem::exists(instance_block_))
          << "the server left " << instance_block_;
    } else {
      process_->Signal(signal_number);
      process_->Wait(kServerStartMs);
    }
    process_.reset();
  }

 private:
  void StartOn(int port) {
    const int attempts = port == 0 ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      Stop();  // a server whose port was taken still runs; the next would hand over
      port_ = port == 0 ? LoopbackListener().Port() : port;
      // Named after the runtime folder the server inherits.
      instance_block_ = TSharedMapping::FilePathOf("LKPSRVINSTSBUFF");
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
  std::string instance_block_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace lkp::test
