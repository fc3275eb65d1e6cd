// The main window in the notification area: the tray icon, its menu and the login gate.
#include <QMenu>

#include "base/lkpcon_fm_login.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/forms.h"
#include "platform/tray_icon.h"
#include "platform/window_gate.h"

namespace lkp {
namespace {

enum : int { stLoginFormCaption = 101, stLoginFormPassword = 102 };

}  // namespace

void Tfm_lkpcon_main::CreateLoginGate() {
  TAskPassword ask;
  if (!headless_) {
    ask = [this](const std::string& expected) {
      return AskPassword(LangText(stLoginFormCaption), LangText(stLoginFormPassword), expected);
    };
  }
  gate_ = std::make_unique<TWindowGate>(
      *this, [this] { return options_ ? options_->GetLoginPassword() : std::string(); }, ask);
  connect(gate_.get(), &TWindowGate::Opened, this, [this] { GateOpened(); });
}

void Tfm_lkpcon_main::AddTrayIcon() {
  tray_->SetHint(LangText(24));
  // Headless there is nobody to reach it (and the toolkit has no notification area to ask).
  if (headless_) return;
  // Without a notification area the window must stay reachable.
  if (!tray_->Show()) show();
}

bool Tfm_lkpcon_main::PassLoginGate() {
  return gate_->Pass();
}

void Tfm_lkpcon_main::ToggleMainWindow() {
  if (isVisible() && !isMinimized()) {
    HideIntoTray(*tray_, *this);
    return;
  }
  if (!PassLoginGate()) return;
  ProcessMessages();
  showNormal();
}

bool Tfm_lkpcon_main::TrayRightButton() {
  if (!PassLoginGate()) return false;
  if (!isVisible() || isMinimized()) showNormal();
  raise();
  activateWindow();
  ProcessMessages();
  return true;
}

void Tfm_lkpcon_main::SharedWindowProc() {
  if ((!isVisible() || isMinimized()) && PassLoginGate() && !headless_) showNormal();
  if (isVisible() && !isMinimized()) {
    raise();
    activateWindow();
  }
}

void Tfm_lkpcon_main::PopupMenu1Popup() {
  // Nothing can move a camera yet, so the submenu stays off.
  Otenkamery1->setEnabled(false);
}

}  // namespace lkp
