#include "platform/locale_format.h"

#include <QLocale>

#include "platform/qt_text.h"

namespace lkp {

std::string FormatFixed(double value, int decimals) {
  return FromQString(QLocale::system().toString(value, 'f', decimals));
}

}  // namespace lkp
