#pragma once
// What an IP camera may send before its answer counts as broken, and the error that says so.

#include <cstdint>

#include "platform/exceptions.h"

namespace lkp {

LKP_DECLARE_EXCEPTION(EIPCamera, Exception)

// The longest picture a part, a single answer or a frame may announce.
constexpr int64_t kMaxPictureBytes = 16 * 1024 * 1024;
// The longest picture behind a 40-byte frame header.
constexpr uint32_t kMaxFramedPictureBytes = 0xFFFFF;
// Header lines of one answer or one part.
constexpr int kMaxHeaderLines = 100;
// The longest line, whether a header or the bytes skipped while looking for a part.
constexpr int kMaxLineBytes = 65536;
// Parts already waiting that one grab reads past to reach the newest.
constexpr int kMaxWaitingParts = 100;
// The longest single wait in a read, so that an abort ends every read within it.
constexpr int kReadSliceMs = 1000;

// "IPC HTTP: Invalid data received from IP camera"
[[noreturn]] void RaiseInvalidCameraData();

}  // namespace lkp
