/*
 * Formats numbers and local date-times by Qt's system locale, and compares texts by lowering both
 * in that locale, converting between UTF-8 and QString on each call.
 */
#include "platform/locale_format.h"

#include <QDateTime>
#include <QLocale>

#include "platform/qt_text.h"

namespace lkp {

std::string FormatFixed(double value, int decimals) {
  return FromQString(QLocale::system().toString(value, 'f', decimals));
}

std::string FormatShortDateTime(TDateTime value) {
  const TDateTimeParts parts = DecodeDateTime(value);
  const QDateTime moment(QDate(parts.year, parts.month, parts.day),
                         QTime(parts.hour, parts.minute, parts.second));
  return FromQString(QLocale::system().toString(moment, QLocale::ShortFormat));
}

bool SameTextInLocale(const std::string& a, const std::string& b) {
  const QLocale locale = QLocale::system();
  return locale.toLower(ToQString(a)) == locale.toLower(ToQString(b));
}

}  // namespace lkp
