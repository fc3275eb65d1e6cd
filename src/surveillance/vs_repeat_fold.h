#pragma once
// A failure that repeats is told once, then once every kFoldMs with how many times it came
// ("... (N times)"), so a server that fails every upload does not fill the log. A different line
// first tells the repeats still untold. Times are monotonic milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lkp {

class TRepeatFold {
 public:
  static constexpr int64_t kFoldMs = 10000;

  struct Line {
    std::string text;
    uint8_t level;
    bool operator==(const Line&) const = default;
  };

  // The lines to log now for the failure `text` at `now_ms`.
  std::vector<Line> Failed(const std::string& text, uint8_t level, int64_t now_ms);
  // The repeats not told yet, as one line; from now on the next failure is told at once.
  std::optional<Line> TakeUntold();

 private:
  std::optional<Line> last_;
  int untold_ = 0;  // repeats of `last_` since it was told
  int64_t told_ms_ = 0;
};

}  // namespace lkp
