#pragma once
// SIGTERM, SIGINT and SIGHUP delivered to the main thread as ordinary events, so that a program
// can close the way it closes for any other outside request.

#include <functional>

namespace lkp {

enum class TTerminationSignal { kTerminate, kInterrupt, kHangUp };

// Installs the handlers; `handler` runs on the calling (main) thread's event loop. Once only.
void HandleTerminationSignals(std::function<void(TTerminationSignal signal)> handler);

}  // namespace lkp
