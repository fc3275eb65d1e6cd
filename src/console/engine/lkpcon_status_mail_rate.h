#pragma once
// The limit on motion status mails: at most `max_count` in a period that opens with the first
// motion event and opens anew with the first event after it has passed. Every event counts, also
// one whose mail is not wanted.

#include <cstdint>
#include <optional>

namespace lkp {

class TStatusMailRate {
 public:
  // Counts one event at `now_ms` (monotonic); true when its mail may go.
  bool Admit(int64_t now_ms, int max_count, int64_t period_ms);

 private:
  std::optional<int64_t> window_start_ms_;
  int count_ = 0;
};

}  // namespace lkp
