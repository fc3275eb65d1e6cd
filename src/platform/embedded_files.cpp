/*
 * Reads a Qt resource under ":/" by name, throwing EFOpenError when it cannot be opened.
 */
#include "platform/embedded_files.h"

#include <QFile>

#include "platform/exceptions.h"
#include "platform/qt_text.h"

namespace lkp {

std::string ReadEmbeddedFile(const std::string& name) {
  QFile file(ToQString(":/" + name));
  if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open resource " + name);
  return file.readAll().toStdString();
}

}  // namespace lkp
