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

  // Shows the icon, at once or as soon as the desktop offers a notification area (a panel that
  // starts after the program); true when it is shown now.
  bool Show();
  void Hide();
  // Whether the icon is in a notification area now, where the user can find it.
  bool Shown() const;

  std::function<void()> OnDblClick;
  // Runs before the popup menu opens; false refuses the menu (a login gate).
  std::function<bool()> OnRightClick;

  // A double click reaches OnDblClick; the context request is the right button.
  void Activated(QSystemTrayIcon::ActivationReason reason);

 private:
  QSystemTrayIcon icon_;
  QMenu* popup_menu_ = nullptr;
  bool wanted_ = false;
};

// A tray program lives in the notification area; where there is none yet it shows `window` so
// that the user can still reach it.
void ShowInTrayOrWindow(TTrayIcon& tray, QWidget& window);
// Hides a tray program's window into the notification area while `tray` is shown there;
// otherwise the window is minimised instead, since a hidden one could not be reached again.
void HideIntoTray(const TTrayIcon& tray, QWidget& window);

}  // namespace lkp
