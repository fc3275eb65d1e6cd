/*
 * Connects the inherited connection to Host:Port, hands the socket to OpenSocket so an enabled
 * intercept can start, reports each stage through DoStatus and ends with OnConnected.
 */
#include "base/kv_tcp_client.h"

namespace lkp {

namespace {

constexpr char kConnectCancelled[] = "Connect cancelled.";

}  // namespace

void TKvTCPClient::Connect() {
  if (Connected()) throw EKvAlreadyConnected("Already connected.");
  // Clears the previous connection's input and cancel state; a cancel for good survives and is
  // checked next.
  ResetConnection();
  if (CancelledForGood()) throw EKvReadCancelled(kConnectCancelled);
  DoStatus(TKvStatus::hsResolving, "Resolving hostname " + host_ + ".");
  DoStatus(TKvStatus::hsConnecting, "Connecting to " + host_ + ".");
  TSocketHandle socket;
  try {
    socket = ConnectTcp(host_, port_, connect_timeout_ms_, bound_ip_, CancelHandle());
  } catch (const ESocketError& error) {
    // An interrupted connect, as from the cancel handle, is reported as a cancel, not as a socket
    // error.
    if (error.ErrorCode() == kWsaEIntr) throw EKvReadCancelled(kConnectCancelled);
    throw;
  }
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
