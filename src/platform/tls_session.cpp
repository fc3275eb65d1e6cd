/*
 * Wraps an OpenSSL client connection: the constructor builds a context and session, binds the
 * socket, sets the server name and optional host check, then runs the handshake, raising ETlsError
 * with the library's queued reason at any failure. State owns both handles and frees them, so a
 * constructor that throws partway still releases what it made. Send and Receive turn OpenSSL's
 * results into socket-style return values.
 */
#include "platform/tls_session.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>

namespace lkp {

namespace {

std::string LastTlsReason() {
  // Only the oldest queued error is reported; clearing the rest keeps a later failure from showing
  // a stale reason, and an empty queue leaves the generic text.
  const unsigned long code = ERR_get_error();
  char text[256] = "TLS failure";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Maps a failed call to the socket convention: 0 for a closed peer, else -1 with errno.
long SocketResult(SSL* ssl, int result) {
  const int error = SSL_get_error(ssl, result);
  ERR_clear_error();
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  // SSL_ERROR_SYSCALL with errno 0 is an end of stream without a close notice, treated as an
  // orderly close; other library errors carry no errno, so ECONNABORTED is set.
  if (error == SSL_ERROR_SYSCALL && errno == 0) return 0;
  if (error != SSL_ERROR_SYSCALL) errno = ECONNABORTED;
  return -1;
}

}  // namespace

struct TTlsSession::State {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~State() {
    if (ssl != nullptr) SSL_free(ssl);
    if (context != nullptr) SSL_CTX_free(context);
  }
};

TTlsSession::TTlsSession(int fd, const std::string& host_name, bool verify_peer)
    : state_(std::make_unique<State>()) {
  state_->context = SSL_CTX_new(TLS_client_method());
  if (state_->context == nullptr) throw ETlsError(LastTlsReason());
  SSL_CTX_set_min_proto_version(state_->context, TLS1_2_VERSION);
  if (verify_peer) {
    // With no callback, a failed verification makes SSL_connect fail.
    SSL_CTX_set_verify(state_->context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(state_->context);
  }
  state_->ssl = SSL_new(state_->context);
  if (state_->ssl == nullptr || SSL_set_fd(state_->ssl, fd) != 1) {
    throw ETlsError(LastTlsReason());
  }
  SSL_set_tlsext_host_name(state_->ssl, host_name.c_str());
  if (verify_peer) SSL_set1_host(state_->ssl, host_name.c_str());
  if (SSL_connect(state_->ssl) != 1) throw ETlsError("TLS handshake failed: " + LastTlsReason());
}

TTlsSession::~TTlsSession() = default;

long TTlsSession::Send(const void* data, size_t count) {
  size_t written = 0;
  const int result = SSL_write_ex(state_->ssl, data, count, &written);
  return result == 1 ? static_cast<long>(written) : SocketResult(state_->ssl, result);
}

long TTlsSession::Receive(void* data, size_t count) {
  size_t read = 0;
  const int result = SSL_read_ex(state_->ssl, data, count, &read);
  return result == 1 ? static_cast<long>(read) : SocketResult(state_->ssl, result);
}

bool TTlsSession::HasPending() const {
  return SSL_pending(state_->ssl) > 0;
}

}  // namespace lkp
