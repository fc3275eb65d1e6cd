#pragma once
// The pictures of a camera's stream: multipart parts and 40-byte framed frames, the IC-1000's
// four-byte answer, and reading past the parts that already wait to the newest one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/global_memory_stream.h"

namespace lkp {

class TIpcAnswerReader;

enum class TIpcPartResult {
  kPicture,      // a whole picture is in the body stream
  kBadLength,    // a part announced no usable length; its bytes are left for the next search
  kAborted,      // the abort test said so
  kNoneWaiting,  // only-waiting reads: nothing whole had come
  kSkipped,      // only-waiting reads: a newer whole picture follows, this one was dropped unread
};

// Called with the progress steps of a multipart grab (102-107).
using TIpcProgress = std::function<void(int step)>;

// A lower-cased, trimmed line "content-length:" + n: nullopt for any other line, 0 for a length
// that is no number or below 1. Above kMaxPictureBytes raises "IPC HTTP: Invalid data received
// from IP camera".
std::optional<int64_t> ParsePartLengthLine(std::string_view line);

// Skips lines up to the next part's length line, then its header lines, then reads its body into
// `body` (emptied first). Lines arriving for kPartLengthWaitMs without a length line raise
// EIPCameraRefreshFailed. With `only_waiting` it reads only a part that has arrived whole and
// consumes nothing otherwise; one that another whole part follows is dropped unread.
// `begun` (when given) is set once the length line has been read, also when a failure follows.
TIpcPartResult ReadMultipartPart(TIpcAnswerReader& reader, TGlobalMemoryStream& body,
                                 bool only_waiting, const TIpcProgress& progress,
                                 bool* begun = nullptr);

// The JPEG length in a 40-byte frame header; 0 or above kMaxFramedPictureBytes raises.
uint32_t FramedPictureLength(const uint8_t* header);
// One 40-byte header and its picture into `body` (emptied first); `begun` as above, once the
// header has been read.
TIpcPartResult ReadFramedPicture(TIpcAnswerReader& reader, TGlobalMemoryStream& body,
                                 bool only_waiting, bool* begun = nullptr);

// The picture length the IC-1000's four-byte answer announces (0: an invalid answer).
int Ic1000PictureLength(const uint8_t* answer);
// Keeps the length of the last picture it let through: a picture at most half as long is
// dropped and does not lower it. The first picture always passes.
class TIc1000LengthFilter {
 public:
  bool Accept(int length);
  void Reset() { previous_ = 0; }

 private:
  int previous_ = 0;
};

// Two bodies in turn: reads one picture (or a part without one), then those that had already
// arrived whole behind it (at most kMaxWaitingParts within kCatchUpTimeMs; a camera sending
// without pause does not keep the grab reading), and keeps the newest. A part still arriving ends
// the catching-up untouched.
class TNewestPicture {
 public:
  using TReadOne = std::function<TIpcPartResult(TGlobalMemoryStream& body, bool only_waiting)>;

  // kPicture when Newest() holds a picture, else the result of the first read.
  TIpcPartResult Read(TIpcAnswerReader& reader, const TReadOne& read_one);
  TGlobalMemoryStream& Newest() { return *newest_; }

 private:
  TGlobalMemoryStream first_;
  TGlobalMemoryStream second_;
  TGlobalMemoryStream* newest_ = &first_;
};

}  // namespace lkp
