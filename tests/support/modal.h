#pragma once
// Answers a modal window from inside its own loop: `action` runs once the application shows a
// modal widget (a message box, a file dialog, a modal form) and has activated it. Activation
// follows showing asynchronously; after about two seconds the action runs regardless. A watch for
// a window that never comes ends with the application.

#include <QApplication>
#include <QTimer>
#include <functional>

namespace lkp::test {

// The same for the first modal widget of type T (a QObject class), for a window that opens
// boxes of its own while it is modal itself.
template <class T>
void WhenModalIs(std::function<void(T& modal)> action) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout,
                   [timer, ticks = 0, action = std::move(action)]() mutable {
                     QWidget* modal = QApplication::activeModalWidget();
                     T* typed = qobject_cast<T*>(modal);
                     if (!typed || !modal->isVisible()) return;
                     if (!modal->isActiveWindow() && ++ticks < 400) return;
                     timer->stop();
                     timer->deleteLater();
                     action(*typed);
                   });
  timer->start();
}

inline void WhenModal(std::function<void(QWidget& modal)> action) {
  WhenModalIs<QWidget>(std::move(action));
}

}  // namespace lkp::test
