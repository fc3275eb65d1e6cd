// The main window's side of the camera thread: its start and stop, and the frames it delivers.
#include <algorithm>
#include <utility>

#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/mainwindow/lkpcon_thread.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/process.h"
#include "surveillance/vs_common_camera.h"
#include "surveillance/vs_ipcamera.h"

namespace lkp {
namespace {

enum : int {
  stMissingHostNameOrIP = 12,
  stCannotConnect = 13,
  stStopped = 14,
  stConnectingTo = 49,
  stConnectedTo = 50,
  stWaitingForCamera = 54,
};

constexpr int kDebug = 6;
constexpr int kSingleJpegSource = 8;
constexpr int kStuckThreadExitCode = 1;

}  // namespace

bool Tfm_lkpcon_main::CameraHostGiven() {
  // Without it an IP-camera source has nothing to open: the start ends with this one line, and
  // nothing watches or retries it.
  if (!CameraClassOfSource(source_) || !options_->GetHost().empty()) return true;
  Log(LangText(stMissingHostNameOrIP), 1);
  return false;
}

void Tfm_lkpcon_main::StartThread() {
  Log("StartThread - enter", kDebug);
  TLkpThreadSettings settings;
  settings.source = source_;
  settings.host = options_->GetHost();
  settings.port = options_->GetPort();
  settings.user = options_->GetIpUser();
  settings.password = options_->GetIpPassword();
  settings.request = options_->GetIpCommand();
  settings.interval_ms = refresh_interval_ms_;
  settings.text_cannot_connect = LangText(stCannotConnect);
  settings.text_stopped = LangText(stStopped);
  settings.text_connecting_to = LangText(stConnectingTo);
  settings.text_connected_to = LangText(stConnectedTo);
  {
    TMainFormLock lock(*this);
    if (!camera_thread_) {
      camera_thread_ = std::make_shared<TLkpThread>(*this, std::move(settings));
      SetTimer(handle_, kTimerGuardian, kGuardianIntervalMs);
      last_answer_ms_ = MonotonicMs();
      camera_thread_->Start();
      Log("Created a new camera thread", kDebug);
    }
  }
  Log("StartThread - leave", kDebug);
}

void Tfm_lkpcon_main::StopThread() {
  Log("StopThread/LkpThread - enter (" + std::to_string(TraceStep()) + ")", kDebug);
  std::shared_ptr<TLkpThread> thread;
  {
    TMainFormLock lock(*this);
    KillTimer(handle_, kTimerGuardian);
    thread = camera_thread_;
  }
  if (thread) {
    // Ends the camera's lookup, connect or read at once.
    thread->Terminate();
    ShowStatusText(LangText(stWaitingForCamera) + "...");
    // Messages keep flowing meanwhile: the thread's last log lines and frames need them.
    if (!thread->WaitFor(kCameraThreadStopWaitMs)) {
      {
        TMainFormLock lock(*this);
        if (camera_thread_ == thread) camera_thread_.reset();
        request_outstanding_ = false;
        refresh_running_ = false;
      }
      // Never killed: the thread is left to end alone, its frames dropped; the window keeps it
      // so as not to go while the thread can still call it.
      std::erase_if(abandoned_threads_, [](const std::shared_ptr<TLkpThread>& abandoned) {
        return abandoned->Finished().TryWait();
      });
      abandoned_threads_.push_back(thread);
      Log("Camera thread terminating (" +
              std::to_string(reinterpret_cast<uintptr_t>(thread.get())) + ", " +
              std::to_string(LockDepth()) + ")...",
          1);
      Log("Camera thread terminated (" + std::to_string(LockDepth()) + ", " +
              std::to_string(TraceStep()) + ")!",
          1);
    }
    HideStatusText();
  }
  Log("StopThread/LkpThread - leave", kDebug);
}

void Tfm_lkpcon_main::WaitForAbandonedThreads() {
  if (abandoned_threads_.empty()) return;
  const auto threads = std::exchange(abandoned_threads_, {});
  const int64_t deadline_ms = MonotonicMs() + kCameraThreadStopWaitMs;
  for (const std::shared_ptr<TLkpThread>& thread : threads) {
    const int64_t left_ms = std::max<int64_t>(deadline_ms - MonotonicMs(), 0);
    if (thread->WaitFor(static_cast<uint32_t>(left_ms))) continue;
    // Freeing the window now would let the thread write into freed memory.
    WriteLogLine("Camera thread still running at the end; the program ends at once", 1);
    log_file_->Close();
    EndProcessAtOnce(kStuckThreadExitCode);
  }
  // Their last log lines.
  ProcessMessages();
}

void Tfm_lkpcon_main::CameraThreadEnded(const TLkpThread* thread) {
  TMainFormLock lock(*this);
  if (camera_thread_.get() != thread) return;
  camera_thread_.reset();
  // The engine has stopped, by a stop or because the camera could not be opened: the start it
  // was armed for is over.
  armed_at_once_ = false;
}

void Tfm_lkpcon_main::OnCameraBitmapAvailableEvent(TCommonCamera& camera, bool failed) {
  try {
    TMainFormLock lock(*this);
    const bool current = camera_thread_ && camera_thread_->Camera().get() == &camera;
    if (current && frame_taken_ && !failed) {
      if (camera.TakeFrame(picture_)) {
        picture_pending_ = true;
        last_frame_time_ = Now();
        server_frame_time_ = false;
        frame_taken_ = false;
        PostMessage(handle_, kMsgReloadBmp, 0, static_cast<LPARAM>(start_count_));
      }
    }
    if (current) {
      request_outstanding_ = false;
      last_answer_ms_ = MonotonicMs();
    }
  } catch (const std::exception& error) {
    Log(std::string("OnCameraBitmapAvailableEvent: ") + error.what(), 1);
  }
}

void Tfm_lkpcon_main::GrabCameraFrame(TCommonCamera& camera) {
  auto* ip_camera = dynamic_cast<TCommonIPCamera*>(&camera);
  if (source_ != kSingleJpegSource || !ip_camera) {
    camera.ResetFrame();
    camera.GrabFrame();
  } else {
    // One connection per picture.
    try {
      ip_camera->Open();
      camera.ResetFrame();
      camera.GrabFrame();
    } catch (...) {
      ip_camera->Close();
      throw;
    }
    ip_camera->Close();
  }
  // The grab has ended, with a picture or without one (an IC-1000's invalid answer raises no
  // frame event): the next refresh asks again.
  TMainFormLock lock(*this);
  request_outstanding_ = false;
}

}  // namespace lkp
