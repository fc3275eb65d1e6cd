#pragma once
// SIGTERM, SIGINT and SIGHUP delivered to the main thread as ordinary events, so that a program
// can close the way it closes for any other outside request.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace lkp {

enum class TTerminationSignal { kTerminate, kInterrupt, kHangUp };

// Called first in main, before any thread exists; idempotent. From then on the three signals
// never end the process by themselves: each is kept until a TTerminationSignalHandler takes it
// (one that came during start-up waits for it; those after it has gone are dropped). SIGPIPE and
// SIGXFSZ are ignored, so output nobody reads and a file over its size limit fail as writes
// (EPIPE, EFBIG) instead of killing the program; spawned children get the defaults back.
void CatchTerminationSignals();

// Whether a TTerminationSignalHandler lives.
bool TerminationSignalsHandled();

// Whether a caught signal waits for its handler: a long run of work on the main thread, which
// keeps the handler from running, asks this to stop early.
bool TerminationSignalPending();

// Readable while a caught signal waits for its handler (or for none, before one exists): a
// blocking wait that adds it to what it polls ends at once on a stop request. -1 before
// CatchTerminationSignals.
int PendingTerminationSignalDescriptor();

// While the object lives, `handler` runs on the creating (main) thread's event loop for each
// of those signals, also for one that arrived before the object. One at a time.
class TTerminationSignalHandler {
 public:
  explicit TTerminationSignalHandler(std::function<void(TTerminationSignal signal)> handler);
  ~TTerminationSignalHandler();
  TTerminationSignalHandler(const TTerminationSignalHandler&) = delete;
  TTerminationSignalHandler& operator=(const TTerminationSignalHandler&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace lkp
