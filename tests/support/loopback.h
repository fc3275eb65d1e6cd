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
// Caps the kernel's send and receive buffers of `socket` (0 leaves one as the system sets it):
// a large send to a peer that does not read then stops short after some dozen kilobytes on any
// machine, whatever its defaults and however fast its loopback.
void CapSocketBuffers(const TSocketHandle& socket, int send_bytes, int receive_bytes);
// Waits until `socket` takes bytes again; false when `timeout_ms` passed first.
bool WaitWritable(const TSocketHandle& socket, int timeout_ms);
// Descriptors open in this process.
int OpenDescriptorCount();

}  // namespace lkp::test
