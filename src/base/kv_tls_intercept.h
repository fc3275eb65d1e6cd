#pragma once
// The optional TLS layer of a connection. While switched off (or before its handshake) bytes
// pass through unchanged; OnBeforeHandshake runs on the plain socket first (a proxy's CONNECT).

#include <functional>
#include <memory>
#include <string>

#include "base/kv_tcp_connection.h"
#include "platform/tls_session.h"

namespace lkp {

class TKvTlsIntercept : public TKvIntercept {
 public:
  void SetHostName(const std::string& host_name) { host_name_ = host_name; }
  // On by default; tests of local servers with their own certificates switch it off.
  void SetVerifyPeer(bool verify_peer) { verify_peer_ = verify_peer; }

  void Connect(int fd) override;
  void Disconnect() override { session_.reset(); }
  long Send(int fd, const void* data, size_t count) override;
  long Receive(int fd, void* data, size_t count) override;
  bool HasPending() const override { return session_ && session_->HasPending(); }

  std::function<void()> OnBeforeHandshake;

 private:
  std::string host_name_;
  bool verify_peer_ = true;
  std::unique_ptr<TTlsSession> session_;
};

}  // namespace lkp
