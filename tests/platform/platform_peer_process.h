#pragma once
// Starts the test peer program and waits for it while this thread keeps serving its events, so
// that the peer's synchronous messages to us are answered.

#include <QString>
#include <QStringList>
#include <memory>

#include "support/child_process.h"

namespace lkp::test {

class PlatformPeerProcess {
 public:
  explicit PlatformPeerProcess(const QStringList& arguments);

  // Waits (serving events) until the peer has ended; its exit code, -1 when it crashed.
  int Finish();
  // Waits (serving events) until the peer has written a whole line; the line without its end.
  QString ReadLine();
  void Kill();
  qint64 Pid() const { return child_->Pid(); }

 private:
  std::unique_ptr<ChildProcess> child_;
};

}  // namespace lkp::test
