#pragma once
// What the tests ask tests/peers/ip_camera_peer.py and read from its pictures.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lkp::test {

// Each finished connection's received bytes, in the order they came; waits (bounded) until at
// least `expected` connections have finished.
std::vector<std::string> PeerConnectionLog(int port, size_t expected);
// The latest stream's parts: number and CLOCK_MONOTONIC nanoseconds when it was handed over.
std::vector<std::pair<int, int64_t>> PeerParts(int port);
// From now on the peer's single pictures are bodies that do not decode, or intact ones again.
void SetPeerPicturesCorrupt(int port, bool corrupt);
// The peer reboots: its picture streams end, and picture requests get 503 for `seconds`.
void SetPeerUnavailable(int port, double seconds);
// Every picture answer has the fault `kind` (empty_body, zero_length, over_limit: see the peer)
// for `seconds`.
void SetPeerFault(int port, const std::string& kind, double seconds);
// The number a peer picture carries in its red stripes; -1 when the JPEG does not decode.
int PicturePeerNumber(std::span<const uint8_t> jpeg);

}  // namespace lkp::test
