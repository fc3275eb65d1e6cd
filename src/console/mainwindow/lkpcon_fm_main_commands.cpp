// The commands of the tool bar and the tray menu.
#include <QEvent>
#include <QMenu>

#include "base/kv_lang_manager.h"
#include "base/lkpsrv_fm_events.h"
#include "base/maker_host.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/controls.h"

namespace lkp {

void Tfm_lkpcon_main::ToolButton1Click() {
  QWidget* play = findChild<QWidget*>("CMSButton28");
  // The play button is disabled for the call and enabled again on both the normal and the throwing
  // path.
  play->setEnabled(false);
  // Pressed while a start or stop (a reconnect's) is under way, it is a Stop: the user sees a
  // running source.
  const bool stop = EngineControlBusy();
  // Only a start arms the alarms at once; EngineControl clears armed_at_once_ again when the start
  // fails.
  if (!stop) armed_at_once_ = true;
  try {
    EngineControl(stop);
  } catch (...) {
    play->setEnabled(true);
    throw;
  }
  play->setEnabled(true);
}

void Tfm_lkpcon_main::ToolButton3Click() {
  // The options open only once EngineControl has stopped the source; an unconfirmed dialog reloads
  // the stored settings.
  if (!EngineControl(true)) return;
  if (options_->ShowOptions() != mrOk) options_->LoadSettings();
}

void Tfm_lkpcon_main::Prvodcenastavenm1Click() {
  if (!EngineControl(true)) return;
  // The same for the wizard.
  if (options_->ShowOptionsWithWizard() != mrOk) options_->LoadSettings();
}

void Tfm_lkpcon_main::StartAfterSetupWizard(bool security) {
  // Starts the source if it is not running; in security mode it also starts recording and, once
  // the sensitivity window exists, runs the fourth training answer.
  if (!IsEngineActive()) EngineControl(false);
  if (!security) return;
  if (!IsRecording()) StartRecording();
  if (motion_sensitivity_form_) BitBtn5Click();
}

void Tfm_lkpcon_main::ToolButton6Click() {
  ToggleMainWindow();
}

void Tfm_lkpcon_main::CMSButton5Click() {
  PopupMenu1->popup(mapToGlobal(QPoint(0, 0)));
}

void Tfm_lkpcon_main::CMSButton8Click() {
  const TKvLangType language = LangManager().Language();
  // Czech opens the help page, and every other language opens the introduction page.
  OpenMakerPage(language == kvlCzech ? kMakerHelpPage : kMakerIntroductionPage, language);
}

void Tfm_lkpcon_main::ToolButton15Click() {
  OpenMakerPage(kMakerHelpPage, LangManager().Language());
}

void Tfm_lkpcon_main::Image2Click() {
  OpenMakerPage(kMakerIntroductionPage, LangManager().Language());
}

void Tfm_lkpcon_main::Panel3Click() {
  events_form_->show();
  events_form_->raise();
}

void Tfm_lkpcon_main::Pepnoutdospornhozobrazen1Click() {
  ToggleSmallView();
}

bool Tfm_lkpcon_main::eventFilter(QObject* watched, QEvent* event) {
  // A mouse release on Panel3 runs Panel3Click through Guarded, and the event still goes on to the
  // base filter.
  if (watched == Panel3 && event->type() == QEvent::MouseButtonRelease)
    Guarded(&Tfm_lkpcon_main::Panel3Click);
  return TTranslatedForm::eventFilter(watched, event);
}

}  // namespace lkp
