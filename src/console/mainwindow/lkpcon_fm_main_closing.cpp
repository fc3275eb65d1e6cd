// How the main window closes: hidden by a close of its own, stopped by a close request from
// outside, ended by the exit command or the end of the session.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

#include "base/banner_downloader.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/tray_icon.h"

namespace lkp {

bool Tfm_lkpcon_main::FormCloseQuery() {
  if (QCoreApplication::closingDown()) close_reason_ = TMainCloseReason::kTerminating;
  if (close_reason_ != TMainCloseReason::kNone) {
    closing_ = true;
    StopTimersForQuit();
  }
  EngineControl(true);
  // Also when the engine was busy and did not stop: the recording is closed before the end.
  if (closing_) StopRecording();
  WriteLogLine("fm_lkpcon_main.FormCloseQuery", 6);
  return true;
}

void Tfm_lkpcon_main::StopTimersForQuit() {
  StopMakerTimers();
  Timer_autoerase->stop();
}

void Tfm_lkpcon_main::closeEvent(QCloseEvent* event) {
  event->ignore();
  try {
    if (!FormCloseQuery()) return;
  } catch (const std::exception& error) {
    WriteLogLine(error.what(), 3);
  }
  if (close_reason_ == TMainCloseReason::kNone) {
    // The program stays in the notification area, or on the task bar without one.
    if (headless_) {
      hide();
    } else {
      HideIntoTray(*tray_, *this);
    }
    return;
  }
  StopScheduler();
  try {
    SaveWindowPosition();
  } catch (const std::exception& error) {
    WriteLogLine(error.what(), 3);
  }
  WriteLogLine("fm_lkpcon_main.FormClose", 6);
  hide();
  PostQuitMessage(0);
  // With the quit request standing the stop does not wait: a banner check stalled on the
  // maker's host is let go rather than holding up the end.
  if (banner_downloader_) banner_downloader_->StopThread();
}

void Tfm_lkpcon_main::showEvent(QShowEvent* event) {
  TTranslatedForm::showEvent(event);
  if (switch_handled_) PostQuitMessage(0);
}

void Tfm_lkpcon_main::HookClose() {
  if (close_reason_ == TMainCloseReason::kNone) close_reason_ = TMainCloseReason::kOutside;
  PostMessage(handle_, kMsgStopEngine, 1);
}

void Tfm_lkpcon_main::EndSession() {
  if (!quit_request_ms_) quit_request_ms_ = MonotonicMs();
  // Also closes every window that waits for an answer, which would keep the program from ending.
  PostQuitMessage(0);
  if (closing_) return;  // asked again: the end is under way
  close_reason_ = TMainCloseReason::kOutside;
  // Before the options exist there is nothing to stop or store; start-up sees the request.
  if (options_) close();
}

void Tfm_lkpcon_main::QueryEndSession() {
  close_reason_ = TMainCloseReason::kSessionQuery;
  PostMessage(handle_, kMsgStopEngine, 1);
}

void Tfm_lkpcon_main::ToolButton5Click() {
  if (exit_under_way_ || !EngineControl(true)) return;
  exit_under_way_ = true;
  if (!quit_request_ms_) quit_request_ms_ = MonotonicMs();
  hide();
  close_reason_ = TMainCloseReason::kUserExit;
  close();
}

}  // namespace lkp
