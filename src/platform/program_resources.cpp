/*
 * Reads a resource built in through Qt's ":/" paths: all its bytes, or nothing when it won't open.
 */
#include "platform/program_resources.h"

#include <QFile>

namespace lkp {

std::optional<std::vector<uint8_t>> ReadProgramResource(const std::string& name) {
  QFile file(QString::fromStdString(":/" + name));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace lkp
