#pragma once
// TCP sockets on POSIX: descriptors are close-on-exec, sends never raise SIGPIPE, every wait is a
// poll on the monotonic clock that a wake-up descriptor can end early, and failures carry the
// Windows socket error numbers that texts and rules are written in.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/host_lookup.h"

namespace lkp {

// Windows socket error numbers named by rules and texts.
constexpr int kWsaEIntr = 10004;  // a blocking call given up by its caller
constexpr int kWsaEConnAborted = 10053;
constexpr int kWsaEConnReset = 10054;
constexpr int kWsaEShutdown = 10058;
constexpr int kWsaETimedOut = 10060;
constexpr int kWsaEConnRefused = 10061;
constexpr int kWsaHostNotFound = 11001;

// The Windows number of an errno value; a value without one is returned unchanged.
int WinSockErrorFromErrno(int errno_value);

// "Socket Error # %d\r\n%s".
std::string SocketErrorText(int win_sock_error, const std::string& reason);
// The system's reason for a Windows socket error number ("Connection refused" for 10061).
std::string SocketErrorReason(int win_sock_error);

// A socket failure; `ErrorCode` is the Windows socket error number.
class ESocketError : public Exception {
 public:
  ESocketError(std::string message, int error_code)
      : Exception(std::move(message)), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// Raises ESocketError for `errno_value` with its Windows number and the system's reason.
[[noreturn]] void RaiseSocketError(int errno_value);

// Owns one socket descriptor. `Shutdown` may be called from another thread while the owner is
// blocked on the descriptor; only the owner closes it.
class TSocketHandle {
 public:
  TSocketHandle() = default;
  explicit TSocketHandle(int fd) : fd_(fd) {}
  ~TSocketHandle() { Close(); }
  TSocketHandle(TSocketHandle&& other) noexcept : fd_(other.Release()) {}
  TSocketHandle& operator=(TSocketHandle&& other) noexcept;
  TSocketHandle(const TSocketHandle&) = delete;
  TSocketHandle& operator=(const TSocketHandle&) = delete;

  bool Allocated() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  int Release();
  void Close();
  // Closes with a reset instead of an orderly end (the peer's next call fails).
  void Abort();
  // Ends both directions: a blocked receive returns 0 and a blocked send fails at once.
  void Shutdown() const;

  // The peer's address as text; an IPv4 peer of an IPv6 socket (a dual-stack listener's) in its
  // dotted form, as it would be on an IPv4 socket.
  std::string PeerIP() const;
  int PeerPort() const;
  int LocalPort() const;
  void SetNoDelay(bool no_delay) const;

 private:
  int fd_ = -1;
};

// Resolves `host` and connects to `port` within `timeout_ms` (negative: the system's own
// limit), from `bound_ip` when given, trying the host's addresses in turn. A signal on `wake_fd`
// (-1: none) gives the lookup or the connect up at once. Raises ESocketError (10060 on time-out,
// 11001 for an unknown host, 10004 when given up; else the last address's failure).
TSocketHandle ConnectTcp(const std::string& host, int port, int timeout_ms,
                         const std::string& bound_ip = {}, int wake_fd = -1);

// A connect that does not block its thread: the host's addresses are tried in turn, each until
// its socket turns writable (the caller's event loop watches it), so that a name whose first
// address does not answer (an IPv6 one before the IPv4 one a server listens on) still connects.
class TPendingConnect {
 public:
  enum class TStep { kConnected, kNextAddress, kFailed };

  // Starts on the first of `addresses` (a host's, LookUpHost). Raises ESocketError when none
  // takes a connect.
  explicit TPendingConnect(std::vector<TSocketAddress> addresses);

  // The socket of the address being tried.
  const TSocketHandle& Socket() const { return socket_; }
  // Once the socket has turned writable: connected; or the next address is being tried, on a
  // new socket; or the last one failed, with the errno value in `error`.
  TStep Advance(int& error);
  // The connected socket, still non-blocking.
  TSocketHandle TakeSocket();

 private:
  // Starts on the next address that takes a connect; false when none is left.
  bool StartNext();

  std::vector<TSocketAddress> addresses_;
  size_t next_ = 0;
  TSocketHandle socket_;
  int error_ = 0;  // errno of the last address that failed
};

// A listening socket on `address` ("": every address, IPv6 and IPv4 alike on one socket, or IPv4
// alone where the system has no IPv6); port 0 picks a free port.
TSocketHandle ListenTcp(const std::string& address, int port, int backlog = 16);
// The longest queue of connections waiting for accept that the system allows
// (net.core.somaxconn; SOMAXCONN when it cannot be read).
int MaxListenBacklog();
// The next connection of a listening socket (blocking; wait with WaitReadable first).
TSocketHandle AcceptConnection(const TSocketHandle& listener);

enum class TSocketWaitResult { kReady, kTimedOut, kWoken };

// Waits until `fd` is readable (or closed), `timeout_ms` passes (negative: no limit), or
// `wake_fd` (-1: none) is signalled. Signals do not shorten or stretch the wait.
TSocketWaitResult WaitReadable(int fd, int wake_fd, int timeout_ms);

// Waits until at least one of `fds` is readable (a listener: a client is waiting), `timeout_ms`
// passes or `wake_fd` (-1: none) is signalled; the indices of the readable ones, in order, empty
// when none is.
std::vector<size_t> WaitAnyReadable(const std::vector<int>& fds, int wake_fd, int timeout_ms);

// One send or receive; -1 with errno on failure. Interrupted calls are repeated.
long SendSome(int fd, const void* data, size_t count);
long ReceiveSome(int fd, void* data, size_t count);
// One send of the pieces' bytes in order, from byte `skip` of them on, gathered where they lie;
// as SendSome otherwise.
long SendGathered(int fd, std::span<const std::span<const uint8_t>> pieces, size_t skip);
// A blocking send that cannot hand its bytes over within `timeout_ms` fails with EAGAIN
// (0: no limit). Raises EOSError.
void SetSendTimeout(int fd, int timeout_ms);

// A wake-up descriptor for WaitReadable: Signal from any thread, Clear by the waiter.
class TWakeEvent {
 public:
  TWakeEvent();
  ~TWakeEvent();
  TWakeEvent(const TWakeEvent&) = delete;
  TWakeEvent& operator=(const TWakeEvent&) = delete;

  int Handle() const { return fd_; }
  void Signal() const;
  void Clear() const;

 private:
  int fd_;
};

}  // namespace lkp
