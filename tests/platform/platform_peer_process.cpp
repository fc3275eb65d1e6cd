#include "platform_peer_process.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace lkp::test {
namespace {

constexpr int kPeerTimeoutMs = 60000;

// Runs the event loop until `done` holds or the generous time limit passes.
template <typename Signal>
void ServeEventsUntil(QProcess& process, Signal signal, const std::function<bool()>& done) {
  QEventLoop loop;
  QObject::connect(&process, signal, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(kPeerTimeoutMs, &loop, &QEventLoop::quit);
  while (!done()) {
    if (process.state() == QProcess::NotRunning) return;
    loop.exec();
  }
}

}  // namespace

PlatformPeerProcess::PlatformPeerProcess(const QStringList& arguments) {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(LKP_PLATFORM_PEER, arguments);
  EXPECT_TRUE(process_.waitForStarted(kPeerTimeoutMs));
}

PlatformPeerProcess::~PlatformPeerProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(kPeerTimeoutMs);
  }
}

int PlatformPeerProcess::Finish() {
  if (process_.state() != QProcess::NotRunning) {
    QEventLoop loop;
    QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPeerTimeoutMs, &loop, &QEventLoop::quit);
    if (process_.state() != QProcess::NotRunning) loop.exec();
  }
  if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit)
    return -1;
  return process_.exitCode();
}

QString PlatformPeerProcess::ReadLine() {
  ServeEventsUntil(process_, &QProcess::readyReadStandardOutput,
                   [this] { return process_.canReadLine(); });
  return QString::fromUtf8(process_.readLine()).trimmed();
}

void PlatformPeerProcess::Kill() {
  process_.kill();  // SIGKILL: the peer gets no chance to clean up
  process_.waitForFinished(kPeerTimeoutMs);
}

}  // namespace lkp::test
