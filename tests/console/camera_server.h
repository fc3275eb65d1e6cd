#pragma once
// Our camera server on the "Test pattern", started and stopped as a user would (in the test's
// XDG sandbox, which it inherits).

#include <signal.h>

#include <QProcess>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/shared_mapping.h"

namespace lkp::test {

inline constexpr int kServerStartMs = 60000;

class CameraServer {
 public:
  explicit CameraServer(int port) : port_(port) {}
  ~CameraServer() { Stop(SIGKILL); }

  void Start() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(environment);
    process_.start(LKP_LKPSRV_PATH, {"--headless", "--language", "en", "--monitor", "Test pattern",
                                     "--port", QString::number(port_)});
    ASSERT_TRUE(process_.waitForStarted(kServerStartMs));
    const std::string ready = "Monitoring \"Test pattern\" on port " + std::to_string(port_);
    std::string seen;
    const int64_t deadline_ms = MonotonicMs() + kServerStartMs;
    while (seen.find(ready) == std::string::npos && MonotonicMs() < deadline_ms) {
      process_.waitForReadyRead(100);
      seen += process_.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(seen.find(ready), std::string::npos) << seen;
  }
  void Stop(int signal_number) {
    if (process_.state() == QProcess::NotRunning) return;
    kill(static_cast<pid_t>(process_.processId()), signal_number);
    process_.waitForFinished(kServerStartMs);
    // A killed server leaves its instance block behind; the sandbox's user and runtime folder
    // are ours, so taking the name over and letting it go clears it.
    if (signal_number == SIGKILL) TSharedMapping::Create("LKPSRVINSTSBUFF", 1).reset();
  }

 private:
  const int port_;
  QProcess process_;
};

}  // namespace lkp::test
