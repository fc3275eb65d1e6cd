#include "platform/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

#include "platform/exceptions.h"

namespace lkp {
namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int number) {
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

}  // namespace

void HandleTerminationSignals(std::function<void(TTerminationSignal signal)> handler) {
  if (g_pipe[0] >= 0) throw Exception("Termination signals are handled already");
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
    RaiseOSError(errno, "socketpair");
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
    char byte = 0;
    if (read(g_pipe[0], &byte, 1) != 1) return;
    handler(byte == SIGHUP   ? TTerminationSignal::kHangUp
            : byte == SIGINT ? TTerminationSignal::kInterrupt
                             : TTerminationSignal::kTerminate);
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

}  // namespace lkp
