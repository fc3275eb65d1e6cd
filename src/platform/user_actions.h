#pragma once
// A user's action (a click, a menu item, an answer) run so that what it raises is told in an
// error box and goes no further: the window stays usable, and the toolkit's loop, which no
// exception passes through safely, never sees it. Each such handler writes first and changes
// what the user sees after, so a refused write leaves nothing half done.

#include <QObject>
#include <functional>

namespace lkp {

void RunUserAction(const std::function<void()>& action);

// Connects `signal` of `sender` to `action` run by RunUserAction, for the life of `receiver`.
template <class Sender, class Signal>
QMetaObject::Connection ConnectUserAction(Sender* sender, Signal signal, const QObject* receiver,
                                          std::function<void()> action) {
  return QObject::connect(sender, signal, receiver,
                          [action = std::move(action)] { RunUserAction(action); });
}

}  // namespace lkp
