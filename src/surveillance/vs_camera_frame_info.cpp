/*
 * Packs TCameraFrameInfo into its fixed 40-byte little-endian record and back, touching only the
 * field offsets.
 */
#include "surveillance/vs_camera_frame_info.h"

#include <bit>

#include "platform/little_endian.h"

namespace lkp {

std::array<uint8_t, TCameraFrameInfo::kSize> TCameraFrameInfo::ToBytes() const {
  // The array is zero-initialised, so the unused bytes 8 to 11 and 24 to 39 are written as zeros.
  std::array<uint8_t, kSize> bytes{};
  // The bit pattern of the double is stored as it is, so FromBytes gives back the same value.
  StoreLittleEndian(bytes.data(), std::bit_cast<uint64_t>(frame_time));
  StoreLittleEndian(bytes.data() + 12, width);
  StoreLittleEndian(bytes.data() + 16, height);
  bytes[20] = status;
  bytes[21] = recording;
  bytes[22] = motion_detector;
  bytes[23] = motor_control;
  return bytes;
}

TCameraFrameInfo TCameraFrameInfo::FromBytes(const std::array<uint8_t, kSize>& bytes) {
  TCameraFrameInfo info;
  info.frame_time = std::bit_cast<double>(LoadLittleEndian<uint64_t>(bytes.data()));
  info.width = LoadLittleEndian<int32_t>(bytes.data() + 12);
  info.height = LoadLittleEndian<int32_t>(bytes.data() + 16);
  info.status = bytes[20];
  info.recording = bytes[21];
  info.motion_detector = bytes[22];
  info.motor_control = bytes[23];
  return info;
}

}  // namespace lkp
