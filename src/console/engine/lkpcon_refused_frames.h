#pragma once
// Frames the disk refuses to a recording, told without a line for each: the first refusal at once,
// then, while refusals go on, a line at most every kRepeatMs, and a last one once a frame is
// written again or the recording closes; each gives how many frames were lost since the one
// before.

#include <cstdint>
#include <optional>
#include <string>

namespace lkp {

struct TRefusedFramesLine {
  std::string reason;  // the latest refusal's
  int lost = 0;        // frames refused since the line before, this one's included
};

class TRefusedFrames {
 public:
  static constexpr int64_t kRepeatMs = 10000;

  // A frame was refused at `now_ms` (monotonic) for `reason`: the line to log now, if any.
  std::optional<TRefusedFramesLine> Refused(const std::string& reason, int64_t now_ms);
  // Frames are written again, or the recording closed: the line for the frames lost since the
  // line before, if any.
  std::optional<TRefusedFramesLine> Ended();

 private:
  std::optional<TRefusedFramesLine> Tell();

  std::string reason_;
  std::optional<int64_t> last_line_ms_;  // while frames are refused
  int lost_since_line_ = 0;
};

}  // namespace lkp
