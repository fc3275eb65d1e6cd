#pragma once
// The server's side of the protocol: one object per connected client over its connection. The
// client's peer thread receives and calls DataReceived; the main thread may finish the client.

#include "base/kv_tcp_connection.h"
#include "camserver/vs_comm_protocol.h"

namespace lkp {

class TCommunicationProtocol2 : public TBaseCommunicationProtocol {
 public:
  // A console request carries at most a password.
  static constexpr int64_t kMaxRequestLength = 64 * 1024;

  // `connection` and `signature` must outlive the object.
  TCommunicationProtocol2(TKvTCPConnection& connection, const TProtocolSignature& signature);

  // Finishing also ends a pending read and closes the connection, first, so that a send blocked
  // on a client that no longer reads cannot hold the caller up.
  void SetFinished(bool finished) override;
  std::string GetPeerAddress() override;
  bool IsConnected() override;

 protected:
  // One gathered write: a picture goes out from where it is kept, uncopied.
  void SendData(std::span<const uint8_t> header, std::span<const uint8_t> payload) override;

 private:
  TKvTCPConnection& connection_;
  const std::string peer_ip_;
};

}  // namespace lkp
