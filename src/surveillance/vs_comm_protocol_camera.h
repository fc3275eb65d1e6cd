#pragma once
// A camera whose pictures are placed into it from outside (PlacePicture) rather than grabbed.
// Its name defaults to the remote name, then to "Remote USB camera"; its settings record appends
// the remote name (int32 length + Windows-1250 bytes; a length of 0 or less keeps it).

#include <cstdint>
#include <span>
#include <string>

#include "base/global_memory_stream.h"
#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "surveillance/vs_common_camera.h"

namespace lkp {

struct TCameraClass;

class TCommProtocolCamera : public TCommonCamera {
 public:
  static const TCameraClass& CameraClass();

  std::string GetName() override;
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }
  bool GetFrameBitmap(TStream& stream) override;
  bool CopyFrameTo(TBitmap& bitmap) override;
  bool GetFramePicture(TStream& stream, TCameraFrameInfo& info) override;
  bool GetFrameSize(TRect& rect) override;
  TDateTime GetLastFrameTime() override;
  // Empties the JPEG and fills the record with the last frame time, no size and status 1.
  void ResetFrame() override;
  bool HasPicture() override;

  // Decodes `jpeg` and keeps it as the last frame: bitmap, JPEG bytes and record (status 1).
  // A picture that does not decode raises EJPEG and leaves the last frame as it was.
  void PlacePicture(std::span<const uint8_t> jpeg, TDateTime frame_time);

  std::string GetRemoteName();
  void SetRemoteName(const std::string& remote_name);

 protected:
  void WriteOwnSettings(TStream& stream) override;
  TApplySettings ReadOwnSettings(TStream& stream) override;

 private:
  TBitmap bitmap_;
  TGlobalMemoryStream jpeg_stream_;
  TDateTime last_frame_time_ = 0;
  TCameraFrameInfo frame_info_;
  std::string remote_name_;
  TJpegDecoder decoder_;
};

}  // namespace lkp
