/*
 * Turns the three termination signals into single bytes on a non-blocking socket pair. The signal
 * handler writes the signal number to one end. The other end can be polled, handed out as a
 * descriptor, or watched by a Qt socket notifier that drains it on the main thread. The pair and
 * the flag saying that a handler object lives are process-wide, so only one
 * TTerminationSignalHandler may exist at a time. Its constructor calls CatchTerminationSignals
 * itself, so the pair is there before the notifier watches it.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "platform/exceptions.h"

namespace lkp {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
bool g_handler_exists = false;

void OnSignal(int number) {
  // The handler may interrupt code that is about to read errno, so any change write makes to errno
  // is undone.
  const int saved_errno = errno;
  const char byte = static_cast<char>(number);
  // Non-blocking: a full pipe already holds a request to end.
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

void CatchTerminationSignals() {
  // A second call keeps the existing pair and the handlers already installed.
  if (g_pipe[0] >= 0) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
    RaiseOSError(errno, "socketpair");
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls that a caught signal interrupts resume, instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) sigaction(number, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool TerminationSignalsHandled() {
  return g_handler_exists;
}

bool TerminationSignalPending() {
  if (g_pipe[0] < 0) return false;
  pollfd entry{g_pipe[0], POLLIN, 0};
  // A zero timeout only tests readiness and reads nothing, so the byte stays queued for the
  // handler.
  return poll(&entry, 1, 0) == 1;
}

int PendingTerminationSignalDescriptor() {
  return g_pipe[0];
}

TTerminationSignalHandler::TTerminationSignalHandler(
    std::function<void(TTerminationSignal signal)> handler) {
  if (g_handler_exists) throw Exception("Termination signals are handled already");
  CatchTerminationSignals();
  g_handler_exists = true;
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [handler = std::move(handler)] {
                     char byte = 0;
                     // The read end is non-blocking, so this loop takes every queued signal and
                     // stops once read finds nothing. Any byte other than SIGHUP or SIGINT maps to
                     // kTerminate.
                     while (read(g_pipe[0], &byte, 1) == 1) {
                       handler(byte == SIGHUP   ? TTerminationSignal::kHangUp
                               : byte == SIGINT ? TTerminationSignal::kInterrupt
                                                : TTerminationSignal::kTerminate);
                     }
                   });
}

TTerminationSignalHandler::~TTerminationSignalHandler() {
  // The notifier is destroyed first, so the lambda cannot run while the remaining bytes are
  // discarded.
  notifier_.reset();
  // What came meanwhile is not for the next handler.
  char byte = 0;
  while (read(g_pipe[0], &byte, 1) == 1) {
  }
  g_handler_exists = false;
}

}  // namespace lkp
