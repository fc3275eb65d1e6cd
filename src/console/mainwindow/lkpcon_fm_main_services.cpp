// The main window's message table, lock, log and status panel.
#include <iostream>

#include "base/lkpsrv_fm_events.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_store.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/plain_text.h"

namespace lkp {

// SendingMessage sees each message first; every message, known or not, returns 0.
LRESULT Tfm_lkpcon_main::WindowProc(TMessage& message) {
  if (SendingMessage(message)) return 0;
  switch (message.message) {
    case kMsgStopEngine:
      WMStopEngine(message.wparam, message.lparam);
      return 0;
    case kMsgReloadBmp:
      WMReloadBmp(message.lparam);
      return 0;
    case kMsgReloadJpeg:
      WMReloadJpeg(message.lparam);
      return 0;
    case WM_TIMER:
      // For WM_TIMER the wparam is the timer id.
      switch (message.wparam) {
        case kTimerRefresh:
          Timer1Timer(nullptr);
          break;
        case kTimerGuardian:
          Timer_guardianTimer();
          break;
        case kTimerReconnect:
          ReconnectTimerTimer();
          break;
        case kTimerStopRetry:
          StopRetryTimerTimer();
          break;
        default:
          break;
      }
      return 0;
    case kMsgLogLine:
      // A message without a string payload writes nothing; lparam equal to kLogLineUnsynced writes
      // the line without syncing the file.
      if (const auto* text = message.Payload<std::string>())
        WriteLogLine(*text, static_cast<int>(message.wparam), message.lparam != kLogLineUnsynced);
      return 0;
    case kMsgSyncLog:
      // Posted when a scheduler pass ends, to sync the lines it left unsynced.
      log_file_->Sync();
      return 0;
    case kMsgCloseMain:
      close();
      return 0;
    case kMsgWriteSetting:
      // Setting writes posted from elsewhere run here, on the window's thread; they are skipped
      // without options.
      if (const auto* value = message.Payload<std::pair<std::string, std::string>>();
          value && options_)
        options_->Store().WriteString(value->first, value->second);
      return 0;
    case kMsgReadSetting:
      // The answer goes into the shared request object; a name that is not stored yields an empty
      // string.
      if (const auto* read = message.Payload<std::shared_ptr<TSettingRead>>(); read && options_)
        (*read)->value = options_->Store().ReadString((*read)->name, "");
      return 0;
    case kMsgShowStatus:
      if (const auto* text = message.Payload<std::string>();
          text && !destroying_ && !text->empty()) {
        LayoutStatusPanel();
        Panel4->SetCaption(EscapeControlCharacters(*text));
        Panel4->show();
        Panel4->raise();
        Panel4->repaint();
      }
      return 0;
    case kMsgHideStatus:
      Panel4->hide();
      return 0;
    case kMsgCheckBanners:
      CheckBanners();
      return 0;
    case kMsgAutoErase:
      WMAutoErase(message.wparam);
      return 0;
    default:
      return 0;
  }
}

void Tfm_lkpcon_main::LockMainForm() {
  // lock_depth_ counts nested entries and is only read for log lines.
  lock_.Enter();
  ++lock_depth_;
}

void Tfm_lkpcon_main::UnlockMainForm() {
  --lock_depth_;
  lock_.Leave();
}

void Tfm_lkpcon_main::Log(const std::string& text, int kind) {
  // Posting keeps every line written on the window's thread in posting order; lparam 0 means
  // synced.
  PostMessage(handle_, kMsgLogLine, static_cast<WPARAM>(kind), 0, text);
}

void Tfm_lkpcon_main::SchedulerLog(const std::string& text, int kind) {
  PostMessage(handle_, kMsgLogLine, static_cast<WPARAM>(kind),
              scheduler_pass_running_ ? kLogLineUnsynced : 0, text);
}

// The kind's rule decides whether the line reaches the status line, events window and console; the
// file always gets it, and the warning icon changes only when the rule says show or hide.
void Tfm_lkpcon_main::WriteLogLine(const std::string& text, int kind, bool sync) {
  const std::string line = FormatLogLine(Now(), text);
  const TLogKindRule rule = LogKindRule(kind);
  if (rule.on_screen) {
    Panel5->SetCaption("  " + line);
    Panel5->setToolTip(PlainToolTip(ToQString(line)));
    if (rule.icon != TWarningIcon::kKeep) Image4->setVisible(rule.icon == TWarningIcon::kShow);
    if (events_form_) events_form_->AddEventLine(line, static_cast<uint8_t>(kind));
    if (headless_) std::cout << line << std::endl;
  }
  log_file_->Write(kind, line, sync);
  // A loss the log file reports is written as a kind-1 line through this same method.
  if (const std::string loss = log_file_->TakeLoss(); !loss.empty()) WriteLogLine(loss, 1);
}

void Tfm_lkpcon_main::ShowStatusText(const std::string& text) {
  PostMessage(handle_, kMsgShowStatus, 0, 0, text);
}

void Tfm_lkpcon_main::HideStatusText() {
  PostMessage(handle_, kMsgHideStatus);
}

bool Tfm_lkpcon_main::StatusTextShown() const {
  return !Panel4->isHidden();
}

bool Tfm_lkpcon_main::WarningIconShown() const {
  return !Image4->isHidden();
}

std::string Tfm_lkpcon_main::StatusLine() const {
  return Panel5->Caption();
}

void Tfm_lkpcon_main::LayoutStatusPanel() {
  // Centres the status panel in the window.
  Panel4->move((width() - Panel4->width()) / 2, (height() - Panel4->height()) / 2);
}

}  // namespace lkp
