/*
 * Implements the HTTP camera models, each registered with a name and a factory that makes a
 * default instance. The configurable camera keeps its typed request text and motor texts under
 * CameraLock. It splits that text into a pre-command and a stream request, and it writes and reads
 * its settings in one fixed order after the common IP settings. The framed cameras send their
 * stream request on Open in stream mode and read frames on each grab through Pictures(), keeping
 * the newest. Motor moves suspend motion detection, and they and reboots (command 0) go out on
 * connections of their own.
 */
#include "surveillance/vs_ipcam_models_http.h"

#include <memory>
#include <mutex>

#include "base/stream_helpers.h"
#include "base/tools.h"
#include "platform/clock.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_camera_settings.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {

namespace {

constexpr uint32_t kMotorDetectionPauseMs = 5000;
// Zero ints written after the motor texts; writing and reading must use the same count.
constexpr int kReservedSettingsInts = 3;

template <typename Camera>
TCameraClass MakeCameraClass(const char* name) {
  return {name, []() -> std::unique_ptr<TCommonCamera> { return std::make_unique<Camera>(); }};
}

// Nothing happens for a camera without a motion detector.
void PauseDetection(TCommonCamera& camera) {
  if (const auto detector = camera.GetMotionDetector()) {
    detector->SuspendDetection(kMotorDetectionPauseMs);
  }
}

}  // namespace

// --- TConfigHttpIpCamera ---

const TCameraClass& TConfigHttpIpCamera::CameraClass() {
  static const TCameraClass camera_class =
      MakeCameraClass<TConfigHttpIpCamera>("TConfigHttpIpCamera");
  return camera_class;
}

void TConfigHttpIpCamera::SetRequestText(const std::string& text) {
  std::lock_guard guard(CameraLock());
  request_text_ = text;
}

std::string TConfigHttpIpCamera::GetRequestText() {
  std::lock_guard guard(CameraLock());
  return request_text_;
}

TIpcMotorTexts TConfigHttpIpCamera::GetMotorTexts() {
  std::lock_guard guard(CameraLock());
  return motor_texts_;
}

std::string TConfigHttpIpCamera::GetModelName() {
  return GetStreamMode() == kSingleJpeg ? kConfigJpegModelName : kConfigMjpegModelName;
}

std::string TConfigHttpIpCamera::GetStreamRequest() {
  std::string text = GetRequestText();
  // Example: "/pre;/video" has two fields and streams "/video"; "/pre;" leaves an empty field, so
  // the request becomes "/".
  if (CountFields(text, ';') > 1) text = GetField(text, 1, ';');
  return NormaliseGetRequest(text.empty() ? "/" : text);
}

std::string TConfigHttpIpCamera::GetPreCommand() {
  const std::string text = GetRequestText();
  // A text without ";" has no pre-command; "/pre;/video" yields "/pre", normalised.
  return CountFields(text, ';') >= 2 ? NormaliseGetRequest(GetField(text, 0, ';')) : std::string();
}

bool TConfigHttpIpCamera::HasMotorControl() {
  return GetMotorTexts().Any();
}

void TConfigHttpIpCamera::Move(uint8_t direction) {
  // Detection is suspended even when no request goes out, for example when every text is empty.
  PauseDetection(*this);
  const TIpcTarget target = Target();
  for (const std::string& request : ConfigMotorRequests(direction, GetMotorTexts())) {
    SendOnOwnConnection(BuildCameraRequest(request, target));
    PostCameraLog(request, kLogConnection);
  }
}

void TConfigHttpIpCamera::WriteOwnSettings(TStream& stream) {
  TCommonHttpIpCamera::WriteOwnSettings(stream);
  WriteCameraText(stream, request_text_);
  for (const std::string* text :
       {&motor_texts_.left, &motor_texts_.right, &motor_texts_.down, &motor_texts_.up}) {
    WriteCameraText(stream, *text);
  }
  for (int i = 0; i < kReservedSettingsInts; ++i) WriteStreamInt(stream, 0);
}

TCommonCamera::TApplySettings TConfigHttpIpCamera::ReadOwnSettings(TStream& stream) {
  // At version 0 the record ends after the request text, and the motor texts keep their current
  // values.
  int32_t version = 0;
  TApplySettings apply_ip = ReadIpSettings(stream, version);
  std::string request_text = ReadCameraText(stream).value_or(std::string());
  std::optional<TIpcMotorTexts> motor_texts;
  if (version > 0) {
    TIpcMotorTexts texts;
    for (std::string* text : {&texts.left, &texts.right, &texts.down, &texts.up}) {
      *text = ReadCameraText(stream).value_or(std::string());
    }
    for (int i = 0; i < kReservedSettingsInts; ++i) ReadStreamInt(stream);
    motor_texts = texts;
  }
  // Reading changes nothing; the returned step applies the IP settings, then the request text,
  // then the motor texts when they were read.
  return [this, apply_ip = std::move(apply_ip), request_text = std::move(request_text),
          motor_texts = std::move(motor_texts)] {
    apply_ip();
    request_text_ = request_text;
    if (motor_texts) motor_texts_ = *motor_texts;
  };
}

// --- TDLinkDCS900Camera ---

const TCameraClass& TDLinkDCS900Camera::CameraClass() {
  static const TCameraClass camera_class =
      MakeCameraClass<TDLinkDCS900Camera>("TDLinkDCS900Camera");
  return camera_class;
}

std::string TDLinkDCS900Camera::GetStreamRequest() {
  return GetStreamMode() == kSingleJpeg ? kDLinkSingleRequest : kDLinkStreamRequest;
}

void TDLinkDCS900Camera::ExecuteCommand(uint8_t command) {
  TCommonHttpIpCamera::ExecuteCommand(command);
  // The base command runs first; command 0 then posts the reboot.
  if (command == 0) SendOnOwnConnection(DLinkRebootRequest(Target()));
}

// --- TFramedHttpIpCamera ---

void TFramedHttpIpCamera::Open() {
  TCommonIPCamera::Open();
  // In single-JPEG mode Open only connects, and GrabFrame returns false without a frame event.
  if (GetStreamMode() != kMjpegStream) return;
  // Frames are raw bytes, so the reader must not decode chunks.
  Reader().SetChunked(false);
  SendCameraRequest(Client(), GetStreamRequest(), Target());
}

bool TFramedHttpIpCamera::GrabFrame() {
  TCommonCamera::GrabFrame();
  if (!BeginGrab(Busy())) return false;
  const TDateTime frame_time = Now();
  bool begun = false;
  bool result = false;
  try {
    if (GetStreamMode() == kMjpegStream) {
      const TIpcPartResult got =
          Pictures().Read(Reader(), [&](TGlobalMemoryStream& body, bool only_waiting) {
            // The waiting read comes first, then the catch-up reads; only the waiting read sets
            // begun, once a header has come.
            return ReadFramedPicture(Reader(), body, only_waiting, only_waiting ? nullptr : &begun);
          });
      // A picture read before an abort is not stored and counts as a failed frame.
      if (got == TIpcPartResult::kPicture && !Aborted()) {
        result = StorePicture(Pictures().Newest(), frame_time);
      }
    }
  } catch (...) {
    // After a header has come, a raise reports a failed frame; EndGrab runs before the rethrow.
    if (begun) FireFrameEvent(true, frame_time);
    EndGrab(Busy());
    throw;
  }
  if (begun) FireFrameEvent(!result, frame_time);
  EndGrab(Busy());
  return result;
}

// --- TGembridCAM77Camera, TEdimaxIC7000 ---

const TCameraClass& TGembridCAM77Camera::CameraClass() {
  static const TCameraClass camera_class =
      MakeCameraClass<TGembridCAM77Camera>("TGembridCAM77Camera");
  return camera_class;
}

const TCameraClass& TEdimaxIC7000::CameraClass() {
  static const TCameraClass camera_class = MakeCameraClass<TEdimaxIC7000>("TEdimaxIC7000");
  return camera_class;
}

void TEdimaxIC7000::Move(uint8_t direction) {
  const std::string request = Ic7000MotorRequest(direction, Target());
  // An unknown direction sends nothing and, unlike the configurable camera, leaves detection
  // running.
  if (request.empty()) return;
  PauseDetection(*this);
  SendOnOwnConnection(request);
}

void TEdimaxIC7000::ExecuteCommand(uint8_t command) {
  TFramedHttpIpCamera::ExecuteCommand(command);
  if (command == 0) SendOnOwnConnection(Ic7000RebootRequest(Target()));
}

}  // namespace lkp
