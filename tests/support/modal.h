#pragma once
// Answers a modal window from inside its own loop: `action` runs once the application shows a
// modal widget (a message box, a file dialog, a modal form).

#include <QApplication>
#include <QTimer>
#include <functional>

namespace lkp::test {

inline void WhenModal(std::function<void(QWidget& modal)> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(*modal);
  });
  timer->start();
}

}  // namespace lkp::test
