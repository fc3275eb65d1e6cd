#pragma once
// What an IP camera may send before its answer counts as broken, and the error that says so.

#include <cstdint>

#include "platform/exceptions.h"

namespace lkp {

LKP_DECLARE_EXCEPTION(EIPCamera, Exception)
// A refresh that brought no picture from a camera that answers: an error status, a picture that
// does not decode, parts without a length, credentials it cannot be sent. The connection stays
// usable (or is opened again by the next grab), so it is one failed refresh, not a reconnect.
LKP_DECLARE_EXCEPTION(EIPCameraRefreshFailed, EIPCamera)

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
// How long an answer's head (or a whole single answer) may take.
constexpr int kAnswerTimeMs = 10000;
// How long a stream may send lines without a part length before the grab gives up on it.
constexpr int kPartLengthWaitMs = 5000;
// How long catching up past waiting parts may take.
constexpr int kCatchUpTimeMs = 1000;

// "IPC HTTP: Invalid data received from IP camera"
[[noreturn]] void RaiseInvalidCameraData();

}  // namespace lkp
