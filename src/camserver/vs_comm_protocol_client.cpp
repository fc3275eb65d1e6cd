/*
 * Console-side transport over a client socket. The peer address is fixed when the object is built,
 * the connection state is read from the socket, and each send is put together in message_ as the
 * header followed by the payload, so the socket gets one buffer.
 */
#include "camserver/vs_comm_protocol_client.h"

namespace lkp {

TCommunicationProtocol::TCommunicationProtocol(TClientSocket& socket,
                                               const TProtocolSignature& signature)
    : TBaseCommunicationProtocol(signature, kMaxReplyLength),
      socket_(socket),
      remote_address_(socket.RemoteAddress()) {}

std::string TCommunicationProtocol::GetPeerAddress() {
  return remote_address_;
}

bool TCommunicationProtocol::IsConnected() {
  return socket_.Connected();
}

void TCommunicationProtocol::SendData(std::span<const uint8_t> header,
                                      std::span<const uint8_t> payload) {
  // assign reuses message_'s capacity from earlier sends.
  message_.assign(header.begin(), header.end());
  message_.insert(message_.end(), payload.begin(), payload.end());
  socket_.SendBuf(message_.data(), message_.size());
}

}  // namespace lkp
