#include "camserver/lkpsrv_password_refusals.h"

namespace lkp {

int TPasswordRefusals::Refused(const std::string& address, int64_t now_ms) {
  // Refusals of an address that has come back within the next minute still count.
  std::erase_if(addresses_, [now_ms](const auto& entry) {
    return now_ms - entry.second.logged_ms >= 2 * kPeriodMs;
  });
  const auto [found, first] = addresses_.try_emplace(address, TAddress{now_ms, 0});
  TAddress& refused = found->second;
  if (first) return 1;
  if (now_ms - refused.logged_ms < kPeriodMs) {
    ++refused.quiet;
    return 0;
  }
  const int count = refused.quiet + 1;
  refused = {now_ms, 0};
  return count;
}

}  // namespace lkp
