#pragma once
// The 62-byte header in front of every message between console and server, little-endian and
// packed, exactly as consoles of every build write and read it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/protocol_signature.h"

namespace lkp {

// Message types.
constexpr int32_t kMsgBitmapRequest = 1;  // console: the latest frame as a bitmap, please
constexpr int32_t kMsgBitmapFrame = 2;    // server: a bitmap file
constexpr int32_t kMsgJpegRequest = 3;    // console: the latest frame as JPEG, please
constexpr int32_t kMsgJpegFrame = 4;      // server: a JPEG file
constexpr int32_t kMsgFinished = 5;       // either side: the conversation is over
constexpr int32_t kMsgIdleTimeout = 9;    // console: int32, idle time-out in units of 10 ms

struct TCommHeader {
  static constexpr size_t kSize = 62;

  TProtocolSignature signature{};
  uint16_t checksum = 0;  // ByteChecksum11 of the payload
  int32_t version = 2;    // written as 2, never read
  int32_t message_type = 0;
  int32_t payload_length = 0;
  int32_t flag = 1;           // written as 1, never read
  int64_t time_stamp_ms = 0;  // DateTimeToMilliseconds of local time
  int32_t answer_id = -1;     // -1: no awaited request
  std::array<uint8_t, 12> reserved{};

  std::array<uint8_t, kSize> Encode() const;
  static TCommHeader Decode(const uint8_t* bytes);
};

}  // namespace lkp
