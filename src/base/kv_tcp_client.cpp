#include "base/kv_tcp_client.h"

namespace lkp {

void TKvTCPClient::Connect() {
  if (Connected()) throw EKvAlreadyConnected("Already connected.");
  ResetConnection();
  DoStatus(TKvStatus::hsResolving, "Resolving hostname " + host_ + ".");
  DoStatus(TKvStatus::hsConnecting, "Connecting to " + host_ + ".");
  TSocketHandle socket = ConnectTcp(host_, port_, connect_timeout_ms_, bound_ip_);
  if (!use_nagle_) socket.SetNoDelay(true);
  OpenSocket(std::move(socket));
  DoStatus(TKvStatus::hsConnected, "Connected.");
  DoOnConnected();
}

std::string TKvTCPClient::ConnectAndGetAll() {
  Connect();
  std::string data = AllData();
  Disconnect();
  return data;
}

void TKvTCPClient::DoOnConnected() {
  if (OnConnected) OnConnected(*this);
}

}  // namespace lkp
