/*
 * Base camera behaviour: a hidden window on the creating thread turns posted log messages into log
 * events and WM_TIMER into the abort flag, and every event handler is copied under lock_ and
 * called after the lock is released. Settings are saved by building the whole record in memory
 * before writing, and loaded by reading everything before applying it under the lock. The
 * recording state is derived from the flag, the detector and motion gating. The JPEG thumbnail is
 * cached until ClearThumbnail.
 */
#include "surveillance/vs_common_camera.h"

#include <mutex>

#include "base/imgtools.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "surveillance/vs_camera_command_scheduler.h"
#include "surveillance/vs_camera_settings.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

uint32_t LogMessage() {
  // Registered once per process; PostCameraLog and WindowProc both depend on this same id.
  static const uint32_t message = RegisterWindowMessage("WM_ADDCAMERALOGMESSAGE");
  return message;
}

void EmptyStream(TStream& stream) {
  stream.SetSize(0);
  stream.SetPosition(0);
}

}  // namespace

// The window belongs to the constructing thread, which must also destroy the camera and dispatch
// its messages.
TCommonCamera::TCommonCamera()
    : window_(AllocateHWnd([this](TMessage& message) { return WindowProc(message); })),
      scheduler_(std::make_unique<TCameraCommandScheduler>()) {}

TCommonCamera::~TCommonCamera() {
  DeallocateHWnd(window_);
}

LRESULT TCommonCamera::WindowProc(TMessage& message) {
  if (message.message == WM_TIMER) {
    // The flag stays set until someone clears it with SetTimerTick(false).
    SetTimerTick(true);
  } else if (message.message == LogMessage()) {
    const std::string* text = message.Payload<std::string>();
    TLogEvent event;
    {
      std::lock_guard guard(lock_);
      // The handler is copied under the lock and called outside it, so the handler may call back
      // into the camera.
      event = on_log_;
    }
    if (text && event) {
      try {
        // The level travels in the low byte of lparam, where PostCameraLog puts it.
        event(*this, *text, static_cast<uint8_t>(message.lparam & 0xFF));
      } catch (...) {
        // A failing log must not break the dispatching thread's loop.
      }
    }
  }
  return 0;
}

std::string TCommonCamera::GetName() {
  std::lock_guard guard(lock_);
  // An empty name falls back to the class's default.
  return name_.empty() ? "TCommonCamera" : name_;
}

std::string TCommonCamera::GetStoredName() {
  std::lock_guard guard(lock_);
  return name_;
}

bool TCommonCamera::GetActive() {
  std::lock_guard guard(lock_);
  return active_;
}

void TCommonCamera::SetActive(bool active) {
  {
    std::lock_guard guard(lock_);
    // Setting the same value returns early with no OnChange.
    if (active_ == active) return;
    active_ = active;
  }
  DoChange();
}

bool TCommonCamera::GetOption96() {
  // The base ignores option96_, so the record SaveToStream writes from the base carries false.
  return false;
}

void TCommonCamera::SetOption96(bool option) {
  std::lock_guard guard(lock_);
  option96_ = option;
}

bool TCommonCamera::GetJpegThumbnail(TStream& stream) {
  std::lock_guard guard(lock_);
  // The thumbnail is built at most once per frame; ClearThumbnail resets thumbnail_made_ so the
  // next call rebuilds it.
  if (!thumbnail_made_) {
    if (!CopyFrameTo(frame_bitmap_)) return false;
    // For example, a 640 x 480 frame gives 200 x 150 and a 320 x 480 frame gives 100 x 150.
    const TSize size = FitSizeKeepAspect(frame_bitmap_.Width(), frame_bitmap_.Height(),
                                         kThumbnailWidth, kThumbnailHeight, true);
    thumbnail_bitmap_.SetSize(size.cx, size.cy);
    TCanvas(thumbnail_bitmap_).StretchDraw({0, 0, size.cx, size.cy}, frame_bitmap_);
    const auto jpeg = thumbnail_encoder_.Encode(thumbnail_bitmap_, kThumbnailQuality);
    thumbnail_.assign(jpeg.begin(), jpeg.end());
    thumbnail_made_ = true;
  }
  // The caller's stream is emptied only after a thumbnail exists, so the false path above leaves
  // it untouched.
  EmptyStream(stream);
  stream.WriteBuffer(thumbnail_.data(), static_cast<int64_t>(thumbnail_.size()));
  return true;
}

bool TCommonCamera::GetFrameBitmap(TStream&) {
  return false;
}

bool TCommonCamera::CopyFrameTo(TBitmap& bitmap) {
  std::lock_guard guard(lock_);
  // frame_stream_ is reused between calls; an override of GetFrameBitmap writes a BMP into it.
  frame_stream_.Clear();
  if (!GetFrameBitmap(frame_stream_)) return false;
  // Rewinds to the start, because GetFrameBitmap leaves the position at the end of what it wrote.
  frame_stream_.SetPosition(0);
  bitmap.LoadFromStream(frame_stream_);
  return true;
}

bool TCommonCamera::TakeFrame(TBitmap& bitmap) {
  return CopyFrameTo(bitmap);
}

bool TCommonCamera::GetFramePicture(TStream& stream, TCameraFrameInfo& info) {
  EmptyStream(stream);
  info = {};
  return false;
}

bool TCommonCamera::GetFrameSize(TRect&) {
  return false;
}

bool TCommonCamera::GrabFrame() {
  ClearThumbnail();
  return false;
}

void TCommonCamera::SaveToStream(TStream& stream) {
  std::lock_guard guard(lock_);
  TCameraSettings settings;
  // An empty name is written with length 0, which a later load reads as "keep the current name".
  settings.name = name_;
  settings.camera_number = camera_number_;
  settings.detector = motion_detector_;
  settings.overlay = text_into_image_;
  settings.motion_gating = motion_gating_;
  settings.reserved_a = reserved_a_;
  // Saves the effective state: with gating on and a disabled or suspended detector, false is saved
  // even while recording_ is set.
  settings.recording = IsRecordingLocked();
  settings.reserved_b = reserved_b_;
  settings.reserved_c = reserved_c_;
  settings.option = GetOption96();
  settings.reserved_d = reserved_d_;
  // The whole record first: a text without a Windows-1250 form raises before the stream is touched.
  TMemoryStream record;
  WriteCameraSettings(record, settings);
  WriteOwnSettings(record);
  // One write of the finished record, so the stream receives either all of it or, when building it
  // threw, nothing.
  stream.WriteBuffer(record.Memory(), record.Size());
}

void TCommonCamera::LoadFromStream(TStream& stream) {
  // Reading happens outside the lock and changes nothing, so a throwing read leaves the camera as
  // it was.
  TCameraSettings settings = ReadCameraSettings(stream, this);
  const TApplySettings apply_own = ReadOwnSettings(stream);
  {
    std::lock_guard guard(lock_);
    if (settings.name) name_ = *settings.name;
    camera_number_ = settings.camera_number;
    // A record without a detector keeps the current one instead of clearing it, and likewise for
    // the overlay.
    if (settings.detector) {
      // The new detector's change notifications are hooked to DoChange before it replaces the old
      // one.
      settings.detector->SetOnChange([this](void*) { DoChange(); });
      motion_detector_ = settings.detector;
    }
    if (settings.overlay) text_into_image_ = settings.overlay;
    motion_gating_ = settings.motion_gating;
    reserved_a_ = settings.reserved_a;
    reserved_b_ = settings.reserved_b;
    reserved_c_ = settings.reserved_c;
    option96_ = settings.option;
    reserved_d_ = settings.reserved_d;
    // Runs inside the lock together with the common fields, so the subclass's fields change in the
    // same step.
    if (apply_own) apply_own();
  }
  // Outside the lock because StartRecording fires OnChange and logs; a record saved while not
  // recording never stops a running recording.
  if (settings.recording) StartRecording();
}

void TCommonCamera::EnableMotionDetector(uint8_t mode) {
  {
    std::lock_guard guard(lock_);
    // An existing detector is kept as it is, with no OnChange.
    if (motion_detector_) return;
    auto detector = std::make_shared<TMotionDetector>(mode, this);
    detector->SetDefaults();
    detector->SetOnChange([this](void*) { DoChange(); });
    motion_detector_ = std::move(detector);
  }
  DoChange();
}

void TCommonCamera::EnsureTextIntoImage() {
  std::lock_guard guard(lock_);
  if (text_into_image_) return;
  auto overlay = std::make_shared<TCameraTextIntoImage>(this);
  overlay->CreateDefaultItems();
  text_into_image_ = std::move(overlay);
}

bool TCommonCamera::HasMotorControl() {
  return false;
}

bool TCommonCamera::SupportsCommand(uint8_t) {
  return false;
}

void TCommonCamera::Move(uint8_t) {}

void TCommonCamera::ExecuteCommand(uint8_t command) {
  PostCameraLog("Odeslán požadavek " + std::to_string(command), kLogInformation);
}

bool TCommonCamera::IsRecording() {
  std::lock_guard guard(lock_);
  return IsRecordingLocked();
}

bool TCommonCamera::IsRecordingLocked() {
  // Only a set flag is gated: with the flag set, motion gating on and a detector present, the
  // detector's enabled and not-suspended state decides.
  if (recording_ && motion_detector_ && motion_gating_) {
    return motion_detector_->IsEnabled() && !motion_detector_->IsSuspended();
  }
  return recording_;
}

bool TCommonCamera::IsMotionDetectorActive() {
  std::lock_guard guard(lock_);
  return motion_detector_ && motion_detector_->IsEnabled() && !motion_detector_->IsSuspended();
}

void TCommonCamera::StartRecording() {
  {
    std::lock_guard guard(lock_);
    // IsRecording takes lock_ again (the lock is re-entrant) and checks the effective state, so a
    // set flag hidden by a suspended detector is set again and logged once more.
    if (IsRecording()) return;
    recording_ = true;
  }
  DoChange();
  PostCameraLog("Záznam obrazu spuštěn", kLogInformation);
}

void TCommonCamera::StopRecording() {
  {
    std::lock_guard guard(lock_);
    // The effective state is tested here too, so a flag hidden by gating stays set and nothing is
    // logged.
    if (!IsRecording()) return;
    recording_ = false;
  }
  DoChange();
  PostCameraLog("Záznam obrazu zastaven", kLogInformation);
}

bool TCommonCamera::GetExtraInfo(uint32_t& value) {
  value = 0;
  return false;
}

std::unique_ptr<TCommonCameraState> TCommonCamera::CreateState() {
  std::lock_guard guard(lock_);
  return std::make_unique<TCommonCameraState>(IsRecording(), camera_number_);
}

void TCommonCamera::ApplyState(const TCommonCameraState& state) {
  // Only the recording state is restored; the kept camera number is not applied.
  if (state.Recording()) {
    StartRecording();
  } else {
    StopRecording();
  }
}

bool TCommonCamera::IsLocalDevice() {
  return false;
}

void TCommonCamera::CancelGrab() {}

bool TCommonCamera::HasDeviceDialog() {
  return false;
}

void TCommonCamera::ShowDeviceDialog() {}

void TCommonCamera::ResetMotionReference() {
  // The detector is fetched through the locked getter and reset outside the lock.
  if (const auto detector = GetMotionDetector()) detector->ResetReference();
}

void TCommonCamera::SetFrameEvent(TFrameEvent event) {
  std::lock_guard guard(lock_);
  on_frame_ = std::move(event);
}

void TCommonCamera::SetLogEvent(TLogEvent event) {
  std::lock_guard guard(lock_);
  on_log_ = std::move(event);
}

void TCommonCamera::SetChangeEvent(TChangeEvent event) {
  std::lock_guard guard(lock_);
  on_change_ = std::move(event);
}

void TCommonCamera::SetProgressEvent(TProgressEvent event) {
  std::lock_guard guard(lock_);
  on_progress_ = std::move(event);
}

void TCommonCamera::SetName(const std::string& name) {
  {
    std::lock_guard guard(lock_);
    if (name_ == name) return;
    name_ = name;
  }
  DoChange();
}

int32_t TCommonCamera::GetCameraNumber() {
  std::lock_guard guard(lock_);
  return camera_number_;
}

std::shared_ptr<TMotionDetector> TCommonCamera::GetMotionDetector() {
  std::lock_guard guard(lock_);
  return motion_detector_;
}

std::shared_ptr<TCameraTextIntoImage> TCommonCamera::GetTextIntoImage() {
  std::lock_guard guard(lock_);
  return text_into_image_;
}

void TCommonCamera::PostCameraLog(const std::string& text, uint8_t level) {
  if (text.empty()) return;
  // Posted without waiting; the text is the payload, the level goes in lparam, and WindowProc
  // delivers it on the creating thread.
  PostMessage(window_, LogMessage(), 0, level, text);
}

void TCommonCamera::FireFrameEvent(bool failed, TDateTime frame_time) {
  TFrameEvent event;
  {
    std::lock_guard guard(lock_);
    event = on_frame_;
  }
  if (event) event(*this, failed, frame_time);
}

void TCommonCamera::DoChange() {
  TChangeEvent event;
  {
    std::lock_guard guard(lock_);
    event = on_change_;
  }
  if (event) event(*this);
}

void TCommonCamera::DoProgress(int step_code) {
  TProgressEvent event;
  {
    std::lock_guard guard(lock_);
    event = on_progress_;
  }
  if (event) event(*this, step_code);
}

bool TCommonCamera::IsTimerTick() {
  std::lock_guard guard(lock_);
  return timer_tick_;
}

void TCommonCamera::SetTimerTick(bool tick) {
  std::lock_guard guard(lock_);
  timer_tick_ = tick;
}

void TCommonCamera::CheckRead(int64_t got, int64_t expected) {
  // Any mismatch raises, whether too few or too many bytes.
  if (got != expected) throw EReadError("Stream read error");
}

void TCommonCamera::CheckWrite(int64_t got, int64_t expected) {
  if (got != expected) throw EWriteError("Stream write error");
}

TCameraFrameInfo TCommonCamera::MakeFrameInfo(TDateTime frame_time, int32_t width, int32_t height,
                                              uint8_t status) {
  TCameraFrameInfo info;
  info.frame_time = frame_time;
  info.width = width;
  info.height = height;
  info.status = status;
  // Each getter takes the lock itself, so this may run with or without the lock held.
  info.recording = IsRecording() ? 1 : 0;
  const auto detector = GetMotionDetector();
  info.motion_detector = detector && detector->IsEnabled() ? 1 : 0;
  info.motor_control = HasMotorControl() ? 1 : 0;
  return info;
}

void TCommonCamera::ClearThumbnail() {
  std::lock_guard guard(lock_);
  thumbnail_made_ = false;
}

}  // namespace lkp
