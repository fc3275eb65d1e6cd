/*
 * Wraps a toolkit tray icon that remembers whether the program asked for it, and routes activation
 * to two callbacks: a double click runs OnDblClick, a context request runs OnRightClick as a gate
 * before the popup menu opens at the cursor. The two free helpers choose between tray and window
 * from Shown, which holds only while the icon is wanted and a notification area exists.
 */
#include "platform/tray_icon.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "platform/qt_text.h"

namespace lkp {

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
  connect(&icon_, &QSystemTrayIcon::activated, this, &TTrayIcon::Activated);
}

bool TTrayIcon::Available() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  icon_.setIcon(icon);
}
void TTrayIcon::SetHint(const std::string& hint) {
  icon_.setToolTip(ToQString(hint));
}

bool TTrayIcon::Show() {
  // Asked for even without a notification area: the toolkit docks the icon once one appears.
  wanted_ = true;
  icon_.show();
  return Shown();
}

void TTrayIcon::Hide() {
  wanted_ = false;
  icon_.hide();
}

bool TTrayIcon::Shown() const {
  return wanted_ && Available();
}

void TTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick) {
    if (OnDblClick) OnDblClick();
  } else if (reason == QSystemTrayIcon::Context) {
    // An unset OnRightClick lets the menu open; an unset popup menu means nothing opens.
    if (OnRightClick && !OnRightClick()) return;
    if (popup_menu_) popup_menu_->popup(QCursor::pos());
  }
}

void ShowInTrayOrWindow(TTrayIcon& tray, QWidget& window) {
  if (!tray.Show()) window.show();
}

void HideIntoTray(const TTrayIcon& tray, QWidget& window) {
  if (tray.Shown()) {
    window.hide();
  } else {
    window.showMinimized();
  }
}

}  // namespace lkp
