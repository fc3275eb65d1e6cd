/*
 * Implements the POSIX socket layer declared alongside: blocking connects with one shared
 * deadline, a non-blocking connect that steps through a host's addresses, listeners, waits, sends
 * and a wake-up event, with failures raised through RaiseSocketError. Every timed wait goes
 * through PollUntil, which measures its deadline on the monotonic clock and restarts interrupted
 * polls with only the time left. A wake descriptor, when given, is polled beside the socket and
 * counts only when the socket itself reported nothing. Errno values become Windows socket numbers
 * through one switch, which SocketErrorReason also walks in reverse to find a reason text.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/clock.h"

namespace lkp {

namespace {

// Clamped at 0 so that a passed deadline makes poll return at once; a negative value would mean an
// unlimited wait to poll.
int RemainingMs(int64_t deadline_ms) {
  const int64_t left = deadline_ms - MonotonicMs();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Polls until one of `fds` is ready or the deadline passes (-1: none); 0 means timed out.
int PollUntil(pollfd* fds, nfds_t count, int64_t deadline_ms) {
  // On EINTR the loop polls again with the time left to the same deadline, so a signal neither
  // ends the wait early nor lengthens it; any other error raises.
  for (;;) {
    const int wait_ms = deadline_ms < 0 ? -1 : RemainingMs(deadline_ms);
    const int ready = poll(fds, count, wait_ms);
    if (ready >= 0) return ready;
    if (errno != EINTR) RaiseSocketError(errno);
  }
}

// A negative timeout means no deadline, marked -1, which PollUntil hands to poll as an unlimited
// wait.
int64_t DeadlineAfter(int timeout_ms) {
  return timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms;
}

void SetBlocking(int fd) {
  // Only O_NONBLOCK is cleared; the other status flags are written back as they were read.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) RaiseSocketError(errno);
}

// Connects `fd` (non-blocking) to `address`; returns 0 or the errno of the failure, ECANCELED
// when `wake_fd` was signalled first.
int ConnectOne(int fd, const TSocketAddress& address, int64_t deadline_ms, int wake_fd) {
  // A non-blocking connect may still succeed at once; any error but EINPROGRESS fails this address
  // without waiting.
  if (connect(fd, address.Raw(), address.Length()) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd pending[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
  if (PollUntil(pending, wake_fd >= 0 ? 2 : 1, deadline_ms) == 0) return ETIMEDOUT;
  // poll reported something but the socket has no events, so only the wake descriptor fired; when
  // both fired, the socket's outcome is taken instead.
  if (pending[0].revents == 0) return ECANCELED;
  int error = 0;
  socklen_t length = sizeof error;
  // The connect's own outcome comes from SO_ERROR: 0 when connected, else the errno the connect
  // ended with.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
  return error;
}

void BindTo(int fd, const std::string& bound_ip, int family) {
  // Takes the first local address of the connecting socket's family that binds; when none does,
  // the last errno is raised, or EADDRNOTAVAIL when errno is 0.
  for (const TSocketAddress& local : LocalAddresses(bound_ip, 0)) {
    if (local.Family() == family && bind(fd, local.Raw(), local.Length()) == 0) return;
  }
  RaiseSocketError(errno != 0 ? errno : EADDRNOTAVAIL);
}

// A socket to connect from; unallocated, errno telling why, where the system lacks the family.
TSocketHandle ConnectingSocket(int family) {
  return TSocketHandle(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Binds and listens; the errno of a failure, 0 on success.
int BindAndListen(const TSocketHandle& socket, const TSocketAddress& address, int backlog) {
  const int reuse = 1;
  // SO_REUSEADDR lets a listener bind a port whose earlier connections still linger in TIME_WAIT;
  // a failure to set it is ignored.
  setsockopt(socket.Handle(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (bind(socket.Handle(), address.Raw(), address.Length()) < 0) return errno;
  if (listen(socket.Handle(), backlog) < 0) return errno;
  return 0;
}

// One IPv6 socket that takes IPv4 connections too; none where the system has no IPv6.
TSocketHandle ListenDualStack(int port, int backlog) {
  TSocketHandle socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Allocated()) {
    if (errno == EAFNOSUPPORT) return {};
    RaiseSocketError(errno);
  }
  // Clearing IPV6_V6ONLY lets the socket accept IPv4 clients as v4-mapped peers; when the system
  // refuses, no socket is returned and ListenTcp falls back to IPv4.
  const int v6_only = 0;
  if (setsockopt(socket.Handle(), IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only) < 0) {
    return {};
  }
  const int error = BindAndListen(socket, LocalAddresses("::", port).front(), backlog);
  // IPv6 switched off leaves the family without addresses.
  if (error == EADDRNOTAVAIL || error == EAFNOSUPPORT) return {};
  if (error != 0) RaiseSocketError(error);
  return socket;
}

bool AddressOf(int fd, bool peer, sockaddr_storage& address) {
  socklen_t length = sizeof address;
  // getpeername gives the remote end and getsockname the local one; false when the call fails, as
  // for a socket that is not connected.
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  return (peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length)) == 0;
}

int PortOf(const sockaddr_storage& address) {
  // Ports are kept in network byte order; any family other than IPv4 or IPv6 yields 0.
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return 0;
}

}  // namespace

// EPIPE and ESHUTDOWN share one number, so the reverse lookup in SocketErrorReason names it by
// whichever is lower in errno order.
int WinSockErrorFromErrno(int errno_value) {
  switch (errno_value) {
    case EINTR:
      return 10004;
    case EBADF:
      return 10009;
    case EACCES:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
      return 10024;
    case EWOULDBLOCK:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EMSGSIZE:
      return 10040;
    case EPROTONOSUPPORT:
      return 10043;
    case EOPNOTSUPP:
      return 10045;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return kWsaEConnAborted;
    case ECONNRESET:
      return kWsaEConnReset;
    case ENOBUFS:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case EPIPE:
    case ESHUTDOWN:
      return kWsaEShutdown;
    case ETIMEDOUT:
      return kWsaETimedOut;
    case ECONNREFUSED:
      return kWsaEConnRefused;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    default:
      return errno_value;
  }
}

std::string SocketErrorText(int win_sock_error, const std::string& reason) {
  return "Socket Error # " + std::to_string(win_sock_error) + "\r\n" + reason;
}

std::string SocketErrorReason(int win_sock_error) {
  // The host-not-found number has no errno behind it, so its text is the resolver's message for
  // EAI_NONAME.
  if (win_sock_error == kWsaHostNotFound) return gai_strerror(EAI_NONAME);
  // The numbers come from errno values: the first that maps to this one names it.
  constexpr int kLastErrno = 200;
  // Example: ECONNREFUSED maps to kWsaEConnRefused, so that number gets strerror(ECONNREFUSED); an
  // errno absent from the switch maps to itself and gets its own text; a number reached by no
  // errno up to 200 gets "Unknown error".
  for (int errno_value = 1; errno_value <= kLastErrno; ++errno_value)
    if (WinSockErrorFromErrno(errno_value) == win_sock_error) return std::strerror(errno_value);
  return "Unknown error " + std::to_string(win_sock_error);
}

void RaiseSocketError(int errno_value) {
  const int code = WinSockErrorFromErrno(errno_value);
  // The message carries the errno's own text, while the code carried is the Windows number.
  throw ESocketError(SocketErrorText(code, std::strerror(errno_value)), code);
}

TSocketHandle& TSocketHandle::operator=(TSocketHandle&& other) noexcept {
  // Without the self-move check, Close would shut the descriptor that is meant to be kept.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int TSocketHandle::Release() {
  // Hands the descriptor out and leaves the handle empty, so the destructor no longer closes it.
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TSocketHandle::Close() {
  if (fd_ >= 0) close(Release());
}

void TSocketHandle::Abort() {
  if (fd_ < 0) return;
  // SO_LINGER switched on with a zero time makes close drop unsent data and send a reset instead
  // of an orderly end.
  const linger reset{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  Close();
}

void TSocketHandle::Shutdown() const {
  // Neither closes nor releases the descriptor, so the owner's later Close is still its only
  // close.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

std::string TSocketHandle::PeerIP() const {
  sockaddr_storage address{};
  // A peer that cannot be read, or an address inet_ntop cannot print, gives an empty string.
  if (!AddressOf(fd_, true, address)) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const in_addr& ip = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
    return inet_ntop(AF_INET, &ip, text, sizeof text) != nullptr ? text : "";
  }
  const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  // A dual-stack listener sees IPv4 clients as v4-mapped IPv6 addresses.
  if (IN6_IS_ADDR_V4MAPPED(&ip)) {
    // The last four bytes are the IPv4 address.
    return inet_ntop(AF_INET, &ip.s6_addr[12], text, sizeof text) != nullptr ? text : "";
  }
  return inet_ntop(AF_INET6, &ip, text, sizeof text) != nullptr ? text : "";
}

int TSocketHandle::PeerPort() const {
  sockaddr_storage address{};
  return AddressOf(fd_, true, address) ? PortOf(address) : 0;
}

int TSocketHandle::LocalPort() const {
  sockaddr_storage address{};
  return AddressOf(fd_, false, address) ? PortOf(address) : 0;
}

void TSocketHandle::SetNoDelay(bool no_delay) const {
  // Raises on failure, unlike the option set by BindAndListen.
  const int value = no_delay ? 1 : 0;
  if (setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) < 0) RaiseSocketError(errno);
}

TSocketHandle ConnectTcp(const std::string& host, int port, int timeout_ms,
                         const std::string& bound_ip, int wake_fd) {
  // One deadline covers every address, so a slow first address shortens the time left for the
  // next.
  const int64_t deadline_ms = DeadlineAfter(timeout_ms);
  // Remains EADDRNOTAVAIL only when the lookup returned no address.
  int error = EADDRNOTAVAIL;
  for (const TSocketAddress& address : LookUpHost(host, port, wake_fd)) {
    TSocketHandle socket = ConnectingSocket(address.Family());
    // A family the system lacks is skipped, its errno kept as the failure to report.
    if (!socket.Allocated()) {
      error = errno;
      continue;
    }
    // A failed bind raises at once rather than moving on to the next address.
    if (!bound_ip.empty()) BindTo(socket.Handle(), bound_ip, address.Family());
    error = ConnectOne(socket.Handle(), address, deadline_ms, wake_fd);
    if (error == 0) {
      // The socket is non-blocking only for the timed connect; callers receive a blocking one.
      SetBlocking(socket.Handle());
      return socket;
    }
    // A wake-up is reported as EINTR, which maps to kWsaEIntr.
    if (error == ECANCELED) RaiseSocketError(EINTR);
    // A time-out has spent the shared deadline, so the remaining addresses are not tried.
    if (error == ETIMEDOUT) break;
  }
  RaiseSocketError(error);
}

TPendingConnect::TPendingConnect(std::vector<TSocketAddress> addresses)
    : addresses_(std::move(addresses)) {
  // An empty list, or one whose every address fails at once, raises with the last address's errno
  // or EADDRNOTAVAIL.
  if (!StartNext()) RaiseSocketError(error_ != 0 ? error_ : EADDRNOTAVAIL);
}

bool TPendingConnect::StartNext() {
  // The previous address's socket is closed before the next one opens, so after kNextAddress the
  // caller must watch the new Socket().
  socket_.Close();
  while (next_ < addresses_.size()) {
    const TSocketAddress& address = addresses_[next_++];
    TSocketHandle socket = ConnectingSocket(address.Family());
    if (!socket.Allocated()) {
      error_ = errno;
      continue;
    }
    // EINPROGRESS is the usual answer of a non-blocking connect; either way this socket becomes
    // the one being tried.
    if (connect(socket.Handle(), address.Raw(), address.Length()) == 0 || errno == EINPROGRESS) {
      socket_ = std::move(socket);
      return true;
    }
    error_ = errno;
  }
  return false;
}

TPendingConnect::TStep TPendingConnect::Advance(int& error) {
  int result = 0;
  socklen_t length = sizeof result;
  // A failing getsockopt counts as this address's failure too.
  if (getsockopt(socket_.Handle(), SOL_SOCKET, SO_ERROR, &result, &length) < 0) result = errno;
  if (result == 0) return TStep::kConnected;
  error_ = result;
  if (StartNext()) return TStep::kNextAddress;
  // `error` is written only here; after kConnected or kNextAddress it is left untouched.
  error = error_;
  return TStep::kFailed;
}

TSocketHandle TPendingConnect::TakeSocket() {
  // Leaves socket_ empty, so Socket() then returns an unallocated handle.
  return std::move(socket_);
}

TSocketHandle ListenTcp(const std::string& address, int port, int backlog) {
  if (address.empty()) {
    // Only a dual-stack socket that was actually made is returned; otherwise every IPv4 address is
    // used.
    if (TSocketHandle dual = ListenDualStack(port, backlog); dual.Allocated()) return dual;
  }
  const TSocketAddress local = LocalAddresses(address.empty() ? "0.0.0.0" : address, port).front();
  // Listeners are created blocking, unlike connecting sockets.
  TSocketHandle socket(::socket(local.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Allocated()) RaiseSocketError(errno);
  if (const int error = BindAndListen(socket, local, backlog); error != 0) RaiseSocketError(error);
  return socket;
}

int MaxListenBacklog() {
  std::ifstream setting("/proc/sys/net/core/somaxconn");
  int backlog = 0;
  // A missing file, unreadable content or a value of 0 or less gives SOMAXCONN.
  return setting >> backlog && backlog > 0 ? backlog : SOMAXCONN;
}

TSocketHandle AcceptConnection(const TSocketHandle& listener) {
  for (;;) {
    // No peer address is requested here; PeerIP and PeerPort read it later.
    const int fd = accept4(listener.Handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return TSocketHandle(fd);
    if (errno != EINTR) RaiseSocketError(errno);
  }
}

TSocketWaitResult WaitReadable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  // A wake descriptor of -1 is left out of the poll by passing a count of 1.
  if (PollUntil(fds, wake_fd >= 0 ? 2 : 1, DeadlineAfter(timeout_ms)) == 0) {
    return TSocketWaitResult::kTimedOut;
  }
  // Data or a closed peer wins over a wake-up, so that nothing already received is left behind.
  return fds[0].revents != 0 ? TSocketWaitResult::kReady : TSocketWaitResult::kWoken;
}

std::vector<size_t> WaitAnyReadable(const std::vector<int>& fds, int wake_fd, int timeout_ms) {
  std::vector<pollfd> polled;
  // The wake descriptor goes last so that indices match the caller's `fds`; its own readiness is
  // never reported, so a wake-up alone and a time-out both return an empty list.
  polled.reserve(fds.size() + 1);
  for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
  if (wake_fd >= 0) polled.push_back({wake_fd, POLLIN, 0});
  std::vector<size_t> ready;
  if (PollUntil(polled.data(), polled.size(), DeadlineAfter(timeout_ms)) == 0) return ready;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (polled[i].revents != 0) ready.push_back(i);
  }
  return ready;
}

long SendSome(int fd, const void* data, size_t count) {
  for (;;) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const long sent = send(fd, data, count, MSG_NOSIGNAL);
    if (sent >= 0 || errno != EINTR) return sent;
  }
}

long SendGathered(int fd, std::span<const std::span<const uint8_t>> pieces, size_t skip) {
  std::vector<iovec> vectors;
  vectors.reserve(pieces.size());
  // Example: pieces of 3 and 5 bytes with skip 4: the first is passed over leaving skip 1, and the
  // second is sent from its byte 1, 4 bytes.
  for (const std::span<const uint8_t> piece : pieces) {
    if (skip >= piece.size()) {
      skip -= piece.size();
      continue;
    }
    vectors.push_back({const_cast<uint8_t*>(piece.data() + skip), piece.size() - skip});
    skip = 0;
  }
  msghdr message{};
  message.msg_iov = vectors.data();
  message.msg_iovlen = vectors.size();
  for (;;) {
    const long sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent >= 0 || errno != EINTR) return sent;
  }
}

long ReceiveSome(int fd, void* data, size_t count) {
  for (;;) {
    const long received = recv(fd, data, count, 0);
    if (received >= 0 || errno != EINTR) return received;
  }
}

void SetSendTimeout(int fd, int timeout_ms) {
  // Split into seconds and microseconds: 1500 ms gives 1 s and 500000 µs; 0 gives the system's "no
  // limit".
  const timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
    RaiseOSError(errno, "setsockopt(SO_SNDTIMEO)");
}

// The eventfd counter starts at 0, not readable; non-blocking so that Clear never waits.
TWakeEvent::TWakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) RaiseOSError(errno, "eventfd");
}

TWakeEvent::~TWakeEvent() {
  close(fd_);
}

void TWakeEvent::Signal() const {
  const uint64_t one = 1;
  // Each Signal adds 1 to the counter, so signals before a Clear pile up into one readable state;
  // a failed write is ignored.
  [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
}

void TWakeEvent::Clear() const {
  uint64_t count = 0;
  // One read returns the counter and resets it to 0, so one Clear undoes any number of Signals; on
  // an unsignalled event the read fails with EAGAIN and nothing changes.
  [[maybe_unused]] const auto read_count = read(fd_, &count, sizeof count);
}

}  // namespace lkp
