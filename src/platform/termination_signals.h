#pragma once
// SIGTERM, SIGINT and SIGHUP delivered to the main thread as ordinary events, so that a program
// can close the way it closes for any other outside request.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace lkp {

enum class TTerminationSignal { kTerminate, kInterrupt, kHangUp };

// While the object lives, `handler` runs on the creating (main) thread's event loop for each
// of those signals; afterwards they act as by default again. One at a time.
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
