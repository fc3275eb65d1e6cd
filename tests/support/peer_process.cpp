#include "support/peer_process.h"

#include <stdexcept>

namespace lkp::test {

PeerProcess::PeerProcess(const std::string& script_name) {
  const QString script = qEnvironmentVariable("LKP_SOURCE_DIR") + "/tests/peers/" +
                         QString::fromStdString(script_name);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start("/usr/bin/python3", {script});
  while (!process_.canReadLine()) {
    if (!process_.waitForReadyRead(30000)) {
      throw std::runtime_error("peer did not start: " + script_name);
    }
  }
  const QString line = QString::fromUtf8(process_.readLine()).trimmed();
  if (!line.startsWith("PORT ")) throw std::runtime_error("peer said: " + line.toStdString());
  port_ = line.mid(5).toInt();
}

PeerProcess::~PeerProcess() {
  process_.closeWriteChannel();
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(10000);
  }
}

}  // namespace lkp::test
