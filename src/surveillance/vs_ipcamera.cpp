/*
 * Keeps an IP camera's connection settings, its last JPEG and that JPEG's decoded bitmap, all
 * under CameraLock. ProcessJpegBuffer decodes a received body, swaps both the body and the bitmap
 * in, and hands the bitmap to an enabled motion detector. The HTTP camera connects in Open and
 * then either opens a multipart stream, whose parts GrabFrame reads later through reader_ and
 * pictures_, or fetches one picture into received_, which the next GrabFrame stores. BeginGrab and
 * EndGrab allow one grab at a time. Settings are written and read in one fixed order.
 */
#include "surveillance/vs_ipcamera.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/kv_exceptions.h"
#include "base/stream_helpers.h"
#include "base/tools.h"
#include "platform/clock.h"
#include "platform/streams.h"
#include "platform/windows1250.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_camera_settings.h"
#include "surveillance/vs_ipcam_chunks.h"
#include "surveillance/vs_ipcam_headers.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {

namespace {

// Longest quiet gap for each header line of the stream's answer.
constexpr int kHeaderLineWaitMs = 1000;
// Written as zeros and read past, which keeps the settings layout fixed.
constexpr int kReservedSettingsInts = 3;
// A large picture arrives in a few receives.
constexpr int kReceiveBytes = 256 * 1024;

void EmptyStream(TStream& stream) {
  stream.SetSize(0);
  stream.SetPosition(0);
}

std::span<const uint8_t> Bytes(TGlobalMemoryStream& stream) {
  return {stream.Memory(), static_cast<size_t>(stream.Size())};
}

}  // namespace

// --- TCommonIPCamera ---

const TCameraClass& TCommonIPCamera::CameraClass() {
  static const TCameraClass camera_class{"TCommonIPCamera", []() -> std::unique_ptr<TCommonCamera> {
                                           return std::make_unique<TCommonIPCamera>();
                                         }};
  return camera_class;
}

TCommonIPCamera::TCommonIPCamera() {
  // Status events of the connection are ignored.
  client_.OnStatus = [](TKvTCPConnection&, TKvStatus, const std::string&) {};
  client_.SetRecvBufferSize(kReceiveBytes);
}

TCommonIPCamera::~TCommonIPCamera() = default;

std::string TCommonIPCamera::GetHost() {
  std::lock_guard guard(CameraLock());
  return host_;
}

std::string TCommonIPCamera::GetUserName() {
  std::lock_guard guard(CameraLock());
  return user_name_;
}

std::string TCommonIPCamera::GetPassword() {
  std::lock_guard guard(CameraLock());
  return password_;
}

int TCommonIPCamera::GetPort() {
  std::lock_guard guard(CameraLock());
  return port_;
}

std::string TCommonIPCamera::GetModelName() {
  return "TCommonIPCamera";
}

void TCommonIPCamera::SetConnection(const std::string& host, const std::string& user_name, int port,
                                    const std::string& password) {
  std::lock_guard guard(CameraLock());
  host_ = host;
  user_name_ = user_name;
  port_ = port;
  password_ = password;
}

void TCommonIPCamera::Open() {
  ConnectClient(true);
}

// Host and port are taken under the lock, but Connect runs outside it so a slow connect does not
// hold CameraLock. Only Open clears the abort tick; the reconnect in GrabStreamPart keeps a
// cancel.
void TCommonIPCamera::ConnectClient(bool clear_abort) {
  bool connected;
  {
    std::lock_guard guard(CameraLock());
    connected = client_.Connected();
    if (!connected) {
      client_.SetHost(host_);
      client_.SetPort(port_);
      if (clear_abort) SetTimerTick(false);
    }
  }
  if (!connected) client_.Connect();
}

void TCommonIPCamera::Close() {
  if (client_.Connected()) client_.Disconnect();
}

void TCommonIPCamera::SetStreamMode(uint8_t mode) {
  std::lock_guard guard(CameraLock());
  stream_mode_ = mode;
}

uint8_t TCommonIPCamera::GetStreamMode() {
  std::lock_guard guard(CameraLock());
  return stream_mode_;
}

// Decoding runs first and outside the lock. A picture that fails to decode raises before anything
// is swapped, so the previous picture stays. The swap then leaves the old JPEG bytes in the
// caller's stream.
void TCommonIPCamera::ProcessJpegBuffer(TGlobalMemoryStream& jpeg, TDateTime frame_time) {
  try {
    decoder_.Decode(Bytes(jpeg), decoded_);
    std::shared_ptr<TMotionDetector> detector;
    {
      std::lock_guard guard(CameraLock());
      jpeg_stream_.Swap(jpeg);
      std::swap(picture_, decoded_);
      has_picture_ = true;
      picture_handed_over_ = false;
      last_frame_time_ = frame_time;
      frame_info_ = MakeFrameInfo(frame_time, picture_.Width(), picture_.Height(), 1);
      ClearThumbnail();
      detector = GetMotionDetector();
      if (detector && !detector->IsEnabled()) detector.reset();
      // While the detector reads picture_ outside the lock, TakeFrame copies the bitmap instead of
      // swapping it away.
      detector_reading_ = detector != nullptr;
    }
    if (detector) {
      // Runs on both paths, so a throwing detector does not leave TakeFrame copying for good.
      const auto reading_done = [this] {
        std::lock_guard guard(CameraLock());
        detector_reading_ = false;
      };
      try {
        detector->WriteFrame(picture_);
      } catch (...) {
        reading_done();
        throw;
      }
      reading_done();
    }
  } catch (const Exception& error) {
    throw EIPCameraRefreshFailed("IPCam/ProcessJpegBuffer: " + error.Message());
  }
}

std::string TCommonIPCamera::GetName() {
  const std::string name = GetStoredName();
  return name.empty() ? GetModelName() : name;
}

// The stream is emptied first, so a false result leaves it empty.
bool TCommonIPCamera::GetFrameBitmap(TStream& stream) {
  std::lock_guard guard(CameraLock());
  try {
    EmptyStream(stream);
    if (!has_picture_) return false;
    RestorePictureLocked();
    picture_.SaveToStream(stream);
  } catch (const Exception& error) {
    throw Exception("InternalGetImageIpCamera: " + error.Message());
  }
  return true;
}

bool TCommonIPCamera::CopyFrameTo(TBitmap& bitmap) {
  std::lock_guard guard(CameraLock());
  if (!has_picture_) return false;
  RestorePictureLocked();
  bitmap = picture_;
  return true;
}

// Swapping hands the bitmap over without a copy. picture_handed_over_ records that picture_ no
// longer holds the picture, so a later CopyFrameTo, say, decodes it again from jpeg_stream_.
bool TCommonIPCamera::TakeFrame(TBitmap& bitmap) {
  std::lock_guard guard(CameraLock());
  if (!has_picture_) return false;
  RestorePictureLocked();
  if (detector_reading_) {
    bitmap = picture_;
    return true;
  }
  std::swap(bitmap, picture_);
  picture_handed_over_ = true;
  return true;
}

// A separate decoder, since decoder_ is used outside the lock by ProcessJpegBuffer while this runs
// under it.
void TCommonIPCamera::RestorePictureLocked() {
  if (!picture_handed_over_) return;
  restore_decoder_.Decode(Bytes(jpeg_stream_), picture_);
  picture_handed_over_ = false;
}

bool TCommonIPCamera::GetFramePicture(TStream& stream, TCameraFrameInfo& info) {
  std::lock_guard guard(CameraLock());
  try {
    EmptyStream(stream);
    info = {};
    if (jpeg_stream_.Size() > 0) {
      stream.WriteBuffer(jpeg_stream_.Memory(), jpeg_stream_.Size());
      info = frame_info_;
    }
  } catch (const Exception& error) {
    throw Exception("InternalGetFrameIpCamera (data size - " + std::to_string(jpeg_stream_.Size()) +
                    "): " + error.Message());
  }
  return stream.Size() > 0;
}

bool TCommonIPCamera::GetFrameSize(TRect& rect) {
  std::lock_guard guard(CameraLock());
  if (jpeg_stream_.Size() == 0) return false;
  rect = {0, 0, frame_info_.width, frame_info_.height};
  return true;
}

TDateTime TCommonIPCamera::GetLastFrameTime() {
  std::lock_guard guard(CameraLock());
  return last_frame_time_;
}

// The bitmap itself stays; has_picture_ hides it until the next ProcessJpegBuffer.
void TCommonIPCamera::ResetFrame() {
  std::lock_guard guard(CameraLock());
  jpeg_stream_.Clear();
  has_picture_ = false;
  frame_info_ = MakeFrameInfo(last_frame_time_, 0, 0, 1);
  ClearThumbnail();
}

bool TCommonIPCamera::HasPicture() {
  std::lock_guard guard(CameraLock());
  return jpeg_stream_.Size() > 0;
}

// The tick set here is cleared again by EndGrab and by Open. A failing CancelRead is only logged.
void TCommonIPCamera::CancelGrab() {
  SetTimerTick(true);
  try {
    client_.CancelRead();
  } catch (const Exception& error) {
    PostCameraLog(error.Message(), kLogInformation);
  }
}

void TCommonIPCamera::CancelForGood() {
  cancelled_for_good_ = true;
  client_.CancelForGood();
}

TIpcTarget TCommonIPCamera::Target() {
  std::lock_guard guard(CameraLock());
  return {host_, port_, user_name_, password_};
}

// A test and set under the lock: a second grab finds `busy` set and returns false without reading.
bool TCommonIPCamera::BeginGrab(bool& busy) {
  std::lock_guard guard(CameraLock());
  if (busy) return false;
  busy = true;
  return true;
}

// Clearing the tick here keeps a cancel aimed at this grab from ending the next one.
void TCommonIPCamera::EndGrab(bool& busy) {
  std::lock_guard guard(CameraLock());
  busy = false;
  SetTimerTick(false);
}

// Nothing is stored while GetActive() holds or when the body is empty.
bool TCommonIPCamera::StorePicture(TGlobalMemoryStream& body, TDateTime frame_time) {
  if (GetActive() || body.Size() == 0) return false;
  ProcessJpegBuffer(body, frame_time);
  return true;
}

// Uses a client of its own, so the camera connection used for grabbing is not touched.
void TCommonIPCamera::SendOnOwnConnection(const std::string& request_bytes) {
  const TIpcTarget target = Target();
  TKvTCPClient client;
  client.SetHost(target.host);
  client.SetPort(target.port);
  client.Connect();
  client.Write(request_bytes);
  client.Disconnect();
}

// The order (host, user, password, port, mode, version, reserved) must match ReadIpSettings. The
// password is converted to Windows-1250, scrambled and written as marked hex.
void TCommonIPCamera::WriteOwnSettings(TStream& stream) {
  WriteCameraText(stream, host_);
  WriteCameraText(stream, user_name_);
  WriteCameraText(stream, TextToMarkedHex(ScrambleText(Utf8ToWindows1250(password_))));
  WriteStreamInt(stream, port_);
  WriteStreamInt(stream, stream_mode_);
  WriteStreamInt(stream, kSettingsVersion);
  for (int i = 0; i < kReservedSettingsInts; ++i) WriteStreamInt(stream, 0);
}

TCommonCamera::TApplySettings TCommonIPCamera::ReadOwnSettings(TStream& stream) {
  int32_t version = 0;
  return ReadIpSettings(stream, version);
}

// Everything is read from the stream now but applied only when the returned function runs. A text
// that ReadCameraText gives no value for keeps the current value, while port and mode are always
// replaced. An empty password skips unscrambling.
TCommonCamera::TApplySettings TCommonIPCamera::ReadIpSettings(TStream& stream, int32_t& version) {
  auto host = ReadCameraText(stream);
  auto user_name = ReadCameraText(stream);
  auto password = ReadCameraText(stream);
  if (password && !password->empty()) {
    password = Windows1250ToUtf8(UnscrambleText(MarkedHexToText(*password)));
  }
  const int32_t port = ReadStreamInt(stream);
  const int32_t mode = ReadStreamInt(stream);
  version = ReadStreamInt(stream);
  for (int i = 0; i < kReservedSettingsInts; ++i) ReadStreamInt(stream);
  return [this, host = std::move(host), user_name = std::move(user_name),
          password = std::move(password), port, mode] {
    if (host) host_ = *host;
    if (user_name) user_name_ = *user_name;
    if (password) password_ = *password;
    port_ = port;
    stream_mode_ = static_cast<uint8_t>(mode);
  };
}

// --- TCommonHttpIpCamera ---

TCommonHttpIpCamera::TCommonHttpIpCamera() : reader_(Client(), [this] { return Aborted(); }) {}

void TCommonHttpIpCamera::Open() {
  TCommonIPCamera::Open();
  // Other modes only connect.
  switch (GetStreamMode()) {
    case kMjpegStream:
      OpenStream();
      break;
    case kSingleJpeg:
      OpenSingle();
      break;
    default:
      break;
  }
}

void TCommonHttpIpCamera::OpenStream() {
  // Cleared first, so any failure below leaves the stream closed and the next GrabStreamPart opens
  // it again.
  stream_open_ = false;
  const std::string request = BuildCameraRequest(GetStreamRequest(), Target());
  try {
    Client().Write(request);
  } catch (const Exception&) {
    // The answer's headers tell what went wrong.
  }
  // Header lines are read raw; whether the parts that follow are chunked is only known from those
  // headers.
  reader_.SetChunked(false);
  TIpcHeaderList headers;
  ReadIpcHeaderBlock(reader_, kHeaderLineWaitMs, kAnswerTimeMs, headers);
  CheckAnswer(headers, "multipart/x-mixed-replace");
  reader_.SetChunked(headers.Chunked());
  stream_open_ = true;
}

void TCommonHttpIpCamera::CheckAnswer(const TIpcHeaderList& headers,
                                      std::string_view content_type) {
  // An abort is checked first: headers cut short by a cancel raise the cancel, not a bad answer.
  if (reader_.Aborted()) throw EKvReadCancelled("Read cancelled.");
  if (headers.ErrorStatus()) {
    Client().Disconnect();
    throw EIPCameraRefreshFailed("IPC HTTP: The camera answered \"" +
                                 Windows1250ToUtf8(headers[0]) + "\"");
  }
  if (!headers.ContentTypeIs(content_type)) {
    LogHeaders(headers);
    RaiseInvalidCameraData();
  }
}

// Sends the pre-command (if any) on the same client, whose failure is only logged, then reconnects
// and asks for one picture. The body, decoded when chunked, is kept in received_ for the next
// GrabFrame.
void TCommonHttpIpCamera::OpenSingle() {
  {
    std::lock_guard guard(CameraLock());
    received_.Clear();
  }
  TKvTCPClient& client = Client();
  if (const std::string pre_command = GetPreCommand(); !pre_command.empty()) {
    try {
      SendCameraRequest(client, pre_command, Target());
      client.Disconnect();
    } catch (const Exception& error) {
      PostCameraLog("IP HTTP precmd: " + error.Message(), kLogConnection);
    }
  }
  const std::string request = BuildCameraRequest(GetStreamRequest(), Target());
  try {
    if (!client.Connected()) client.Connect();
    client.Write(request);
  } catch (const Exception& error) {
    PostCameraLog("IPC Connection: " + error.Message(), kLogConnection);
  }
  std::string answer;
  try {
    answer =
        reader_.ReceiveAnswer(kAnswerTimeMs, static_cast<size_t>(kMaxPictureBytes + kMaxLineBytes));
  } catch (...) {
    // The rest of a refused answer must not be taken for the next one.
    if (client.Connected()) client.Disconnect();
    throw;
  }
  // One connection an answer, whether or not the camera would keep it open.
  if (client.Connected()) client.Disconnect();
  TIpcHeaderList headers;
  const std::string_view body = std::string_view(answer).substr(SplitIpcAnswer(answer, headers));
  CheckAnswer(headers, "image/jpeg");
  const std::string picture = headers.Chunked() ? DecodeChunkedBody(body) : std::string(body);
  // Checked after decoding, since chunk framing makes the raw body longer than the picture.
  if (picture.size() > static_cast<size_t>(kMaxPictureBytes)) RaiseInvalidCameraData();
  // Counted like a damaged picture: a camera answering like this for good is reconnected.
  if (picture.empty())
    throw EIPCameraRefreshFailed("IPC HTTP: The camera's answer holds no picture");
  std::lock_guard guard(CameraLock());
  received_.WriteBuffer(picture.data(), static_cast<int64_t>(picture.size()));
  received_.SetPosition(0);
}

void TCommonHttpIpCamera::Close() {
  CancelGrab();
  stream_open_ = false;
  TCommonIPCamera::Close();
}

// Reports progress from 100 to 112. EndGrab runs on both paths, so an exception cannot leave
// `busy_` set.
bool TCommonHttpIpCamera::GrabFrame() {
  DoProgress(100);
  TCommonCamera::GrabFrame();
  if (!BeginGrab(busy_)) return false;
  bool result = false;
  try {
    DoProgress(101);
    const TDateTime frame_time = Now();
    const uint8_t mode = GetStreamMode();
    if (mode == kMjpegStream) result = GrabStreamPart(frame_time);
    if (mode == kSingleJpeg) result = GrabSingle(frame_time);
    DoProgress(111);
  } catch (...) {
    EndGrab(busy_);
    throw;
  }
  EndGrab(busy_);
  DoProgress(112);
  return result;
}

// `begun` is passed only to the first read, so the frame event fires once, only after a part's
// length line has been read, and fires as failed when an exception follows.
bool TCommonHttpIpCamera::GrabStreamPart(TDateTime frame_time) {
  bool begun = false;
  bool result = false;
  const TIpcProgress progress = [this](int step) { DoProgress(step); };
  try {
    // An Open that failed (an error status, say) is tried again, a cancel kept.
    if (!stream_open_) {
      ConnectClient(false);
      OpenStream();
    }
    const TIpcPartResult got =
        pictures_.Read(reader_, [&](TGlobalMemoryStream& body, bool only_waiting) {
          return ReadMultipartPart(reader_, body, only_waiting, progress,
                                   only_waiting ? nullptr : &begun);
        });
    if (got == TIpcPartResult::kBadLength) {
      throw EIPCameraRefreshFailed(
          "IPC HTTP: The camera sent a picture part whose length (Content-Length) is 0 or no "
          "number");
    }
    // A picture read during an abort is not stored.
    if (got == TIpcPartResult::kPicture && !Aborted()) {
      DoProgress(108);
      result = StorePicture(pictures_.Newest(), frame_time);
      DoProgress(109);
    }
    DoProgress(110);
  } catch (...) {
    if (begun) FireFrameEvent(true, frame_time);
    throw;
  }
  if (begun) FireFrameEvent(!result, frame_time);
  return result;
}

// Stores the body OpenSingle left in received_, then clears it on both paths and fires the frame
// event, as failed when nothing was stored or an exception is raised.
bool TCommonHttpIpCamera::GrabSingle(TDateTime frame_time) {
  bool result = false;
  // Decoded or not, a body is taken once.
  const auto forget_body = [this] {
    std::lock_guard guard(CameraLock());
    received_.Clear();
  };
  try {
    // Open fills it on this thread; other threads only look at its size.
    if (!Aborted()) result = StorePicture(received_, frame_time);
  } catch (...) {
    forget_body();
    FireFrameEvent(true, frame_time);
    throw;
  }
  forget_body();
  FireFrameEvent(!result, frame_time);
  return result;
}

// A fetched body not yet stored counts as a picture too.
bool TCommonHttpIpCamera::HasPicture() {
  std::lock_guard guard(CameraLock());
  return received_.Size() > 0 || TCommonIPCamera::HasPicture();
}

// Each header text is logged at the level LogTexts gives it.
void TCommonHttpIpCamera::LogHeaders(const TIpcHeaderList& headers) {
  for (const auto& [text, level] : headers.LogTexts()) {
    PostCameraLog(text, static_cast<uint8_t>(level));
  }
}

}  // namespace lkp
