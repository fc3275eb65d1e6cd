#pragma once
// Answers a modal window from inside its own loop: `action` runs once the application shows a
// modal widget (a message box, a file dialog, a modal form) and has activated it. Activation
// follows showing asynchronously; after about two seconds the action runs regardless.
// WhenModal's watch for a window that never comes ends with the application; a ModalWatch ends
// with its scope, so it can never answer a later test's window.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace lkp::test {

// Looks for the modal widget of type T on each of `timer`'s ticks, runs `action` once and stops.
template <class T>
void WatchForModal(QTimer& timer, std::function<void(T& modal)> action) {
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout,
                   [&timer, ticks = 0, action = std::move(action)]() mutable {
                     QWidget* modal = QApplication::activeModalWidget();
                     T* typed = qobject_cast<T*>(modal);
                     if (!typed || !modal->isVisible()) return;
                     // A form that holds the input before its modal run is not in its loop yet.
                     auto* form = qobject_cast<TForm*>(modal);
                     if (form && !form->IsModal()) return;
                     if (!modal->isActiveWindow() && ++ticks < 400) return;
                     timer.stop();
                     action(*typed);
                   });
  timer.start();
}

// The same for the first modal widget of type T (a QObject class), for a window that opens
// boxes of its own while it is modal itself.
template <class T>
void WhenModalIs(std::function<void(T& modal)> action) {
  auto* timer = new QTimer(qApp);
  WatchForModal<T>(*timer, [timer, action = std::move(action)](T& modal) {
    timer->deleteLater();
    action(modal);
  });
}

inline void WhenModal(std::function<void(QWidget& modal)> action) {
  WhenModalIs<QWidget>(std::move(action));
}

// WhenModal for the life of the object.
class ModalWatch {
 public:
  explicit ModalWatch(std::function<void(QWidget& modal)> action) {
    WatchForModal<QWidget>(timer_, std::move(action));
  }

 private:
  QTimer timer_;
};

// Answers every message box shown while it lives, keeping "caption: text" of each in order: with
// `press` where the box has that button, else by closing it.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(QMessageBox::StandardButton press = QMessageBox::NoButton) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this, press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      shown.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
      if (QAbstractButton* button = box->button(press)) {
        button->click();
      } else {
        box->accept();
      }
    });
    timer_.start();
  }

  std::vector<std::string> shown;

 private:
  QTimer timer_;
};

}  // namespace lkp::test
