#pragma once
// The notification-area icon of a program: a double click and the right button reach the
// program as the design's tray messages do, and the right button opens the popup menu.

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <string>

class QIcon;
class QMenu;
class QWidget;

namespace lkp {

class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TTrayIcon(QObject* parent = nullptr);

  static bool Available();

  void SetIcon(const QIcon& icon);
  void SetHint(const std::string& hint);
  void SetPopupMenu(QMenu* menu) { popup_menu_ = menu; }
  QMenu* PopupMenu() const { return popup_menu_; }

  // Shows the icon; false when the desktop has no notification area.
  bool Show();
  void Hide();

  std::function<void()> OnDblClick;
  // Runs before the popup menu opens; false refuses the menu (a login gate).
  std::function<bool()> OnRightClick;

  // A double click reaches OnDblClick; the context request is the right button.
  void Activated(QSystemTrayIcon::ActivationReason reason);

 private:
  QSystemTrayIcon icon_;
  QMenu* popup_menu_ = nullptr;
};

// A tray program lives in the notification area; where there is none it shows `window` so
// that the user can still reach it.
void ShowInTrayOrWindow(TTrayIcon& tray, QWidget& window);
// Hides a tray program's window into the notification area; where there is none the window is
// minimised instead, since a hidden one could not be reached again.
void HideIntoTray(QWidget& window);

}  // namespace lkp
