#pragma once
// What a delivery peer (smtp_peer.py, ftp_peer.py) has had so far: the items whose last byte has
// come, and those it took.

#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/peer_process.h"

namespace lkp::test {

struct DeliveryCounts {
  int received = 0;
  int accepted = 0;
};

inline DeliveryCounts AskCounts(PeerProcess& peer) {
  const std::string answer = peer.Ask("counts");
  DeliveryCounts counts;
  if (std::sscanf(answer.c_str(), "received %d accepted %d", &counts.received, &counts.accepted) !=
      2)
    throw std::runtime_error("no counts: " + answer);
  return counts;
}

}  // namespace lkp::test
