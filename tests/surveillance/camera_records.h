#pragma once
// A camera's stored record: the common part expected field by field, and a camera saved to and
// loaded from bytes.

#include <string>

#include "platform/streams.h"
#include "surveillance/record_bytes.h"
#include "surveillance/vs_common_camera.h"

namespace lkp::test {

// The common part of a camera with nothing set but its name and number.
inline std::string CommonCameraRecord(const std::string& name, int32_t camera_number) {
  return RecordBytes()
      .Text(name)
      .Int(camera_number)
      .Byte(0)
      .Byte(0)
      .Bool(true)
      .Bool(false)
      .Bool(false)
      .Byte(0)
      .Bool(false)
      .Bool(false)
      .Byte(0)
      .Zeros(247)
      .Str();
}

inline std::string SavedCamera(TCommonCamera& camera) {
  TStringStream stream;
  camera.SaveToStream(stream);
  return stream.DataString();
}

inline void LoadCamera(TCommonCamera& camera, const std::string& bytes) {
  TStringStream stream(bytes);
  camera.LoadFromStream(stream);
}

}  // namespace lkp::test
