// The record viewer's command and the daily erase of old recordings, which waits while the viewer
// is open so that a recording shown there is never deleted under it.
#include <QTimer>
#include <utility>

#include "console/dialogs/lkpcon_fm_textintoimg.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/viewer/lkpcon_auto_erase.h"
#include "console/viewer/lkpcon_fm_autoerase.h"
#include "console/viewer/lkpcon_fm_viewer.h"
#include "platform/forms.h"
#include "platform/window_gate.h"

namespace lkp {
namespace {

// The text numbers are passed to LangText for the wait status and for the log line after an erase.
enum : int { lgs_AutoEraseWaitMsg = 96, lgs_AutoErased = 112, lgs_AutoErasedFolder = 113 };

}  // namespace

void Tfm_lkpcon_main::CreateRecordWindows() {
  // Made once; a second call keeps the existing windows.
  if (viewer_form_) return;
  // The text-into-image window's bytes are stored as binary option data.
  text_into_image_form_ =
      std::make_unique<Tfm_lkpcon_textintoimg>([this](std::span<const uint8_t> bytes) {
        options_->SetTextIntoImageData(TRegBinary(bytes.begin(), bytes.end()));
      });
  // The viewer asks for the record folder through the getter on each use, so it sees a folder
  // changed in the options.
  viewer_form_ = std::make_unique<Tfm_lkp_viewer>(
      [this] { return options_->GetRecordFolder(); },
      [this](const std::string& text, int kind) { Log(text, kind); });
}

void Tfm_lkpcon_main::ToolButton8Click() {
  // Recording and the source stop and waiting messages are processed before ShowModal blocks.
  StopRecording();
  EngineControl(true);
  ProcessMessages();
  viewer_form_->ShowModal();
}

void Tfm_lkpcon_main::BuildAutoEraseTimer() {
  // Only built here; SwitchAutoEraseTimer starts it.
  Timer_autoerase = new QTimer(this);
  Timer_autoerase->setObjectName("Timer_autoerase");
  Timer_autoerase->setInterval(kAutoEraseIntervalMs);
  connect(Timer_autoerase, &QTimer::timeout, this, [this] { Timer_autoeraseTimer(); });
}

void Tfm_lkpcon_main::StartAutoErase() {
  // Zero or negative days mean no auto-erase: nothing is posted and the timer is left as it is.
  if (options_->GetAutoEraseDays() <= 0) return;
  // The erase runs from the posted message; wParam 1 means ask first.
  PostMessage(handle_, kMsgAutoErase, options_->GetAskBeforeErase() ? 1 : 0);
  SwitchAutoEraseTimer();
}

void Tfm_lkpcon_main::SwitchAutoEraseTimer() {
  // A running timer is not restarted, so its interval goes on as it was.
  if (options_->GetAutoEraseDays() <= 0)
    Timer_autoerase->stop();
  else if (!Timer_autoerase->isActive())
    Timer_autoerase->start();
}

bool Tfm_lkpcon_main::AutoEraseTimerActive() const {
  return Timer_autoerase->isActive();
}

void Tfm_lkpcon_main::Timer_autoeraseTimer() {
  // The handler reads the days again.
  PostMessage(handle_, kMsgAutoErase, options_->GetAskBeforeErase() ? 1 : 0);
}

void Tfm_lkpcon_main::WMAutoErase(WPARAM ask) {
  const bool viewer_visible = viewer_form_ && viewer_form_->isVisible();
  // AutoEraseAction chooses from the days, the ask flag and the viewer's visibility.
  switch (AutoEraseAction(options_->GetAutoEraseDays(), ask != 0, viewer_visible)) {
    case TAutoEraseAction::kNothing:
      return;
    case TAutoEraseAction::kAsk:
      // While the gate is shut, the question is only remembered; GateOpened posts it again.
      if (!gate_->Passed()) {
        erase_question_waiting_ = true;
        return;
      }
      // The confirmation reads the days and the folder through getters, and its accept runs
      // EraseRecordings through Guarded.
      ConfirmAutoErase(
          {[this] { return options_->GetAutoEraseDays(); },
           [this] { return options_->GetRecordFolder(); }},
          [this](Tfm_lkpcon_autoerase&) { Guarded(&Tfm_lkpcon_main::EraseRecordings); });
      return;
    case TAutoEraseAction::kEraseNow:
      // Without a question, a failed erase is logged with kEraseFailureLogKind and goes no
      // further.
      try {
        EraseRecordings();
      } catch (const std::exception& error) {
        Log(error.what(), kEraseFailureLogKind);
      }
      return;
  }
}

void Tfm_lkpcon_main::EraseRecordings() {
  ShowStatusText(LangText(lgs_AutoEraseWaitMsg));
  // Messages are processed so that the status text is painted before the erase begins.
  ProcessMessages();
  try {
    const std::string folder = options_->GetRecordFolder();
    const int erased =
        EraseOldRecordings(folder, options_->GetAutoEraseDays(),
                           [this](const std::string& text, uint8_t kind) { Log(text, kind); });
    // Only a nonzero count is logged, at kind 0.
    if (erased > 0)
      Log(LangText(lgs_AutoErased) + " " + std::to_string(erased) + " " +
              LangText(lgs_AutoErasedFolder) + " \"" + folder + "\"",
          0);
  } catch (...) {
    // The status text is hidden on the failing path too, and the exception goes on up.
    HideStatusText();
    throw;
  }
  HideStatusText();
}

void Tfm_lkpcon_main::GateOpened() {
  // Asked anew: the days and the viewer may have changed meanwhile.
  if (std::exchange(erase_question_waiting_, false)) PostMessage(handle_, kMsgAutoErase, 1);
}

}  // namespace lkp
