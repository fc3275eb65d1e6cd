#pragma once
// The 40-byte record a camera keeps for its last frame and hands out with its JPEG picture
// (little-endian): frame time (TDateTime as a double) at 0, zero at 8, width at 12, height at 16,
// status byte at 20, recording at 21, motion detector on at 22, motor control at 23, 16 zero bytes.
// A camera without a picture has an all-zero record.

#include <array>
#include <cstdint>

#include "platform/date_time.h"

namespace lkp {

struct TCameraFrameInfo {
  static constexpr int kSize = 40;

  TDateTime frame_time = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t status = 0;  // 1 after ResetFrame and after a decoded JPEG; 0 for a shared-memory frame
  uint8_t recording = 0;
  uint8_t motion_detector = 0;  // present and enabled
  uint8_t motor_control = 0;

  std::array<uint8_t, kSize> ToBytes() const;
  static TCameraFrameInfo FromBytes(const std::array<uint8_t, kSize>& bytes);
  bool operator==(const TCameraFrameInfo&) const = default;
};

}  // namespace lkp
