/*
 * Server-side transport over one client's TKvTCPConnection. The peer IP is fixed when the object
 * is built, and sends go out as one gathered write of the header and payload spans. Finishing
 * cancels the pending read and disconnects before the base class sets its flag.
 */
#include "camserver/vs_comm_protocol_server.h"

namespace lkp {

TCommunicationProtocol2::TCommunicationProtocol2(TKvTCPConnection& connection,
                                                 const TProtocolSignature& signature)
    : TBaseCommunicationProtocol(signature, kMaxRequestLength),
      connection_(connection),
      peer_ip_(connection.PeerIP()) {}

void TCommunicationProtocol2::SetFinished(bool finished) {
  // Only setting the flag tears the connection down; clearing it leaves the connection as it is.
  if (finished) {
    connection_.CancelRead();
    connection_.Disconnect();
  }
  TBaseCommunicationProtocol::SetFinished(finished);
}

std::string TCommunicationProtocol2::GetPeerAddress() {
  return peer_ip_;  // fixed at creation
}

bool TCommunicationProtocol2::IsConnected() {
  return connection_.Connected();  // safe from any thread
}

void TCommunicationProtocol2::SendData(std::span<const uint8_t> header,
                                       std::span<const uint8_t> payload) {
  const std::span<const uint8_t> pieces[] = {header, payload};
  // Both spans are passed as they are; the payload is not copied into one buffer.
  connection_.WriteBuffers(pieces);
}

}  // namespace lkp
