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
  if (!Available()) return false;
  icon_.show();
  return true;
}

void TTrayIcon::Hide() {
  icon_.hide();
}

void TTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::DoubleClick) {
    if (OnDblClick) OnDblClick();
  } else if (reason == QSystemTrayIcon::Context) {
    if (OnRightClick && !OnRightClick()) return;
    if (popup_menu_) popup_menu_->popup(QCursor::pos());
  }
}

void ShowInTrayOrWindow(TTrayIcon& tray, QWidget& window) {
  if (!tray.Show()) window.show();
}

void HideIntoTray(QWidget& window) {
  if (TTrayIcon::Available()) {
    window.hide();
  } else {
    window.showMinimized();
  }
}

}  // namespace lkp
