#pragma once
// The console's side of the protocol, over its event-driven client socket on the GUI thread. The
// owner feeds the socket's read event to DataReceived; every call comes from that thread.

#include <vector>

#include "camserver/vs_comm_protocol.h"
#include "platform/client_socket.h"

namespace lkp {

class TCommunicationProtocol : public TBaseCommunicationProtocol {
 public:
  // A server reply carries at most one picture.
  static constexpr int64_t kMaxReplyLength = 64 * 1024 * 1024;

  // `socket` and `signature` must outlive the object. The remote address is taken now.
  TCommunicationProtocol(TClientSocket& socket, const TProtocolSignature& signature);

  std::string GetPeerAddress() override;
  bool IsConnected() override;

 protected:
  // Queues the whole message or raises the socket's error.
  void SendData(std::span<const uint8_t> header, std::span<const uint8_t> payload) override;

 private:
  TClientSocket& socket_;
  const std::string remote_address_;
  std::vector<uint8_t> message_;  // a console's requests are small: they are put together here
};

}  // namespace lkp
