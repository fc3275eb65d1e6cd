/*
 * A camera fed from outside: PlacePicture decodes a JPEG into a bitmap and keeps the JPEG bytes,
 * the frame time and a frame record, all under the camera lock, and the getters copy those out
 * under the same lock. Its name falls back to the remote name and then to "Remote USB camera". Its
 * settings add the remote name behind the common record; reading returns a deferred step that the
 * base runs under the lock once the whole record has been read.
 */
#include "surveillance/vs_comm_protocol_camera.h"

#include <mutex>

#include "platform/streams.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_camera_settings.h"

namespace lkp {

const TCameraClass& TCommProtocolCamera::CameraClass() {
  // A function-local static, built once on first use; the factory makes a fresh camera each time
  // it is called.
  static const TCameraClass camera_class{
      "TCommProtocolCamera",
      []() -> std::unique_ptr<TCommonCamera> { return std::make_unique<TCommProtocolCamera>(); }};
  return camera_class;
}

std::string TCommProtocolCamera::GetName() {
  std::lock_guard guard(CameraLock());
  std::string name = GetStoredName();
  // A stored name wins; an empty one falls through to the remote name, then to the fixed default.
  if (!name.empty()) return name;
  return remote_name_.empty() ? "Remote USB camera" : remote_name_;
}

bool TCommProtocolCamera::GetFrameBitmap(TStream& stream) {
  std::lock_guard guard(CameraLock());
  // The stream is emptied even when there is no frame, so a false return leaves it empty.
  stream.SetSize(0);
  stream.SetPosition(0);
  if (bitmap_.Empty()) return false;
  bitmap_.SaveToStream(stream);
  return true;
}

bool TCommProtocolCamera::CopyFrameTo(TBitmap& bitmap) {
  std::lock_guard guard(CameraLock());
  if (bitmap_.Empty()) return false;
  bitmap = bitmap_;
  return true;
}

bool TCommProtocolCamera::GetFramePicture(TStream& stream, TCameraFrameInfo& info) {
  std::lock_guard guard(CameraLock());
  stream.SetSize(0);
  stream.SetPosition(0);
  // The record is cleared first, so a false return hands back an empty record.
  info = {};
  if (jpeg_stream_.Size() == 0) return false;
  stream.WriteBuffer(jpeg_stream_.Memory(), jpeg_stream_.Size());
  info = frame_info_;
  return true;
}

bool TCommProtocolCamera::GetFrameSize(TRect& rect) {
  std::lock_guard guard(CameraLock());
  if (bitmap_.Empty()) return false;
  rect = {0, 0, bitmap_.Width(), bitmap_.Height()};
  return true;
}

TDateTime TCommProtocolCamera::GetLastFrameTime() {
  std::lock_guard guard(CameraLock());
  return last_frame_time_;
}

void TCommProtocolCamera::ResetFrame() {
  std::lock_guard guard(CameraLock());
  jpeg_stream_.Clear();
  // Only the JPEG is emptied: bitmap_ stays, so CopyFrameTo and GetFrameSize still report the
  // previous picture while HasPicture and GetFramePicture report none.
  frame_info_ = MakeFrameInfo(last_frame_time_, 0, 0, 1);
  ClearThumbnail();
}

bool TCommProtocolCamera::HasPicture() {
  std::lock_guard guard(CameraLock());
  return jpeg_stream_.Size() != 0;
}

void TCommProtocolCamera::PlacePicture(std::span<const uint8_t> jpeg, TDateTime frame_time) {
  std::lock_guard guard(CameraLock());
  TBitmap picture;
  // Decoding goes into a local first, so a throwing decode leaves bitmap_, the JPEG and the record
  // unchanged.
  decoder_.Decode(jpeg, picture);
  bitmap_ = std::move(picture);
  jpeg_stream_.Clear();
  jpeg_stream_.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
  last_frame_time_ = frame_time;
  // MakeFrameInfo takes the camera lock again through its getters, which the re-entrant lock
  // allows.
  frame_info_ = MakeFrameInfo(frame_time, bitmap_.Width(), bitmap_.Height(), 1);
  ClearThumbnail();
}

std::string TCommProtocolCamera::GetRemoteName() {
  std::lock_guard guard(CameraLock());
  return remote_name_;
}

void TCommProtocolCamera::SetRemoteName(const std::string& remote_name) {
  std::lock_guard guard(CameraLock());
  remote_name_ = remote_name;
}

void TCommProtocolCamera::WriteOwnSettings(TStream& stream) {
  // Runs under the camera lock held by SaveToStream, so remote_name_ is read without taking it
  // here.
  WriteCameraText(stream, remote_name_);
}

TCommonCamera::TApplySettings TCommProtocolCamera::ReadOwnSettings(TStream& stream) {
  auto remote_name = ReadCameraText(stream);
  // A stored length of 0 or less yields no step, and the current remote name is kept.
  if (!remote_name) return {};
  // The name is moved into the step by value; LoadFromStream runs the step later under the lock.
  return [this, remote_name = std::move(*remote_name)] { remote_name_ = remote_name; };
}

}  // namespace lkp
