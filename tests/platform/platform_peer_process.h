#pragma once
// Starts the test peer program and waits for it while this thread keeps serving its events, so
// that the peer's synchronous messages to us are answered.

#include <QProcess>
#include <QStringList>

namespace lkp::test {

class PlatformPeerProcess {
 public:
  explicit PlatformPeerProcess(const QStringList& arguments);
  ~PlatformPeerProcess();

  // Waits (serving events) until the peer has ended; its exit code, -1 when it crashed.
  int Finish();
  // Waits until the peer has written a whole line to its output; the line without its end.
  QString ReadLine();
  void Kill();
  qint64 Pid() const { return process_.processId(); }

 private:
  QProcess process_;
};

}  // namespace lkp::test
