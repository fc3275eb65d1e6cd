/*
 * Counts refused frames and returns a line only when one is due; returning a line resets the
 * count.
 */
#include "console/engine/lkpcon_refused_frames.h"

namespace lkp {

std::optional<TRefusedFramesLine> TRefusedFrames::Refused(const std::string& reason,
                                                          int64_t now_ms) {
  reason_ = reason;
  ++lost_since_line_;
  // With kRepeatMs 10000, refusals at 0, 4000 and 12000 ms give lines at 0 (1 lost) and 12000 (2
  // lost).
  if (last_line_ms_ && now_ms - *last_line_ms_ < kRepeatMs) return std::nullopt;
  last_line_ms_ = now_ms;
  return Tell();
}

std::optional<TRefusedFramesLine> TRefusedFrames::Ended() {
  last_line_ms_.reset();
  if (lost_since_line_ == 0) return std::nullopt;
  return Tell();
}

std::optional<TRefusedFramesLine> TRefusedFrames::Tell() {
  TRefusedFramesLine line{reason_, lost_since_line_};
  lost_since_line_ = 0;
  return line;
}

}  // namespace lkp
