#pragma once
// Refused client passwords, told once a minute for each client address: a console with a wrong
// password asks several times a second, and a line for each would push everything else out of
// the event list.

#include <cstdint>
#include <map>
#include <string>

namespace lkp {

class TPasswordRefusals {
 public:
  static constexpr int64_t kPeriodMs = 60000;

  // A refusal for `address` at monotonic `now_ms`: how many refusals the line to log now stands
  // for (the first of an address at once, further ones a minute after its last line, with the
  // refusals kept quiet meanwhile); 0 when nothing is logged.
  int Refused(const std::string& address, int64_t now_ms);

 private:
  struct TAddress {
    int64_t logged_ms = 0;
    int quiet = 0;  // refusals since the last line
  };
  // Addresses refused lately; one whose last line is two periods old goes.
  std::map<std::string, TAddress> addresses_;
};

}  // namespace lkp
