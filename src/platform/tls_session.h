#pragma once
// A TLS client session over a connected socket (OpenSSL). The handshake runs in the
// constructor; a socket shut down from another thread ends a blocked handshake or read.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/exceptions.h"

namespace lkp {

LKP_DECLARE_EXCEPTION(ETlsError, Exception)

class TTlsSession {
 public:
  // Verifies the server's certificate against the system's authorities and `host_name` unless
  // `verify_peer` is false. Raises ETlsError with the library's reason.
  TTlsSession(int fd, const std::string& host_name, bool verify_peer);
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // As send and receive: the count, 0 when the peer has closed, -1 with errno on failure.
  long Send(const void* data, size_t count);
  long Receive(void* data, size_t count);
  // Decrypted bytes waiting to be received.
  bool HasPending() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lkp
