/*
 * Drives the server protocol from the test side over one TCP socket. Send encodes and writes one
 * whole message. Receive feeds raw reads into the recording parser until it has queued a message.
 * AskUntilAnswered and WaitClosed are loops over Receive. closed_ is set once a read returns zero
 * or fails, and from then on Receive gives up without waiting.
 */
#include "camserver/protocol_console.h"

#include <algorithm>

#include "platform/clock.h"
#include "support/loopback.h"

namespace lkp::test {

ProtocolConsole::ProtocolConsole(int port) : socket_(ConnectTcp("127.0.0.1", port, 10000)) {}

void ProtocolConsole::Send(int32_t type, const std::string& payload) {
  SendAll(socket_, EncodeMessage(type, payload, 0));
}

std::optional<Delivered> ProtocolConsole::Receive(int timeout_ms) {
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  // Messages already parsed are handed out without touching the socket. One read can yield several
  // messages, and later calls take them in arrival order.
  while (parser_.delivered.empty()) {
    const int64_t left_ms = deadline_ms - MonotonicMs();
    if (left_ms <= 0 || closed_) return std::nullopt;
    if (WaitReadable(socket_.Handle(), -1, static_cast<int>(left_ms)) != TSocketWaitResult::kReady)
      return std::nullopt;
    char chunk[65536];
    const long got = ReceiveSome(socket_.Handle(), chunk, sizeof chunk);
    // A zero or failed read marks the socket closed. The next pass then returns nothing, unless
    // this read's data had already queued a message.
    if (got <= 0) {
      closed_ = true;
    } else {
      parser_.Feed(std::string(chunk, static_cast<size_t>(got)));
    }
  }
  Delivered first = parser_.delivered.front();
  parser_.delivered.erase(parser_.delivered.begin());
  return first;
}

std::optional<Delivered> ProtocolConsole::AskUntilAnswered(int32_t type, int timeout_ms,
                                                           const std::string& payload) {
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  // Each round resends the request and waits up to 200 ms. With timeout_ms 1000, about five
  // requests go out, and the last round can end up to 200 ms past the deadline.
  while (MonotonicMs() < deadline_ms && !closed_) {
    Send(type, payload);
    if (auto reply = Receive(200)) return reply;
  }
  return std::nullopt;
}

bool ProtocolConsole::WaitClosed(int timeout_ms) {
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  while (!closed_ && MonotonicMs() < deadline_ms) {
    // The budget is kept at 1 ms or more, because Receive returns at once on zero without reading.
    // Whatever arrives is thrown away.
    Receive(static_cast<int>(std::max<int64_t>(1, deadline_ms - MonotonicMs())));
    parser_.delivered.clear();
  }
  return closed_;
}

}  // namespace lkp::test
