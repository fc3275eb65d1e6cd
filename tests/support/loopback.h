#pragma once
// The peer side of loopback TCP tests: a listener on 127.0.0.1 and plain blocking transfers.

#include <string>
#include <string_view>

#include "platform/sockets.h"

namespace lkp::test {

class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 16);
  int Port() const { return socket_.LocalPort(); }
  int Handle() const { return socket_.Handle(); }
  TSocketHandle Accept() const { return AcceptConnection(socket_); }

 private:
  TSocketHandle socket_;
};

void SendAll(const TSocketHandle& socket, std::string_view bytes);
// Everything until the other side closes.
std::string ReceiveAll(const TSocketHandle& socket);
// Exactly `count` bytes (fewer only when the other side closes first, or when `timeout_ms`
// passes between two receives; negative: no limit).
std::string ReceiveExactly(const TSocketHandle& socket, size_t count, int timeout_ms = -1);
// Descriptors open in this process.
int OpenDescriptorCount();

}  // namespace lkp::test
