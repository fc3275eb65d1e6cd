#include "platform/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

#include "platform/exceptions.h"

namespace lkp {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

void OnSignal(int number) {
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

void SetAction(void (*action_handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = action_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) sigaction(number, &action, nullptr);
}

}  // namespace

TTerminationSignalHandler::TTerminationSignalHandler(
    std::function<void(TTerminationSignal signal)> handler) {
  if (g_pipe[0] >= 0) throw Exception("Termination signals are handled already");
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
    RaiseOSError(errno, "socketpair");
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [handler = std::move(handler)] {
                     char byte = 0;
                     if (read(g_pipe[0], &byte, 1) != 1) return;
                     handler(byte == SIGHUP   ? TTerminationSignal::kHangUp
                             : byte == SIGINT ? TTerminationSignal::kInterrupt
                                              : TTerminationSignal::kTerminate);
                   });
  SetAction(OnSignal);
}

TTerminationSignalHandler::~TTerminationSignalHandler() {
  SetAction(SIG_DFL);
  notifier_.reset();
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace lkp
