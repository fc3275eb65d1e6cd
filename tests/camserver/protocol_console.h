#pragma once
// A console in miniature for the server tests: speaks the protocol over a blocking socket.

#include <optional>
#include <string>

#include "camserver/comm_test_messages.h"
#include "platform/sockets.h"

namespace lkp::test {

class ProtocolConsole {
 public:
  explicit ProtocolConsole(int port);

  void Send(int32_t type, const std::string& payload = "");
  // The next message within `timeout_ms`; nothing on time-out or when the server closed.
  std::optional<Delivered> Receive(int timeout_ms);
  // Asks every 200 ms until a reply comes (the server is silent until it holds a frame); the
  // payload is the scrambled password.
  std::optional<Delivered> AskUntilAnswered(int32_t type, int timeout_ms,
                                            const std::string& payload = "");
  // Reads (and drops messages) until the server closes; false when it stays open `timeout_ms`.
  bool WaitClosed(int timeout_ms);

 private:
  TSocketHandle socket_;
  RecordingProtocol parser_;
  bool closed_ = false;
};

}  // namespace lkp::test
