/*
 * Failed and TakeUntold share last_, untold_ and told_ms_: repeats are counted until their window
 * ends, and a new line or TakeUntold flushes the count first.
 */
#include "surveillance/vs_repeat_fold.h"

#include <utility>

namespace lkp {

namespace {

TRepeatFold::Line Counted(const TRepeatFold::Line& line, int times) {
  if (times == 1) return line;
  return {line.text + " (" + std::to_string(times) + " times)", line.level};
}

}  // namespace

std::vector<TRepeatFold::Line> TRepeatFold::Failed(const std::string& text, uint8_t level,
                                                   int64_t now_ms) {
  const Line line{text, level};
  if (last_ == line) {
    ++untold_;
    // Example: told at 0 and repeated at 10000, untold_ is 1 and the window has ended, so Counted
    // returns the bare line, without " (1 times)".
    if (now_ms - told_ms_ < kFoldMs) return {};
    told_ms_ = now_ms;
    return {Counted(line, std::exchange(untold_, 0))};
  }
  std::vector<Line> lines;
  if (auto untold = TakeUntold()) lines.push_back(*untold);
  lines.push_back(line);
  last_ = line;
  told_ms_ = now_ms;
  return lines;
}

std::optional<TRepeatFold::Line> TRepeatFold::TakeUntold() {
  std::optional<Line> untold;
  if (last_ && untold_ > 0) untold = Counted(*last_, untold_);
  last_.reset();
  untold_ = 0;
  return untold;
}

}  // namespace lkp
