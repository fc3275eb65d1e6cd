#include "console/mainwindow/lkpcon_thread.h"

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
constexpr uint32_t kWakeUpTickMs = 100;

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

int64_t TRefreshPacing::CurrentTickMs() const {
  return start_ms_ + (MonotonicMs() - start_ms_) / tick_ms_ * tick_ms_;
}

bool TRefreshPacing::TakeDue() {
  // Ticks, not the moments of waking: a wake-up a little earlier after its tick than the one
  // before must not put the refresh off for a whole tick.
  const int64_t tick = CurrentTickMs();
  if (tick < last_refresh_ms_ + interval_ms_) return false;
  last_refresh_ms_ = tick;
  return true;
}

int64_t TRefreshPacing::SleepMs() const {
  return CurrentTickMs() + tick_ms_ - MonotonicMs();
}

TLkpThread::TLkpThread(Tfm_lkpcon_main& owner, TLkpThreadSettings settings)
    : owner_(owner), settings_(std::move(settings)) {}

TLkpThread::~TLkpThread() = default;

std::shared_ptr<TCommonCamera> TLkpThread::Camera() {
  std::lock_guard guard(lock_);
  return camera_;
}

void TLkpThread::RequestStop() {
  Terminate();
  if (const std::shared_ptr<TCommonCamera> camera = Camera()) camera->CancelGrab();
}

void TLkpThread::Execute() {
  try {
    if (settings_.host.empty()) {
      owner_.Log(settings_.text_missing_host, 1);
    } else {
      const std::string text = settings_.text_connecting_to + " " + settings_.host + "...";
      owner_.ShowStatusText(text);
      owner_.Log(text, 0);
      OpenCamera();
      owner_.HideStatusText();
      if (Camera()) RunLoop();
    }
  } catch (const std::exception& error) {
    owner_.Log(error.what(), 1);
  }
  std::shared_ptr<TCommonCamera> camera;
  {
    std::lock_guard guard(lock_);
    camera = std::move(camera_);
  }
  owner_.CameraThreadEnded(this);
  // The camera belongs to this thread's window: it goes here, after the owner let go of it.
  camera.reset();
}

void TLkpThread::OpenCamera() {
  const TCameraClass* camera_class = CameraClassOfSource(settings_.source);
  if (!camera_class) return;
  std::shared_ptr<TCommonCamera> camera;
  try {
    InitCameraClassManager();
    camera = camera_class->create();
    auto* ip_camera = dynamic_cast<TCommonIPCamera*>(camera.get());
    if (!ip_camera) throw Exception("Invalid class typecast");
    if (auto* configured = dynamic_cast<TConfigHttpIpCamera*>(camera.get())) {
      configured->SetRequestText(settings_.request);
      configured->SetStreamMode(settings_.source == 8 ? TCommonIPCamera::kSingleJpeg
                                                      : TCommonIPCamera::kMjpegStream);
    }
    camera->SetFrameEvent([this](TCommonCamera& sender, bool failed, TDateTime) {
      owner_.OnCameraBitmapAvailableEvent(sender, failed);
    });
    camera->SetLogEvent([this](TCommonCamera&, const std::string& text, uint8_t level) {
      owner_.ObjectLog(text, level);
    });
    camera->SetProgressEvent([this](TCommonCamera&, int step) { owner_.SetTraceStep(step); });
    ip_camera->SetConnection(settings_.host, settings_.user, settings_.port, settings_.password);
    bool opened = true;
    try {
      ip_camera->Open();
    } catch (const EIPCameraRefreshFailed& error) {
      // The camera answers, without pictures for now: the refreshes ask it again and count.
      opened = false;
      owner_.RefreshFailed(error.what(), false);
    }
    {
      std::lock_guard guard(lock_);
      camera_ = camera;
    }
    if (opened) owner_.Log(settings_.text_connected_to + " " + settings_.host, 0);
  } catch (const std::exception& error) {
    // The camera's own lines (the answer's headers) first: they tell why.
    DispatchThreadMessages();
    owner_.HideStatusText();
    owner_.Log(settings_.text_cannot_connect + " \"" + error.what() + "\".", 0);
  }
}

void TLkpThread::RunLoop() {
  const std::shared_ptr<TCommonCamera> camera = Camera();
  TRefreshPacing pacing(settings_.interval_ms, kWakeUpTickMs);
  while (!Terminated()) {
    owner_.SetTraceStep(0);
    if (pacing.TakeDue()) {
      owner_.SetTraceStep(1);
      owner_.Timer1Timer(camera.get());
      owner_.SetTraceStep(2);
    }
    if (Terminated()) break;
    DispatchThreadMessages();
    SleepUnlessTerminated(static_cast<uint32_t>(pacing.SleepMs()));
  }
  owner_.Log("LkpThread/TermReq", kDebug);
  owner_.SetTraceStep(3);
  owner_.SetTraceStep(4);
  try {
    dynamic_cast<TCommonIPCamera&>(*camera).Close();
  } catch (const std::exception& error) {
    owner_.Log(error.what(), 1);
  }
  // The camera's last lines, before its window goes with it.
  DispatchThreadMessages();
  owner_.SetTraceStep(5);
  owner_.Log(settings_.text_stopped, 0);
  owner_.SourceClosed(settings_.text_stopped, this);
}

}  // namespace lkp
