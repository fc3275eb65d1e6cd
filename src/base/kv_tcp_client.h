#pragma once
// The TCP client: opens a connection to Host:Port within a connect time-out. One client object
// serves many connections in turn.

#include <functional>
#include <string>

#include "base/kv_tcp_connection.h"

namespace lkp {

class TKvTCPClient : public TKvTCPConnection {
 public:
  static constexpr int kDefaultConnectTimeoutMs = 10000;

  // Raises "Already connected." while connected; socket failures raise ESocketError. A cancel for
  // good ends the name lookup or the connect at once with EKvReadCancelled.
  virtual void Connect();
  // Connects, reads until the peer closes, disconnects.
  std::string ConnectAndGetAll();

  const std::string& Host() const { return host_; }
  void SetHost(const std::string& host) { host_ = host; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  const std::string& BoundIP() const { return bound_ip_; }
  void SetBoundIP(const std::string& address) { bound_ip_ = address; }
  bool UseNagle() const { return use_nagle_; }
  void SetUseNagle(bool use_nagle) { use_nagle_ = use_nagle; }
  int ConnectTimeout() const { return connect_timeout_ms_; }
  void SetConnectTimeout(int timeout_ms) { connect_timeout_ms_ = timeout_ms; }

  std::function<void(TKvTCPConnection&)> OnConnected;

 protected:
  virtual void DoOnConnected();

 private:
  std::string host_;
  int port_ = 0;
  std::string bound_ip_;
  bool use_nagle_ = true;
  int connect_timeout_ms_ = kDefaultConnectTimeoutMs;
};

}  // namespace lkp
