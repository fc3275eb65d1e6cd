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

void TCommunicationProtocol::SendData(const void* buffer, int32_t count) {
  socket_.SendBuf(buffer, static_cast<size_t>(count));
}

}  // namespace lkp
