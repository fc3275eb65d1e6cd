#pragma once
// Floods of connections from outside (tests/peers/idle_clients.py) and a lowered descriptor limit
// that makes a few of them fill every place a server has.

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace lkp::test {

// The process's soft descriptor limit lowered for one test, so that the server's client limit is
// reached with a few connections.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_max);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

struct TFlood {
  int drip_ms = 0;          // > 0: each sends one byte that often
  std::string first_bytes;  // sent once by each as it connects
};

// `count` connections that never ask properly: silent, dripping bytes that make no request, or
// sending one message of `flood.first_bytes`. The peer prints "CONNECTED n", then "CLOSED n" once
// the server has closed them all.
inline std::unique_ptr<ChildProcess> OpenFlood(int port, size_t count, const TFlood& flood = {}) {
  std::vector<std::string> arguments = {
      std::string(std::getenv("LKP_SOURCE_DIR")) + "/tests/peers/idle_clients.py",
      std::to_string(port), std::to_string(count)};
  if (flood.drip_ms > 0) arguments.push_back(std::to_string(flood.drip_ms));
  if (!flood.first_bytes.empty()) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : flood.first_bytes) {
      hex += kHex[c >> 4];
      hex += kHex[c & 15];
    }
    arguments.insert(arguments.end(), {"--first", hex});
  }
  return std::make_unique<ChildProcess>("/usr/bin/python3", arguments);
}

}  // namespace lkp::test
