#pragma once
// Answers a modal window from inside its own loop: `action` runs once the application shows a
// modal widget (a message box, a file dialog, a modal form) and has activated it. Activation
// follows showing asynchronously; after about two seconds the action runs regardless. A watch for
// a window that never comes ends with the application.

#include <QApplication>
#include <QTimer>
#include <functional>

namespace lkp::test {

inline void WhenModal(std::function<void(QWidget& modal)> action) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout,
                   [timer, ticks = 0, action = std::move(action)]() mutable {
                     QWidget* modal = QApplication::activeModalWidget();
                     if (!modal || !modal->isVisible()) return;
                     if (!modal->isActiveWindow() && ++ticks < 400) return;
                     timer->stop();
                     timer->deleteLater();
                     action(*modal);
                   });
  timer->start();
}

}  // namespace lkp::test
