/*
 * Blocking send and receive helpers over the platform socket calls. They raise on a failed send,
 * but a receive simply ends and returns what came.
 */
#include "support/loopback.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>

namespace lkp::test {

// Port 0 lets the system choose a free port; Port() reports the one it chose.
LoopbackListener::LoopbackListener(int backlog) : socket_(ListenTcp("127.0.0.1", 0, backlog)) {}

void SendAll(const TSocketHandle& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const long sent = SendSome(socket.Handle(), bytes.data(), bytes.size());
    if (sent <= 0) RaiseSocketError(errno);
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

std::string ReceiveExactly(const TSocketHandle& socket, size_t count, int timeout_ms) {
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < count) {
    // The wait comes before each receive, so the timeout limits the gap between receives, not the
    // whole transfer.
    if (timeout_ms >= 0 &&
        WaitReadable(socket.Handle(), -1, timeout_ms) != TSocketWaitResult::kReady) {
      break;
    }
    const long got =
        ReceiveSome(socket.Handle(), chunk, std::min(sizeof chunk, count - bytes.size()));
    // 0 means the peer closed; a failure also ends the loop, and the bytes so far are returned.
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

std::string ReceiveAll(const TSocketHandle& socket) {
  // SIZE_MAX bytes never arrive, so only the peer closing or a failure ends the loop.
  return ReceiveExactly(socket, SIZE_MAX);
}

void CapSocketBuffers(const TSocketHandle& socket, int send_bytes, int receive_bytes) {
  const auto cap = [&socket](int option, int bytes, const char* name) {
    // A value of 0 or below leaves that buffer as it is.
    if (bytes > 0 && setsockopt(socket.Handle(), SOL_SOCKET, option, &bytes, sizeof bytes) != 0) {
      RaiseOSError(errno, name);
    }
  };
  cap(SO_SNDBUF, send_bytes, "setsockopt(SO_SNDBUF)");
  cap(SO_RCVBUF, receive_bytes, "setsockopt(SO_RCVBUF)");
}

bool WaitWritable(const TSocketHandle& socket, int timeout_ms) {
  pollfd polled{socket.Handle(), POLLOUT, 0};
  for (;;) {
    const int ready = poll(&polled, 1, timeout_ms);
    // On EINTR, poll is tried again with the full timeout.
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

int OpenDescriptorCount() {
  int count = 0;
  // The iterator's own open descriptor is counted too; it cancels out when two counts are
  // compared.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace lkp::test
