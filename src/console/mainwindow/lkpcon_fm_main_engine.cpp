// Start and stop of the picture source, the refresh routine, the guardian, the stop-and-reconnect
// rule with its timed retry, and the capture manager of local devices.
#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/kv_exceptions.h"
#include "base/tools.h"
#include "camserver/vs_comm_protocol_client.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/engine/lkpcon_motion_alarm.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_thread.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/string_list.h"
#include "platform/window_gate.h"
#include "platform/windows1250.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

enum : int {
  stMissingIP = 11,
  stCannotConnect = 13,
  stStopped = 14,
  stConnected = 18,
  stConnectingTo = 49,
  stConnectedTo = 50,
  stLocalCameraNotSelected = 51,
  stConnectingToLocalCamera = 52,
  stCameraNotResponding = 82,
};

// Status-mail events.
enum : int { kMailMonitoringStarted = 6, kMailMonitoringStopped = 7 };

constexpr int kDebug = 6;
constexpr int kServerSource = 0;
constexpr int kLocalSource = 4;
constexpr int kMaxLinkErrors = 4;
constexpr int kMaxRefreshErrors = 10;
constexpr int kGuardianMinimumMs = 30000;
constexpr uint32_t kDetectionHoldOffMs = 5000;

}  // namespace

bool Tfm_lkpcon_main::EngineControl(bool stop, bool no_sending_timers, int tag) {
  Log("EngineControl - enter: " + std::to_string(stop) + " " + std::to_string(tag) + " " +
          std::to_string(IsEngineActive()),
      kDebug);
  {
    TMainFormLock lock(*this);
    if (engine_control_busy_) {
      // A stop that comes while a start or stop runs (a click while it waits with messages
      // flowing) is carried out once that one has finished: a Stop is never lost.
      if (stop) stop_when_free_ = true;
      Log("EngineControl - leave", kDebug);
      return false;
    }
    engine_control_busy_ = true;
  }
  // The login prompt waits until this has returned: a device settling keeps messages flowing,
  // and the camera must not wait for somebody at the keyboard.
  const TWindowGate::THold prompt_waits(*gate_);
  // A start or stop of the user's ends an automatic retry.
  if (!automatic_call_) CancelReconnect();
  bool result = false;
  try {
    if (stop || IsEngineActive()) {
      StopRecording();
      StopEngineSource();
      {
        TMainFormLock lock(*this);
        request_outstanding_ = false;
      }
      CloseConnection();
      result = true;
      if (!automatic_call_) stopped_by_user_ = true;
    } else {
      if (!automatic_call_) stopped_by_user_ = false;
      result = StartEngine(no_sending_timers);
    }
    // Play and the reconnect arm the start they were set for, not the starts after it.
    if (!result || !IsEngineActive()) {
      TMainFormLock lock(*this);
      armed_at_once_ = false;
    }
  } catch (...) {
    {
      TMainFormLock lock(*this);
      engine_control_busy_ = false;
    }
    PostScheduledLeftWhileBusy();
    // Also after a failed start: the Stop is carried out, not left for a later call to find.
    if (std::exchange(stop_when_free_, false)) {
      try {
        StopLeftWhileBusy();
      } catch (const std::exception& error) {
        Log(std::string("EngineControl: ") + error.what(), 1);
      }
    }
    throw;
  }
  {
    TMainFormLock lock(*this);
    engine_control_busy_ = false;
  }
  PostScheduledLeftWhileBusy();
  if (std::exchange(stop_when_free_, false)) StopLeftWhileBusy();
  Log("EngineControl - leave", kDebug);
  return result;
}

bool Tfm_lkpcon_main::EngineControlBusy() {
  TMainFormLock lock(*this);
  return engine_control_busy_;
}

void Tfm_lkpcon_main::StopLeftWhileBusy() {
  // As the user's own: it ends an automatic retry, and nothing reconnects until the next start.
  const bool automatic = std::exchange(automatic_call_, false);
  if (IsEngineActive()) {
    EngineControl(true);
  } else {
    // The call it waited for stopped the source already.
    CancelReconnect();
    stopped_by_user_ = true;
  }
  automatic_call_ = automatic;
}

bool Tfm_lkpcon_main::StartRefused() {
  TMainFormLock lock(*this);
  return exit_under_way_ || destroying_ || closing_;
}

void Tfm_lkpcon_main::StopEngineSource() {
  switch (source_) {
    case kServerSource:
      KillTimer(handle_, kTimerRefresh);
      KillTimer(handle_, kTimerGuardian);
      // A link that is up says so as it closes (CloseConnection): one "Stopped", not two.
      if (!IsEngineActive()) Log(LangText(stStopped), 0);
      break;
    case kLocalSource:
      if (capture_manager_ && capture_manager_->IsCapturing()) {
        capture_manager_->StopCapture();
        Log(LangText(stStopped), 0);
      }
      break;
    default:
      StopThread();
      break;
  }
}

bool Tfm_lkpcon_main::StartEngine(bool no_sending_timers) {
  {
    TMainFormLock lock(*this);
    if (StartRefused()) return true;
    frame_taken_ = true;
    ++start_count_;
    source_ = options_->GetVideoSource();
    refresh_interval_ms_ = options_->GetRefreshIntervalMs();
  }
  // No picture of an earlier link passes for this one's.
  Image1->setVisible(false);
  if (!CameraHostGiven()) return false;
  Log("Do open connection...", kDebug);
  if (!OpenConnection()) return false;
  {
    TMainFormLock lock(*this);
    connect_failed_ = false;
  }
  switch (source_) {
    case kServerSource: {
      TMainFormLock lock(*this);
      SetTimer(handle_, kTimerRefresh, static_cast<uint32_t>(refresh_interval_ms_));
      last_answer_ms_ = MonotonicMs();
      SetTimer(handle_, kTimerGuardian, kGuardianIntervalMs);
      server_password_ = ScrambleText(Utf8ToWindows1250(options_->GetServerPassword()));
      break;
    }
    case kLocalSource:
      // Outside the lock: the capture thread's frames take it while the device settles.
      try {
        capture_manager_->StartCapture(refresh_interval_ms_);
        Log(LangText(stConnectedTo) + " " + options_->GetLocalDeviceName(), 0);
      } catch (const std::exception& error) {
        TMainFormLock lock(*this);
        connect_failed_ = true;
        Log(error.what(), 1);
      }
      break;
    default:
      StartThread();
      break;
  }
  {
    TMainFormLock lock(*this);
    if (connect_failed_) return false;
    // A reconnect ends the failed refreshes that asked for it, so it starts their count again;
    // the link errors go on counting over the rule's own reconnects, which keeps those from
    // storming.
    refresh_errors_ = 0;
    if (!automatic_call_) link_errors_ = 0;
    engine_start_ms_ = MonotonicMs();
  }
  if (options_->GetRecordAtStart()) StartRecording();
  if (!no_sending_timers) {
    StartMailSending();
    StartFtpSending();
  }
  return true;
}

bool Tfm_lkpcon_main::IsEngineActive() {
  TMainFormLock lock(*this);
  return protocol_ || camera_thread_ || (capture_manager_ && capture_manager_->IsCapturing());
}

bool Tfm_lkpcon_main::OpenConnection() {
  bool result = false;
  try {
    switch (source_) {
      case kServerSource:
        result = socket_ ? true : OpenServerLink();
        break;
      case kLocalSource: {
        const std::string device = options_->GetLocalDeviceName();
        if (device.empty()) {
          Complain(LangText(stLocalCameraNotSelected));
          break;
        }
        Log(LangText(stConnectingToLocalCamera) + " " + device + "...", 0);
        result = InitializeVDM();
        break;
      }
      default:
        result = true;  // the camera thread opens the camera
        break;
    }
    if (result) CreateCompanions();
  } catch (const std::exception& error) {
    Log(LangText(stCannotConnect) + " \"" + error.what() + "\".", 1);
  }
  return result;
}

bool Tfm_lkpcon_main::OpenServerLink() {
  const std::string host = options_->GetHost();
  if (host.empty()) {
    Complain(LangText(stMissingIP));
    return false;
  }
  auto socket = std::make_unique<TClientSocket>();
  auto protocol = std::make_unique<TCommunicationProtocol>(*socket, kProtocolSignature);
  protocol->SetOnData([this](TBaseCommunicationProtocol&, const TCommHeader& header,
                             TGlobalMemoryStream& payload) { ServerLinkData(header, payload); });
  socket->OnConnect = [this](TClientSocket&) { ServerLinkConnected(); };
  socket->OnRead = [this](TClientSocket&, const uint8_t* data, size_t count) {
    ServerLinkRead(data, count);
  };
  // A peer's close ends the link as a reset would: waiting for the guardian would show a stale
  // picture as live.
  socket->OnDisconnect = [this](TClientSocket&) { ServerLinkError(kConnectionReset); };
  socket->OnError = [this](TClientSocket&, int error) { ServerLinkError(error); };
  Log(LangText(stConnectingTo) + " " + host + "...", 0);
  TClientSocket* opening = socket.get();
  {
    TMainFormLock lock(*this);
    server_host_ = host;
    socket_connected_ = false;
    protocol_ = std::move(protocol);
    socket_ = std::move(socket);
  }
  try {
    opening->Open(host, options_->GetPort());
  } catch (...) {
    std::unique_ptr<TClientSocket> failed;
    std::unique_ptr<TCommunicationProtocol> failed_protocol;
    {
      TMainFormLock lock(*this);
      failed_protocol = std::move(protocol_);
      failed = std::move(socket_);
    }
    throw;
  }
  return true;
}

void Tfm_lkpcon_main::CreateCompanions() {
  TLkpconStore& store = options_->Store();
  auto detector = std::make_shared<TMotionDetector>(TMotionDetector::kBlockGridAlgorithm, nullptr);
  detector->SetSensitivity(store.Read(rk::RK_LKPCON_MS));
  detector->SetColorDepth(store.Read(rk::RK_LKPCON_CS));
  detector->SetIlluminationLevel(store.Read(rk::RK_LKPCON_ILM));
  detector->SuspendDetection(kDetectionHoldOffMs);
  auto overlay = options_->GetTextIntoImage();
  ConfigureDelivery();
  TMainFormLock lock(*this);
  if (!detector_) detector_ = std::move(detector);
  overlay_ = std::move(overlay);
}

void Tfm_lkpcon_main::CloseConnection() {
  try {
    const bool was_active = IsEngineActive();
    const bool keep_delivery = DeliveryOutlivesClose();
    Image1->setVisible(false);
    Log("CloseConnection/StopSmtp", kDebug);
    StopMailSending();
    Log("CloseConnection/StopFtp", kDebug);
    StopFtpSending();
    std::unique_ptr<TClientSocket> socket;
    std::unique_ptr<TCommunicationProtocol> protocol;
    std::unique_ptr<Tdm_vs_smtp> smtp;
    std::unique_ptr<Tdm_vs_ftp> ftp;
    {
      TMainFormLock lock(*this);
      socket = std::move(socket_);
      protocol = std::move(protocol_);
      socket_connected_ = false;
      detector_.reset();
      if (!keep_delivery) {
        smtp = std::move(smtp_);
        ftp = std::move(ftp_);
      }
    }
    // Outside the lock: the capture thread and the sending threads take it while they end.
    if (socket) socket->Close();
    if (capture_manager_) capture_manager_->StopCapture();
    protocol.reset();
    socket.reset();
    EndDelivery(std::move(smtp), std::move(ftp));
    HideStatusText();
    if (was_active) Log(LangText(stStopped), 0);
    SourceClosed(LangText(stStopped));
    ProcessMessages();
  } catch (const std::exception& error) {
    Log(std::string("CloseConnection: ") + error.what(), 1);
    throw;
  }
}

void Tfm_lkpcon_main::Timer1Timer(TCommonCamera* camera) {
  SetTraceStep(10);
  bool outstanding = false;
  {
    TMainFormLock lock(*this);
    outstanding = request_outstanding_ && !destroying_;
    if (refresh_running_ || refresh_failed_start_ == start_count_) return;
    refresh_running_ = true;
  }
  try {
    if (outstanding) {
      SetTraceStep(11);
      TMainFormLock lock(*this);
      if (source_ == kServerSource && protocol_) SendFrameRequest();
    } else {
      SetTraceStep(12);
      {
        TMainFormLock lock(*this);
        request_outstanding_ = true;
        last_request_ms_ = MonotonicMs();
        if (source_ == kServerSource && protocol_) SendFrameRequest();
      }
      if (camera && source_ != kServerSource && source_ != kLocalSource) GrabCameraFrame(*camera);
      SetTraceStep(13);
    }
  } catch (const EKvReadCancelled&) {
    // Only a stop cancels a camera's read: nothing failed, and nothing is to be reconnected.
  } catch (const EIPCameraRefreshFailed& error) {
    {
      // An answer, if no picture: the next refresh asks again and the guardian stays calm.
      TMainFormLock lock(*this);
      request_outstanding_ = false;
      last_answer_ms_ = MonotonicMs();
    }
    RefreshFailed(error.what(), false);
  } catch (const std::exception& error) {
    RefreshFailed(error.what(), true);
  }
  SetTraceStep(14);
  TMainFormLock lock(*this);
  refresh_running_ = false;
}

void Tfm_lkpcon_main::RefreshFailed(const std::string& reason, bool reconnect) {
  Log(std::string("Reload camera image error: ") + reason, 1);
  {
    TMainFormLock lock(*this);
    const bool limit_reached = ++refresh_errors_ >= kMaxRefreshErrors;
    if (!reconnect && !limit_reached) return;
    // The stop asked for below comes when the window gets to it; until then this connection
    // is not asked again, so that each connection counts one failure however late that is.
    refresh_failed_start_ = start_count_;
  }
  if (reconnect) {
    ObjectLog(reason, 2);
  } else {
    StopAndReconnect();
  }
}

void Tfm_lkpcon_main::StopAndReconnect() {
  {
    TMainFormLock lock(*this);
    ++link_errors_;
  }
  PostMessage(handle_, kMsgStopEngine, 0);
}

void Tfm_lkpcon_main::Timer_guardianTimer() {
  if (destroying_ || !options_) return;
  try {
    bool silent = false;
    {
      TMainFormLock lock(*this);
      const int64_t limit_ms =
          std::max<int64_t>(3 * int64_t{refresh_interval_ms_}, kGuardianMinimumMs);
      const int64_t now_ms = MonotonicMs();
      // A camera thread still opening its camera tries again by itself; silence counts from the
      // opening.
      if (camera_thread_ && !camera_thread_->CameraOpened()) last_answer_ms_ = now_ms;
      if (last_answer_ms_ + limit_ms < now_ms) {
        last_answer_ms_ = now_ms;
        silent = true;
      }
    }
    if (!silent) return;
    Log(LangText(stCameraNotResponding) + " (" + std::to_string(TraceStep()) + ")", 1);
    PostMessage(handle_, kMsgStopEngine, 0);
  } catch (const std::exception& error) {
    Log(std::string("Timer_guardian: ") + error.what(), 1);
  }
}

void Tfm_lkpcon_main::ObjectLog(const std::string& text, int kind) {
  if (kind == 2 || kind == 3) {
    StopAndReconnect();
  } else if (kind == 5) {
    PostMessage(handle_, kMsgStopEngine, 1);
  }
  Log(text, kind);
}

void Tfm_lkpcon_main::SourceOpened() {
  {
    TMainFormLock lock(*this);
    if (std::exchange(source_open_, true)) return;
  }
  SendStatusMail(LangText(stConnected), kMailMonitoringStarted);
}

void Tfm_lkpcon_main::SourceClosed(const std::string& text, const TLkpThread* thread) {
  {
    TMainFormLock lock(*this);
    if ((thread && camera_thread_.get() != thread) || !std::exchange(source_open_, false)) return;
  }
  SendStatusMail(text, kMailMonitoringStopped);
}

bool Tfm_lkpcon_main::AlarmsArmed() {
  TMainFormLock lock(*this);
  return AlarmsArmedNow(armed_at_once_, engine_start_ms_, options_->GetLeavingDelayMs());
}

void Tfm_lkpcon_main::WMStopEngine(WPARAM stop_for_good, LPARAM tag) {
  Log("WMStopEngine - enter (" + std::to_string(IsEngineActive()) + ")", kDebug);
  {
    TMainFormLock lock(*this);
    if (stop_engine_busy_ || engine_control_busy_) {
      // Kept, not lost: a stop for good stays one, and a busy engine is asked again later.
      KeepPendingStop(stop_for_good, tag, !stop_engine_busy_);
      return;
    }
    stop_engine_busy_ = true;
  }
  QWidget* play = findChild<QWidget*>("CMSButton28");
  if (play) play->setEnabled(false);
  const auto finish = [&] {
    if (play) play->setEnabled(true);
    TMainFormLock lock(*this);
    stop_engine_busy_ = false;
  };
  try {
    const bool was_recording = IsRecording();
    bool stopped = true;
    if (IsEngineActive()) {
      automatic_call_ = true;
      stopped = EngineControl(true, false, tag > 0);
      automatic_call_ = false;
      if (!stopped) KeepPendingStop(stop_for_good, tag, true);
    }
    if (stopped) {
      if (stop_for_good) {
        CancelReconnect();
      } else if (!StartRefused() && !stopped_by_user_ &&
                 options_->Store().Read(rk::RK_LKPCON_ARC)) {
        // (A failure queued before the user's stop reaches here after it: it restarts nothing.)
        bool reconnect = false;
        {
          TMainFormLock lock(*this);
          reconnect = !connect_failed_ && link_errors_ < kMaxLinkErrors;
        }
        bool started = false;
        if (reconnect) {
          automatic_reconnect_ = true;
          armed_at_once_ = true;
          automatic_call_ = true;
          started = EngineControl(false) && IsEngineActive();
          automatic_call_ = false;
          if (started && was_recording && !IsRecording()) StartRecording();
        }
        if (!started && (reconnect || automatic_reconnect_)) ScheduleReconnect(was_recording);
      }
    }
  } catch (const std::exception& error) {
    automatic_call_ = false;
    finish();
    Log(std::string("WMStopEngine: ") + error.what(), 1);
    throw;
  }
  finish();
  Log("WMStopEngine - leave", kDebug);
  // A stop for good that came while this one ran.
  bool for_good_pending = false;
  LPARAM pending_tag = 0;
  {
    TMainFormLock lock(*this);
    if (stop_pending_ && !stop_retry_armed_) {
      for_good_pending = pending_stop_for_good_ && stop_for_good == 0;
      pending_tag = pending_stop_tag_;
      ClearPendingStop();
    }
  }
  if (for_good_pending) PostMessage(handle_, kMsgStopEngine, 1, pending_tag);
}

void Tfm_lkpcon_main::KeepPendingStop(WPARAM stop_for_good, LPARAM tag, bool arm_retry) {
  TMainFormLock lock(*this);
  stop_pending_ = true;
  pending_stop_for_good_ = pending_stop_for_good_ || stop_for_good != 0;
  pending_stop_tag_ = std::max(pending_stop_tag_, tag);
  if (arm_retry && !stop_retry_armed_) {
    stop_retry_armed_ = true;
    SetTimer(handle_, kTimerStopRetry, kStopRetryMs);
  }
}

void Tfm_lkpcon_main::ClearPendingStop() {
  stop_pending_ = false;
  pending_stop_for_good_ = false;
  pending_stop_tag_ = 0;
}

void Tfm_lkpcon_main::StopRetryTimerTimer() {
  WPARAM stop_for_good = 0;
  LPARAM tag = 0;
  {
    TMainFormLock lock(*this);
    KillTimer(handle_, kTimerStopRetry);
    stop_retry_armed_ = false;
    if (!stop_pending_) return;
    stop_for_good = pending_stop_for_good_ ? 1 : 0;
    tag = pending_stop_tag_;
    ClearPendingStop();
  }
  WMStopEngine(stop_for_good, tag);
}

void Tfm_lkpcon_main::ScheduleReconnect(bool reopen_recording) {
  // A Stop carried out during the failed start holds.
  if (reconnect_scheduled_ || stopped_by_user_) return;
  reconnect_scheduled_ = true;
  reconnect_reopens_recording_ = reopen_recording;
  SetTimer(handle_, kTimerReconnect, kReconnectRetryMs);
}

void Tfm_lkpcon_main::CancelReconnect() {
  if (reconnect_scheduled_) KillTimer(handle_, kTimerReconnect);
  reconnect_scheduled_ = false;
  reconnect_reopens_recording_ = false;
  automatic_reconnect_ = false;
  refusal_logged_ = false;
}

void Tfm_lkpcon_main::ReconnectTimerTimer() {
  // A tick already queued when a stop for good ended the retry.
  if (!reconnect_scheduled_) return;
  if (StartRefused()) {
    CancelReconnect();
    return;
  }
  // The last try is still connecting, or a start or stop is under way: the next tick tries again.
  if (IsEngineActive() || EngineControlBusy()) return;
  armed_at_once_ = true;
  automatic_call_ = true;
  bool started = false;
  try {
    started = EngineControl(false) && IsEngineActive();
  } catch (...) {
    automatic_call_ = false;
    throw;
  }
  automatic_call_ = false;
  if (started && reconnect_reopens_recording_ && !IsRecording()) StartRecording();
}

void Tfm_lkpcon_main::Complain(const std::string& text) {
  if (headless_) {
    Log(text, 1);
  } else {
    ShowMessage(text);
  }
}

bool Tfm_lkpcon_main::InitializeVDM() {
  try {
    if (!capture_manager_) {
      capture_manager_ = std::make_unique<TVideoDeviceManager>();
      const std::string device = options_ ? options_->GetLocalDeviceName() : std::string();
      TStringList names;
      capture_manager_->GetDeviceNames(names);
      if (!device.empty() && names.IndexOf(device) >= 0) {
        capture_manager_->OpenDevice(device);
        capture_manager_->ActivateDevice(device);
        capture_manager_->PrepareCurrentDevice();
        TIndexedTexts formats;
        capture_manager_->GetMediaFormats(device, formats);
        const std::string wanted = options_->GetLocalFormat();
        for (const TIndexedText& format : formats) {
          if (format.text != wanted) continue;
          capture_manager_->SetCurrentFormat(format.value);
          break;
        }
      }
    }
    capture_manager_->SetOnFrame([this](TVideoDeviceManager&, TVideoDevice& device) {
      TMainFormLock lock(*this);
      if (device.CopyFrameToBitmap(picture_)) picture_pending_ = true;
      last_frame_time_ = Now();
      server_frame_time_ = false;
      PostMessage(handle_, kMsgReloadBmp, 0, static_cast<LPARAM>(start_count_));
      request_outstanding_ = false;
      last_answer_ms_ = MonotonicMs();
    });
    capture_manager_->SetOnLog(
        [this](const std::string& text, int level) { Log(text, level != 0 ? 3 : 0); });
  } catch (const std::exception& error) {
    throw Exception(std::string("InitializeVDM: ") + error.what());
  }
  return true;
}

TVideoDeviceManager& Tfm_lkpcon_main::GetCaptureManager() {
  InitializeVDM();
  return *capture_manager_;
}

void Tfm_lkpcon_main::ReleaseCaptureManager() {
  std::unique_ptr<TVideoDeviceManager> manager;
  {
    TMainFormLock lock(*this);
    manager = std::move(capture_manager_);
  }
  if (manager) manager->StopCapture();
}

}  // namespace lkp
