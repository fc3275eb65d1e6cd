#include "console/mainwindow/lkpcon_thread.h"

#include <algorithm>
#include <utility>

#include "console/mainwindow/lkpcon_fm_main.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/message_loop.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_common_camera.h"
#include "surveillance/vs_ipcam_ic1000.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_models_http.h"
#include "surveillance/vs_ipcamera.h"

namespace lkp {
namespace {

constexpr int kDebug = 6;
// The camera thread wakes on ticks this far apart, whether or not it refreshes.
constexpr int64_t kWakeUpTickMs = 100;

}  // namespace

const TCameraClass* CameraClassOfSource(int source) {
  switch (source) {
    case 1:
      return &TEdimaxIC1000::CameraClass();
    case 2:
      return &TDLinkDCS900Camera::CameraClass();
    case 3:
    case 5:
    case 8:
      return &TConfigHttpIpCamera::CameraClass();
    case 6:
      return &TGembridCAM77Camera::CameraClass();
    case 7:
      return &TEdimaxIC7000::CameraClass();
    default:
      return nullptr;
  }
}

TRefreshPacing::TRefreshPacing(int interval_ms, int64_t tick_ms)
    : interval_ms_(interval_ms),
      tick_ms_(tick_ms),
      start_ms_(MonotonicMs()),
      last_refresh_ms_(start_ms_) {}

int64_t TRefreshPacing::TickAt(int64_t now_ms) const {
  return start_ms_ + (now_ms - start_ms_) / tick_ms_ * tick_ms_;
}

bool TRefreshPacing::TakeDue() {
  // Ticks, not the moments of waking: a wake-up a little earlier after its tick than the one
  // before must not put the refresh off for a whole tick.
  const int64_t tick = TickAt(MonotonicMs());
  if (tick < last_refresh_ms_ + interval_ms_) return false;
  last_refresh_ms_ = tick;
  return true;
}

uint32_t TRefreshPacing::SleepMs() const {
  const int64_t now_ms = MonotonicMs();
  return static_cast<uint32_t>(
      std::clamp<int64_t>(TickAt(now_ms) + tick_ms_ - now_ms, 0, tick_ms_));
}

TLkpThread::TLkpThread(Tfm_lkpcon_main& owner, TLkpThreadSettings settings)
    : owner_(owner), settings_(std::move(settings)) {}

TLkpThread::~TLkpThread() = default;

std::shared_ptr<TCommonCamera> TLkpThread::Camera() {
  std::lock_guard guard(lock_);
  return camera_;
}

void TLkpThread::Wake() {
  std::shared_ptr<TCommonIPCamera> camera;
  {
    std::lock_guard guard(lock_);
    camera = camera_;
  }
  if (camera) camera->CancelForGood();
}

void TLkpThread::Execute() {
  try {
    const std::string text = settings_.text_connecting_to + " " + settings_.host + "...";
    owner_.ShowStatusText(text);
    owner_.Log(text, 0);
    if (const std::shared_ptr<TCommonIPCamera> camera = CreateCamera()) {
      if (OpenCamera(*camera)) RunLoop(*camera);
      owner_.Log(settings_.text_stopped, 0);
      owner_.SourceClosed(settings_.text_stopped, this);
    }
  } catch (const std::exception& error) {
    owner_.Log(error.what(), 1);
  }
  owner_.HideStatusText();
  std::shared_ptr<TCommonIPCamera> camera;
  {
    std::lock_guard guard(lock_);
    camera = std::move(camera_);
  }
  owner_.CameraThreadEnded(this);
  // The camera belongs to this thread's window: it goes here, after the owner let go of it.
  camera.reset();
}

std::shared_ptr<TCommonIPCamera> TLkpThread::CreateCamera() {
  const TCameraClass* camera_class = CameraClassOfSource(settings_.source);
  if (!camera_class) return nullptr;
  try {
    InitCameraClassManager();
    std::unique_ptr<TCommonCamera> created = camera_class->create();
    if (!dynamic_cast<TCommonIPCamera*>(created.get())) throw Exception("Invalid class typecast");
    std::shared_ptr<TCommonIPCamera> camera(static_cast<TCommonIPCamera*>(created.release()));
    if (auto* configured = dynamic_cast<TConfigHttpIpCamera*>(camera.get())) {
      configured->SetRequestText(settings_.request);
      configured->SetStreamMode(settings_.source == 8 ? TCommonIPCamera::kSingleJpeg
                                                      : TCommonIPCamera::kMjpegStream);
    }
    camera->SetFrameEvent([this](TCommonCamera& sender, bool failed, TDateTime) {
      owner_.OnCameraBitmapAvailableEvent(sender, failed);
    });
    camera->SetLogEvent([this](TCommonCamera&, const std::string& text, uint8_t level) {
      if (camera_lines_wanted_) owner_.ObjectLog(text, level);
    });
    camera->SetProgressEvent([this](TCommonCamera&, int step) { owner_.SetTraceStep(step); });
    camera->SetConnection(settings_.host, settings_.user, settings_.port, settings_.password);
    {
      std::lock_guard guard(lock_);
      camera_ = camera;
    }
    // A stop that came before the camera was there to be given up.
    if (Terminated()) camera->CancelForGood();
    return camera;
  } catch (const std::exception& error) {
    owner_.Log(settings_.text_cannot_connect + " \"" + error.what() + "\".", 0);
    return nullptr;
  }
}

bool TLkpThread::OpenCamera(TCommonIPCamera& camera) {
  std::string told_cause;
  while (!Terminated()) {
    try {
      camera.Open();
      camera_opened_ = true;
      owner_.HideStatusText();
      owner_.Log(settings_.text_connected_to + " " + settings_.host, 0);
      return true;
    } catch (const EIPCameraRefreshFailed& error) {
      // The camera answers, without pictures for now: the refreshes ask it again and count.
      camera_opened_ = true;
      owner_.HideStatusText();
      owner_.RefreshFailed(error.what(), false);
      return true;
    } catch (const std::exception& error) {
      // What the stop ended (a cancelled connect or read) is no failure.
      if (!Terminated()) TellOpenFailure(error.what(), told_cause);
    }
    // Whatever the failed opening left (a connection with an answer that was refused) goes.
    camera.Close();
    SleepUnlessTerminated(kOpenRetryMs);
  }
  return false;
}

void TLkpThread::TellOpenFailure(const std::string& cause, std::string& told_cause) {
  const bool new_cause = cause != told_cause;
  // The camera's own lines (the answer's headers) first: they tell why.
  camera_lines_wanted_ = new_cause;
  DispatchThreadMessages();
  camera_lines_wanted_ = true;
  if (!new_cause) return;
  told_cause = cause;
  owner_.HideStatusText();
  owner_.Log(settings_.text_cannot_connect + " \"" + cause + "\".", 0);
}

void TLkpThread::RunLoop(TCommonIPCamera& camera) {
  TRefreshPacing pacing(settings_.interval_ms, kWakeUpTickMs);
  while (!Terminated()) {
    owner_.SetTraceStep(0);
    if (pacing.TakeDue()) {
      owner_.SetTraceStep(1);
      owner_.Timer1Timer(&camera);
      owner_.SetTraceStep(2);
    }
    if (Terminated()) break;
    DispatchThreadMessages();
    SleepUnlessTerminated(pacing.SleepMs());
  }
  owner_.Log("LkpThread/TermReq", kDebug);
  owner_.SetTraceStep(3);
  owner_.SetTraceStep(4);
  try {
    camera.Close();
  } catch (const std::exception& error) {
    owner_.Log(error.what(), 1);
  }
  // The camera's last lines, before its window goes with it.
  DispatchThreadMessages();
  owner_.SetTraceStep(5);
}

}  // namespace lkp
