/*
 * Runs the test peer as a child process and waits on it in 10 ms slices, calling
 * QCoreApplication::processEvents between slices so this thread's events keep being served while
 * it waits. Each wait gives up after 60 seconds.
 */
#include "platform_peer_process.h"

#include <signal.h>

#include <QCoreApplication>
#include <optional>

#include "platform/clock.h"

namespace lkp::test {
namespace {

constexpr int kPeerTimeoutMs = 60000;
constexpr int kSliceMs = 10;

}  // namespace

PlatformPeerProcess::PlatformPeerProcess(const QStringList& arguments) {
  std::vector<std::string> argv;
  for (const QString& argument : arguments) argv.push_back(argument.toStdString());
  child_ = std::make_unique<ChildProcess>(LKP_PLATFORM_PEER, argv);
}

int PlatformPeerProcess::Finish() {
  const int64_t deadline_ms = MonotonicMs() + kPeerTimeoutMs;
  for (;;) {
    // Wait(0) only polls; an exit code of 128 or more is reported as -1.
    if (const std::optional<int> code = child_->Wait(0)) return *code >= 128 ? -1 : *code;
    if (MonotonicMs() >= deadline_ms) return -1;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kSliceMs);
    child_->Wait(kSliceMs);
  }
}

QString PlatformPeerProcess::ReadLine() {
  const int64_t deadline_ms = MonotonicMs() + kPeerTimeoutMs;
  while (MonotonicMs() < deadline_ms) {
    // Sampled before reading, so a line written just before the peer ended is still returned; the
    // loop stops only when a read after the end found nothing.
    const bool ended = !child_->Running();
    if (const std::optional<std::string> line = child_->ReadLine(kSliceMs))
      return QString::fromStdString(*line).trimmed();
    if (ended) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kSliceMs);
  }
  return {};
}

void PlatformPeerProcess::Kill() {
  child_->Signal(SIGKILL);  // the peer gets no chance to clean up
  // Reaps the killed peer, waiting at most the usual limit.
  child_->Wait(kPeerTimeoutMs);
}

}  // namespace lkp::test
