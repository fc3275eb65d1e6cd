/*
 * Sends and receives a connection's bytes through a TLS session once Connect has built one, and
 * passes them straight through the socket otherwise.
 */
#include "base/kv_tls_intercept.h"

namespace lkp {

void TKvTlsIntercept::Connect(int fd) {
  // Dropping the old session first means any Send or Receive made during OnBeforeHandshake goes
  // over the plain socket.
  session_.reset();
  if (OnBeforeHandshake) OnBeforeHandshake();
  session_ = std::make_unique<TTlsSession>(fd, host_name_, verify_peer_);
}

long TKvTlsIntercept::Send(int fd, const void* data, size_t count) {
  return session_ ? session_->Send(data, count) : SendSome(fd, data, count);
}

long TKvTlsIntercept::Receive(int fd, void* data, size_t count) {
  return session_ ? session_->Receive(data, count) : ReceiveSome(fd, data, count);
}

}  // namespace lkp
