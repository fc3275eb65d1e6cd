#pragma once
// The common part of every camera's settings record, which subclasses extend with their own
// fields (little-endian):
//   name (int32 length + Windows-1250 bytes; a length of 0 or less keeps the name),
//   camera number (int32),
//   motion detector present (byte), then the detector's own record from its kind byte (1),
//   overlay present (byte), then the TCameraTextIntoImage stream,
//   motion gating, reserved A, recording (16-bit Booleans: written 0xFFFF or 0, true when not 0),
//   reserved B (byte), reserved C, option (16-bit Booleans), reserved D (byte), 247 zero bytes.
// A short read raises EReadError "Stream read error" (the detector's and overlay's own records:
// EStreamError "Stream I/O error"), a short write EWriteError "Stream write error".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lkp {

class TCameraTextIntoImage;
class TMotionDetector;
class TStream;

struct TCameraSettings {
  std::optional<std::string> name;  // none: the stored length was 0 or less
  int32_t camera_number = 0;
  std::shared_ptr<TMotionDetector> detector;  // none stored: null
  std::shared_ptr<TCameraTextIntoImage> overlay;
  bool motion_gating = true;
  bool reserved_a = false;
  bool recording = false;
  uint8_t reserved_b = 0;
  bool reserved_c = false;
  bool option = false;
  uint8_t reserved_d = 0;  // written as it is, read as 0 or 1
};

// The texts of camera records: int32 length and Windows-1250 bytes. Reading gives nothing for a
// length of 0 or less (the field keeps its value) and refuses a length beyond the stream.
void WriteCameraText(TStream& stream, const std::string& text);
std::optional<std::string> ReadCameraText(TStream& stream);

void WriteCameraSettings(TStream& stream, const TCameraSettings& settings);
// Reads the whole common part before returning; the detector and overlay it makes belong to
// `owner`. Raises Exception "Unknown motion detector type" for a detector kind other than 1.
TCameraSettings ReadCameraSettings(TStream& stream, void* owner);

}  // namespace lkp
