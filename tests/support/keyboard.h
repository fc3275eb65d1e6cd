#pragma once
// Types into a widget as a keyboard of the text's language would: one key press a character,
// each going through the widget's own handling of what is typed.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace lkp::test {

inline void Type(QWidget& widget, const QString& text) {
  for (const QChar character : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&widget, &press);
  }
}

}  // namespace lkp::test
