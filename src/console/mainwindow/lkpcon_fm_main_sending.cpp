// The main window's own sending of the live picture by e-mail and FTP, the actions the task
// scheduler asks for, the answers to power-supply changes, and the way to the status mails.
#include <chrono>
#include <utility>

#include "base/kv_lang_manager.h"
#include "base/lkpsrv_fm_events.h"
#include "console/engine/lkpcon_periodic_sending.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/scheduler/vs_fm_scheduler.h"
#include "console/settings/lkpcon_data_folder.h"
#include "platform/dialogs.h"
#include "platform/power_status.h"
#include "platform/termination_signals.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

// Text number of the first scheduler action's name; action ids 1 to 8 map to texts 38 to 45
// through stFirstActionName + id - 1, so kShutdown (8) takes text 45.
enum : int { stFirstActionName = 38 };

// These ids are registered with the scheduler through AddAction and come back as the WPARAM of
// WM_SCHEDULER; RegisterSchedulerActions loops from kStartRecording to kShutdown, so the values
// must stay contiguous.
enum TScheduledAction : int {
  kStartRecording = 1,
  kStartMailSending = 2,
  kStartFtpSending = 3,
  kStopRecording = 4,
  kStopMailSending = 5,
  kStopFtpSending = 6,
  kStopAll = 7,
  kShutdown = 8,
};

// Page numbers handed to ShowOptionsPage when sending is asked for without a configured interval.
constexpr int kEmailPage = 1;
constexpr int kFtpPage = 2;
// Fixed subject of every periodically sent picture mail.
constexpr char kPeriodicMailSubject[] = "Larkos Pro";

}  // namespace

// Each sender's tick calls its timer method through Guarded; the power watcher also starts here
// and records the current AC line state.
void Tfm_lkpcon_main::CreateSending() {
  mail_sending_ =
      std::make_unique<TPeriodicSending>([this] { Guarded(&Tfm_lkpcon_main::Timer_smtpTimer); });
  ftp_sending_ =
      std::make_unique<TPeriodicSending>([this] { Guarded(&Tfm_lkpcon_main::Timer_ftpTimer); });
  WatchPowerSupply(kPowerSupplyFolder, kPowerPollIntervalMs);
}

void Tfm_lkpcon_main::StartMailSending() {
  TMainFormLock lock(*this);
  // An interval of -1 is passed when no options exist, the same value SendingButton treats as not
  // configured.
  mail_sending_->Start(IsEngineActive(), options_ ? options_->GetEmailIntervalMs() : -1);
}

void Tfm_lkpcon_main::StopMailSending() {
  TMainFormLock lock(*this);
  mail_sending_->Stop();
}

bool Tfm_lkpcon_main::IsMailSending() {
  TMainFormLock lock(*this);
  return mail_sending_->IsOn();
}

void Tfm_lkpcon_main::StartFtpSending() {
  TMainFormLock lock(*this);
  ftp_sending_->Start(IsEngineActive(), options_ ? options_->GetFtpIntervalMs() : -1);
}

void Tfm_lkpcon_main::StopFtpSending() {
  TMainFormLock lock(*this);
  ftp_sending_->Stop();
}

bool Tfm_lkpcon_main::IsFtpSending() {
  TMainFormLock lock(*this);
  return ftp_sending_->IsOn();
}

void Tfm_lkpcon_main::Timer_smtpTimer() {
  // The interval is checked before the lock: zero or a negative value makes a tick send nothing
  // even while the sender is on.
  if (!options_ || options_->GetEmailIntervalMs() <= 0) return;
  TMainFormLock lock(*this);
  // IsOn is checked again under the lock, so a Stop that lands between the tick and this line
  // still prevents the send.
  if (mail_sending_->IsOn() && smtp_) smtp_->SendPicture(kPeriodicMailSubject, DisplayedPicture());
}

void Tfm_lkpcon_main::Timer_ftpTimer() {
  if (!options_ || options_->GetFtpIntervalMs() <= 0) return;
  // The remote file name comes from the settings store and is read before the lock is taken.
  const std::string remote_name = options_->Store().Read(rk::RK_LKPCON_FUFN);
  TMainFormLock lock(*this);
  if (ftp_sending_->IsOn() && ftp_) ftp_->SendPicture(remote_name, DisplayedPicture());
}

void Tfm_lkpcon_main::SpeedButton2Click() {
  SendingButton(true);
}

void Tfm_lkpcon_main::SpeedButton3Click() {
  SendingButton(false);
}

void Tfm_lkpcon_main::SendingButton(bool mail) {
  // A lambda rather than a value, so the interval is read again after the options page may have
  // changed it.
  auto interval_ms = [this, mail] {
    return mail ? options_->GetEmailIntervalMs() : options_->GetFtpIntervalMs();
  };
  // Pressing the button while its sending runs only stops it.
  if (mail ? IsMailSending() : IsFtpSending()) {
    mail ? StopMailSending() : StopFtpSending();
    return;
  }
  // Only a negative interval counts as unconfigured; zero goes on to Start, and the timer methods
  // then send nothing.
  if (interval_ms() < 0) {
    // Not configured: the options' page asks for it; sending then waits for the next start.
    if (!EngineControl(true) || headless_) return;
    // EngineControl(true) has stopped the engine first; a page left without OK reloads the stored
    // settings, discarding its edits.
    if (options_->ShowOptionsPage(mail ? kEmailPage : kFtpPage) != mrOk) {
      options_->LoadSettings();
      return;
    }
    if (interval_ms() < 0) return;
  }
  mail ? StartMailSending() : StartFtpSending();
}

void Tfm_lkpcon_main::ToolButton12Click() {
  // The scheduler window opens modally only when it is not already shown.
  if (!scheduler_->isVisible()) scheduler_->ShowModal();
}

// Returns true for the two scheduler messages, and WindowProc then returns 0 without its own
// dispatch.
bool Tfm_lkpcon_main::SendingMessage(TMessage& message) {
  if (message.message == WM_SCHEDULER()) {
    RunScheduledAction(message.wparam);
    return true;
  }
  if (message.message == kMsgScheduledExit) {
    // The exit that kShutdown asked for runs here, from the queue, not inside the scheduled action
    // itself.
    Guarded(&Tfm_lkpcon_main::ToolButton5Click);
    return true;
  }
  return false;
}

void Tfm_lkpcon_main::RunScheduledAction(WPARAM id) {
  // PostScheduledLeftWhileBusy posts the queued ids again later.
  if (EngineControlBusy()) {
    // Sent while a start or stop waits with messages flowing: carried out, in order, once it is
    // done rather than lost.
    scheduled_when_free_.push_back(id);
    return;
  }
  // Starts without periodic sending: the task decides what is sent.
  auto start_monitoring = [this] {
    if (!IsEngineActive()) EngineControl(false, true);
  };
  try {
    switch (id) {
      case kStartRecording:
        start_monitoring();
        // Recording starts only if the start above left the engine running.
        if (IsEngineActive()) StartRecording();
        break;
      case kStartMailSending:
        // A sending already on is left alone, so its interval is not restarted.
        if (IsMailSending()) break;
        start_monitoring();
        StartMailSending();
        break;
      case kStartFtpSending:
        if (IsFtpSending()) break;
        start_monitoring();
        StartFtpSending();
        break;
      case kStopRecording:
        StopRecording();
        break;
      case kStopMailSending:
        StopMailSending();
        break;
      case kStopFtpSending:
        StopFtpSending();
        break;
      case kStopAll:
        StopRecording();
        StopMailSending();
        StopFtpSending();
        // After the three stops, EngineControl(true) stops the engine itself.
        EngineControl(true);
        break;
      case kShutdown:
        PostMessage(handle_, kMsgScheduledExit);
        break;
      // Unknown ids are ignored.
      default:
        break;
    }
  } catch (const std::exception& error) {
    // A failed action is logged as kind 3 and does not escape the message handler.
    Log(error.what(), 3);
  }
}

void Tfm_lkpcon_main::PostScheduledLeftWhileBusy() {
  // std::exchange empties the list before posting, so ids queued again while these run go into a
  // fresh list; the ids are reposted in the order they arrived.
  for (const WPARAM id : std::exchange(scheduled_when_free_, {}))
    PostMessage(handle_, WM_SCHEDULER(), id);
}

void Tfm_lkpcon_main::CreateScheduler() {
  scheduler_ = std::make_unique<Tfm_vs_scheduler>();
  TSchedulerHost host;
  host.action_window = handle_;
  host.accepts_action = [this] {
    // Scheduled actions are accepted only when ActiveFormAccepts allows it for the main, events
    // and scheduler windows.
    return ActiveFormAccepts({this, events_form_.get(), scheduler_.get()}, headless_);
  };
  host.keep_computer_awake = [this] { return options_ && options_->GetKeepAwake(); };
  host.show_wait_notice = [this](const std::string& text) { ShowStatusText(text); };
  host.hide_wait_notice = [this] { HideStatusText(); };
  // A signal's handler waits for the pass to return, so the pass looks for the signal itself.
  host.end_requested = [this] { return quit_request_ms_ != 0 || TerminationSignalPending(); };
  // While a pass runs, SchedulerLog marks its lines unsynced; the pass's end posts kMsgSyncLog so
  // the log file is synced once.
  host.pass_running = [this](bool running) {
    scheduler_pass_running_ = running;
    if (!running) PostMessage(handle_, kMsgSyncLog);
  };
  scheduler_->SetHost(std::move(host));
}

void Tfm_lkpcon_main::RegisterSchedulerActions() {
  // The texts are applied again and again at start-up; the task list loads once per language.
  const int language = LangManager().Language();
  // scheduler_language_ holds the language the actions were last registered for, so an unchanged
  // language returns at once.
  if (!scheduler_ || language == scheduler_language_) return;
  scheduler_language_ = language;
  // Cleared first, otherwise a language change would add a second set of actions.
  scheduler_->ClearActions();
  for (int id = kStartRecording; id <= kShutdown; ++id)
    scheduler_->AddAction(LangText(stFirstActionName + id - 1), id);
  try {
    scheduler_->Init(GetDataFolder, [this](void*, const std::string& text, uint8_t kind) {
      SchedulerLog(text, kind);
    });
  } catch (const std::exception& error) {
    // An Init failure is logged as kind 1; the actions registered above stay.
    Log(error.what(), 1);
  }
}

void Tfm_lkpcon_main::StopScheduler() {
  if (scheduler_) scheduler_->StopThread();
}

void Tfm_lkpcon_main::WatchPowerSupply(const std::string& folder, int interval_ms) {
  // The previous watcher is destroyed before the new one is built, so two never run at once.
  power_watcher_.reset();
  power_watcher_ = std::make_unique<TPowerStatusWatcher>(
      [this](const TSystemPowerStatus& status) { PowerStatusChanged(status); },
      std::chrono::milliseconds(interval_ms), folder);
  TMainFormLock lock(*this);
  // Seeded from the current status, so the first change is compared against the real starting
  // state.
  power_.last_ac_line = power_watcher_->Current().ACLineStatus;
}

void Tfm_lkpcon_main::PowerStatusChanged(const TSystemPowerStatus& status) {
  TPowerDecision decision;
  {
    TMainFormLock lock(*this);
    // The decision is taken under the lock; its notices and engine actions run after it is
    // released.
    decision = DecidePower(power_, status, IsEngineActive(), IsRecording());
  }
  auto report = [this](const TPowerNotice& notice) {
    const std::string text = LangText(notice.text) + notice.suffix;
    Log(text, notice.log_kind);
    SendStatusMail(text, notice.mail_code);
  };
  for (const TPowerNotice& notice : decision.notices) report(notice);
  // The stop is posted with wparam 1 and carried out later by WMStopEngine.
  if (decision.stop_engine) PostMessage(handle_, kMsgStopEngine, 1);
  // Outside the lock: a start waits for the source and dispatches messages.
  if (decision.restart_engine && !IsEngineActive() && EngineControl(false)) {
    if (decision.reopen_recording) StartRecording();
    report(decision.restart_notice);
  }
}

void Tfm_lkpcon_main::SendStatusMail(const std::string& text, int code) {
  // Without options the status mail is dropped.
  if (options_) options_->SendStatusMail(text, code);
}

}  // namespace lkp
