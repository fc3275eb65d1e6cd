/*
 * Connects the user's processes through per-process Unix sockets. The owner builds one
 * TCrossProcessChannel; its notifiers accept peers of the same user, buffer each connection until
 * one whole request has arrived, decode it, pass it to the receiver whose slot the handle names,
 * and write a 16-byte reply. SendCrossProcess is the other end: it encodes the request, connects
 * to the target's socket, sends, and waits for the reply under one deadline. g_channel and
 * g_channel_thread, guarded by g_channel_mutex, let a sender on the channel's own thread skip the
 * socket.
 */
#include "platform/cross_process_messages.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/exceptions.h"
#include "platform/file_descriptor.h"
#include "platform/little_endian.h"
#include "platform/termination_signals.h"
#include "platform/user_dirs.h"

namespace lkp {
namespace {

// A handle is the process id (at most 22 bits on Linux) above a 10-bit receiver slot.
constexpr int kSlotBits = 10;
// Slots run 1..1023; AddReceiver never hands out slot 0, so a handle is never 0.
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

constexpr uint32_t kRequestMagic = 0x4D504B4C;  // "LKPM"
constexpr uint32_t kReplyMagic = 0x52504B4C;    // "LKPR"
// Request layout, all little-endian: magic 0..3, handle 4..7, message 8..11, wparam 12..19, lparam
// 20..27, dwData 28..35, data size 36..39, then the data. A reply is magic, status and the int64
// result.
constexpr size_t kRequestHeaderSize = 40;
constexpr size_t kReplySize = 16;
// 16 MiB; the sender refuses to send more and the channel drops a request that announces more.
constexpr uint32_t kMaxDataSize = 16u << 20;
constexpr uint32_t kDelivered = 0;
constexpr uint32_t kNoReceiver = 1;
// A sender that connects and then says nothing is dropped after this long.
constexpr int kIdleConnectionMs = 10000;

// Set by the constructor and cleared by the destructor; SendCrossProcess reads them from any
// thread.
std::mutex g_channel_mutex;
TCrossProcessChannel* g_channel = nullptr;
QThread* g_channel_thread = nullptr;

// For pid 1234 this is "<runtime dir>/lkp-1234.sock", the same name sender and channel both
// compute.
std::string SocketPathOf(pid_t pid) {
  return GetUserRuntimeDir() + "/lkp-" + std::to_string(pid) + ".sock";
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path, so a path as long as the array is
  // refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The order of Put calls in EncodeRequest fixes the offsets that ReadFrom passes to Get.
template <typename T>
void Put(std::string& out, T value) {
  uint8_t bytes[sizeof(T)];
  StoreLittleEndian(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

template <typename T>
T Get(const char* in) {
  return LoadLittleEndian<T>(reinterpret_cast<const uint8_t*>(in));
}

// lparam is written even for WM_COPYDATA, so the header is always 40 bytes.
std::string EncodeRequest(uint32_t handle, const TCrossProcessMessage& message) {
  std::string out;
  Put(out, kRequestMagic);
  Put(out, handle);
  Put(out, message.message);
  Put(out, message.wparam);
  Put(out, message.lparam);
  Put(out, message.copy_data.dwData);
  Put(out, static_cast<uint32_t>(message.copy_data.data.size()));
  out.append(message.copy_data.data.begin(), message.copy_data.data.end());
  return out;
}

// Waits for `events` until the deadline; false on time-out, error or a stop request (the program
// is about to end and must not wait for another one).
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The time left is computed again on each pass, so a poll restarted after EINTR does not
    // stretch the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entries[] = {{fd, events, 0}, {PendingTerminationSignalDescriptor(), POLLIN, 0}};
    const int result = poll(entries, 2, static_cast<int>(left.count()));
    // A readable termination descriptor makes the wait fail even when `fd` is ready.
    if (result > 0) return entries[1].revents == 0;
    if (result == 0 || errno != EINTR) return false;
  }
}

}  // namespace

// Owns its descriptor: destroying a Connection, from connections_ or retired_, closes the socket.
struct TCrossProcessChannel::Connection {
  ~Connection() { close(fd); }
  int fd = -1;
  std::string received;
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> idle_timer;
};

TCrossProcessChannel::TCrossProcessChannel() {
  std::lock_guard lock(g_channel_mutex);
  if (g_channel != nullptr) throw Exception("A cross-process channel is already open");
  // UINT32_MAX >> 10 is 4194303; a larger pid shifted left by 10 bits would lose its top bits.
  if (getpid() > static_cast<pid_t>(UINT32_MAX >> kSlotBits))
    throw Exception("The process id does not fit a cross-process handle");

  socket_path_ = SocketPathOf(getpid());
  sockaddr_un address;
  if (!FillAddress(socket_path_, address)) throw Exception("Socket path too long: " + socket_path_);
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) RaiseOSError(errno, "socket");
  // A file of our own process id can only be left by a dead process.
  unlink(socket_path_.c_str());
  // chmod 0600 limits connecting to the owner. On any failure the socket is closed and the file
  // removed.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socket_path_.c_str(), 0600) != 0 || listen(listen_fd_, 16) != 0) {
    const int error = errno;
    close(listen_fd_);
    unlink(socket_path_.c_str());
    RaiseOSError(error, socket_path_);
  }
  // The notifier belongs to the constructing thread, so accepting, reading and every receiver run
  // there; g_channel_thread records that thread.
  listen_notifier_ = std::make_unique<QSocketNotifier>(listen_fd_, QSocketNotifier::Read);
  QObject::connect(listen_notifier_.get(), &QSocketNotifier::activated,
                   [this] { AcceptPending(); });
  // Registered only after every step that can throw, so a failed constructor leaves no channel
  // registered.
  g_channel = this;
  g_channel_thread = QThread::currentThread();
}

TCrossProcessChannel::~TCrossProcessChannel() {
  {
    std::lock_guard lock(g_channel_mutex);
    g_channel = nullptr;
    g_channel_thread = nullptr;
  }
  // Destroying the connections closes their sockets before the listening socket and its file go.
  connections_.clear();
  retired_.clear();
  listen_notifier_.reset();
  close(listen_fd_);
  unlink(socket_path_.c_str());
}

uint32_t TCrossProcessChannel::AddReceiver(TCrossProcessReceiver receiver) {
  // Searches from next_slot_ for a free slot, wrapping 1023 to 1 (1023 % 1023 + 1). Coming back to
  // the start means all 1023 slots are taken. For pid 1234 and slot 5 the handle is 1234 << 10 | 5
  // = 1263621.
  uint32_t slot = next_slot_;
  while (receivers_.contains(slot)) {
    slot = slot % kSlotMask + 1;
    if (slot == next_slot_) throw Exception("Too many cross-process receivers");
  }
  next_slot_ = slot % kSlotMask + 1;
  receivers_[slot] = std::move(receiver);
  return static_cast<uint32_t>(getpid()) << kSlotBits | slot;
}

uint32_t TCrossProcessChannel::AddWindow(HWND window) {
  return AddReceiver([window](const TCrossProcessMessage& message) -> int64_t {
    // WM_COPYDATA goes through the SendMessage overload that carries the block; its LPARAM is 0.
    if (message.message == WM_COPYDATA)
      return SendMessage(window, WM_COPYDATA, static_cast<WPARAM>(message.wparam), 0,
                         message.copy_data);
    return SendMessage(window, message.message, static_cast<WPARAM>(message.wparam),
                       static_cast<LPARAM>(message.lparam));
  });
}

void TCrossProcessChannel::RemoveReceiver(uint32_t handle) {
  // Only the slot bits are used; the pid part of the handle is not compared.
  receivers_.erase(handle & kSlotMask);
}

void TCrossProcessChannel::AcceptPending() {
  // Frees connections that Finish retired during earlier signals, now that none of their signals
  // is running.
  retired_.clear();
  for (;;) {
    // The listening socket is non-blocking, so the loop takes every pending peer and stops when
    // accept4 fails.
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                     [this, fd] { ReadFrom(fd); });
    connection->idle_timer = std::make_unique<QTimer>();
    connection->idle_timer->setSingleShot(true);
    QObject::connect(connection->idle_timer.get(), &QTimer::timeout, [this, fd] { Finish(fd); });
    // Started once and not restarted by partial data: the whole request must arrive within 10
    // seconds.
    connection->idle_timer->start(kIdleConnectionMs);
    connections_[fd] = std::move(connection);
  }
}

void TCrossProcessChannel::ReadFrom(int fd) {
  retired_.clear();
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  char buffer[65536];
  for (;;) {
    // Drains the socket until EAGAIN; end of file or any other error drops the connection.
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      connection.received.append(buffer, static_cast<size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) break;
    return Finish(fd);  // the sender went away before its message was whole
  }
  const std::string& in = connection.received;
  if (in.size() < kRequestHeaderSize) return;
  const uint32_t data_size = Get<uint32_t>(in.data() + 36);
  // A bad magic, an oversized announced size, or bytes past the one request end the connection
  // without a reply.
  if (Get<uint32_t>(in.data()) != kRequestMagic || data_size > kMaxDataSize ||
      in.size() > kRequestHeaderSize + data_size)
    return Finish(fd);
  // A partial request waits for the next read signal.
  if (in.size() < kRequestHeaderSize + data_size) return;

  // Silenced before the receiver runs, so neither the notifier nor the timer fires for this
  // connection meanwhile.
  connection.notifier->setEnabled(false);
  connection.idle_timer->stop();
  TCrossProcessMessage message;
  message.message = Get<uint32_t>(in.data() + 8);
  message.wparam = Get<uint64_t>(in.data() + 12);
  message.lparam = Get<int64_t>(in.data() + 20);
  message.copy_data.dwData = Get<uint64_t>(in.data() + 28);
  message.copy_data.data.assign(in.begin() + kRequestHeaderSize, in.end());
  const uint32_t handle = Get<uint32_t>(in.data() + 4);

  const std::optional<int64_t> result = Deliver(handle, message);
  std::string reply;
  Put(reply, kReplyMagic);
  // Status 0 carries the receiver's result; status 1 means no receiver and carries 0.
  Put(reply, result ? kDelivered : kNoReceiver);
  Put(reply, result.value_or(0));
  // A fresh socket's buffer takes 16 bytes at once; a sender that cannot take them is gone.
  send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  Finish(fd);
}

// Called from the connection's own notifier or timer, which must outlive their signal: the
// connection is retired and freed at the next event of the channel.
void TCrossProcessChannel::Finish(int fd) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  // The descriptor stays open in retired_, so accept4 cannot return the same number while the old
  // entry still exists.
  std::unique_ptr<Connection> connection = std::move(found->second);
  connections_.erase(found);
  connection->notifier->setEnabled(false);
  connection->idle_timer->stop();
  retired_.push_back(std::move(connection));
}

std::optional<int64_t> TCrossProcessChannel::Deliver(uint32_t handle,
                                                     const TCrossProcessMessage& message) {
  // A handle whose pid part is another process is refused even when its slot is in use here.
  if (handle >> kSlotBits != static_cast<uint32_t>(getpid())) return std::nullopt;
  const auto found = receivers_.find(handle & kSlotMask);
  if (found == receivers_.end()) return std::nullopt;
  // A copy, so that the receiver may remove itself.
  const TCrossProcessReceiver receiver = found->second;
  return receiver(message);
}

std::optional<int64_t> SendCrossProcess(uint32_t handle, const TCrossProcessMessage& message,
                                        std::chrono::milliseconds timeout) {
  const auto pid = static_cast<pid_t>(handle >> kSlotBits);
  // Pid 0 covers handle 0 and any handle below 1024.
  if (pid == 0 || message.copy_data.data.size() > kMaxDataSize) return std::nullopt;
  if (pid == getpid()) {
    // Our own channel's thread would wait on itself through the socket.
    std::unique_lock lock(g_channel_mutex);
    if (g_channel != nullptr && g_channel_thread == QThread::currentThread()) {
      TCrossProcessChannel* channel = g_channel;
      // Unlocked before delivering, so the receiver may itself send or remove receivers.
      lock.unlock();
      return channel->Deliver(handle, message);
    }
  }

  // One deadline covers connecting, sending and waiting for the reply.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sockaddr_un address;
  if (!FillAddress(SocketPathOf(pid), address)) return std::nullopt;
  TFileDescriptor socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket_fd.Get() < 0) return std::nullopt;
  // The socket is non-blocking; a connect that cannot finish at once is waited on until it is
  // writable.
  if (connect(socket_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EAGAIN && errno != EINPROGRESS) return std::nullopt;
    if (!WaitFor(socket_fd.Get(), POLLOUT, deadline)) return std::nullopt;
  }

  const std::string request = EncodeRequest(handle, message);
  size_t sent = 0;
  // send may take only part of the request; the loop resumes at `sent` until all of it is out.
  while (sent < request.size()) {
    const ssize_t count =
        send(socket_fd.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      if (!WaitFor(socket_fd.Get(), POLLOUT, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }

  char reply[kReplySize];
  size_t received = 0;
  // Reads until all 16 reply bytes are in; the peer closing first means no result.
  while (received < kReplySize) {
    if (!WaitFor(socket_fd.Get(), POLLIN, deadline)) return std::nullopt;
    const ssize_t count = recv(socket_fd.Get(), reply + received, kReplySize - received, 0);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
    if (count > 0) received += static_cast<size_t>(count);
  }
  // A reply of status 1 (no receiver) becomes nullopt, like a failure to connect.
  if (Get<uint32_t>(reply) != kReplyMagic || Get<uint32_t>(reply + 4) != kDelivered)
    return std::nullopt;
  return Get<int64_t>(reply + 8);
}

std::optional<int64_t> SendCrossProcessMessage(uint32_t handle, uint32_t message, uint64_t wparam,
                                               int64_t lparam) {
  TCrossProcessMessage request;
  request.message = message;
  request.wparam = wparam;
  request.lparam = lparam;
  // Uses the default timeout; the copy-data block stays empty.
  return SendCrossProcess(handle, request);
}

std::optional<int64_t> SendCrossProcessCopyData(uint32_t handle, uint64_t wparam,
                                                const TCopyDataStruct& block) {
  TCrossProcessMessage request;
  request.message = WM_COPYDATA;
  request.wparam = wparam;
  // lparam stays 0; the block travels after the header.
  request.copy_data = block;
  return SendCrossProcess(handle, request);
}

}  // namespace lkp
