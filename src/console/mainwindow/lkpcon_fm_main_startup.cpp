// The main window's part of start-up: its services, initialisation, the "/uninstall" switch and
// the first-run rule.
#include "base/kv_lang_manager.h"
#include "base/lkpsrv_fm_events.h"
#include "base/vs_lkpcon_selectlanguage.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/mainwindow/lkpcon_first_run.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/message_loop.h"

namespace lkp {
namespace {

enum : int { stWaitingToDataTranferDone = 55 };

}  // namespace

void Tfm_lkpcon_main::CreateServices(bool ask_language, TRunOnlyNames run_only) {
  events_form_ = std::make_unique<Tfm_lkpsrv_events>(Tfm_lkpsrv_events::TMode::kConsole);
  CreateScheduler();
  TOptionsLinks links;
  links.apply_stay_on_top = [this](bool on_top) { SetStayOnTop(on_top); };
  links.capture_manager = [this]() -> TVideoDeviceManager& { return GetCaptureManager(); };
  links.log = [this](const std::string& text, int kind) { Log(text, kind); };
  links.wait_start = [this] { ShowStatusText(LangText(stWaitingToDataTranferDone) + "..."); };
  links.wait_end = [this] { HideStatusText(); };
  links.current_picture = [this] { return Image1->GetBitmap(); };
  links.saved = [this] { SwitchAutoEraseTimer(); };
  links.release_local_device = [this] { ReleaseCaptureManager(); };
  links.start_after_wizard = [this](bool security) { StartAfterSetupWizard(security); };
  // Without a display the locale answers, and the answer is kept as a chosen one would be.
  TAskLanguage ask;
  if (ask_language)
    ask = headless_ ? TAskLanguage(LanguageFromLocale) : TAskLanguage(SelectLanguage);
  options_ =
      std::make_unique<Tfm_lkpcon_options>(std::move(links), std::move(ask), std::move(run_only));
}

void Tfm_lkpcon_main::InitializeMainForm() {
  LangManager().SetLanguage(static_cast<TKvLangType>(options_->GetLanguage()));
  Translate();
  RestoreWindowPosition();
  CreateBannerDownloader();
  StartAutoErase();
  // The viewer lists only closed recordings: a crash's leftovers are closed now, not at the next
  // recording, which may never come.
  RepairLeftoverRecordings(RecordFolderInUse());
}

void Tfm_lkpcon_main::UninstallSwitch() {
  ProcessMessages();
  if (Ask("Opravdu chcete odinstalovat program Larkos Pro?", TMsgDlgType::mtConfirmation,
          TMsgDlgButtons::mbYesNoCancel) != mrYes)
    return;
  options_->Store().DeleteSettingsKey();
  ShowMessage("Program Larkos Pro byl z počítače odinstalován");
}

void Tfm_lkpcon_main::RunFirstRunRule(bool server_override, bool record_override) {
  // Asked to end during start-up: nothing starts, and the set-up waits for the next run.
  if (QuitRequested()) return;
  const TStartupPlan plan =
      PlanStartup(options_->GetFirstRunFlag(), options_->GetConnectAtStart(),
                  options_->GetRecordAtStart() || record_override, server_override);
  // Headless, nobody could finish the wizard: the first run counts as set up without it.
  bool ended_in_wizard = false;
  if (plan.open_setup && !headless_) {
    bool finished = false;
    try {
      finished = options_->SetUpWithWizard();
    } catch (const std::exception& error) {
      Complain(error.what());
    }
    // An end request closes the wizard as its Cancel would, yet the user declined nothing.
    ended_in_wizard = !finished && QuitRequested();
  }
  if (plan.mark_first_run_done && !ended_in_wizard) options_->SetFirstRunFlag(1);
  if (plan.start_engine && !QuitRequested()) {
    try {
      EngineControl(false);
      // --record records this run even where the options do not say so.
      if (record_override && !IsRecording()) StartRecording();
    } catch (const std::exception& error) {
      Log(error.what(), 3);
    }
  }
}

}  // namespace lkp
