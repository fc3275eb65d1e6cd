#pragma once
// The one crossing between the programs' UTF-8 texts and the widgets' QString.

#include <QString>
#include <string>

namespace lkp {

inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQString(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace lkp
