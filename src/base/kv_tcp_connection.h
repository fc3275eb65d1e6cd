#pragma once
// The blocking TCP connection. One thread reads and writes; any other thread may call
// CancelRead or Disconnect, which wake that reader at once, even one waiting without limit.
// The descriptor is closed only when no thread is inside a socket call on it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/kv_buffer.h"
#include "base/kv_exceptions.h"
#include "platform/sockets.h"

namespace lkp {

class TStream;

enum class TKvStatus {
  hsResolving,
  hsConnecting,
  hsConnected,
  hsDisconnecting,
  hsDisconnected,
  hsStatusText
};
enum class TKvWorkMode { wmRead, wmWrite };

// A filter that takes over sending and receiving on an open socket (the TLS layer).
class TKvIntercept {
 public:
  virtual ~TKvIntercept() = default;
  // The socket is open; a filter that needs a handshake does it here.
  virtual void Connect(int fd) = 0;
  // The socket is about to close.
  virtual void Disconnect() = 0;
  virtual long Send(int fd, const void* data, size_t count) = 0;
  virtual long Receive(int fd, void* data, size_t count) = 0;
  // Bytes already decoded that a receive returns without waiting for the socket.
  virtual bool HasPending() const = 0;
};

class TKvTCPConnection {
 public:
  static constexpr int kNoTimeLimit = -2;
  static constexpr int kDefaultBufferSize = 32768;
  static constexpr size_t kMaxLineLength = 65536;

  TKvTCPConnection();
  virtual ~TKvTCPConnection();
  TKvTCPConnection(const TKvTCPConnection&) = delete;
  TKvTCPConnection& operator=(const TKvTCPConnection&) = delete;

  // Takes over a socket accepted by a server; raises "Already connected." while connected.
  void AdoptSocket(TSocketHandle socket);

  virtual bool Connected();
  virtual void Disconnect();
  // Ends the read in progress, or the next read of any kind at once when none runs: a
  // ReadStreamTimed or ReadFromStack stops, a ReadLn returns the empty text as a time-out, a
  // ReadBuffer raises. The read it ends clears it, as does a new connection.
  void CancelRead();
  // As CancelRead, for good: the connect (name lookup included) or read in progress and every
  // later one end at once, as the owner is giving the connection up. Any thread.
  void CancelForGood();
  // True when the last read was ended by a cancel, or a cancel waits for the next read.
  bool ReadCancelled() const { return cancel_.load() || read_cancelled_.load(); }
  virtual void CheckForDisconnect(bool raise = true, bool ignore_buffer = false);
  void CheckForGracefulDisconnect(bool raise = true);
  bool ClosedGracefully() const { return closed_gracefully_.load(); }

  // Receives once within `timeout_ms` (kNoTimeLimit: no limit) into the input buffer, or into
  // `destination` when `use_buffer` is false; 0 when nothing came in time.
  virtual int ReadFromStack(bool raise_if_disconnected = true, int timeout_ms = kNoTimeLimit,
                            bool use_buffer = true, std::span<uint8_t> destination = {});
  // One line without its terminator (empty: LF, and a CR before it is dropped too).
  // `timeout_ms` limits each wait for data, not the whole line: a line that trickles in is read
  // whole. A time-out returns the empty text, sets ReadLnTimedOut and keeps the partial line
  // buffered. A line longer than `max_line_length` raises.
  virtual std::string ReadLn(const std::string& terminator = {}, int timeout_ms = kNoTimeLimit,
                             size_t max_line_length = kMaxLineLength);
  bool ReadLnTimedOut() const { return read_ln_timed_out_; }
  void ReadBuffer(void* buffer, int count);
  // `convert`: network byte order; without it, little-endian as the peer's machine stores it.
  int32_t ReadInteger(bool convert = true);
  // Reads `count` bytes (-1: a leading network-order count; or until the peer closes) into
  // `stream` within `time_limit_ms` in total; returns the bytes written.
  int ReadStreamTimed(TStream& stream, int count, bool read_until_disconnect, int time_limit_ms);
  virtual std::string AllData();
  virtual std::string ExtractXBytesFromBuffer(int count);
  virtual void RemoveXBytesFromBuffer(int count);
  TKvBuffer& InputBuffer() { return input_; }

  void WriteBuffer(const void* buffer, int count, bool write_now = false);
  // The pieces' bytes in order, handed to the socket where they lie, all of them in one call
  // while the socket takes them whole (an intercept gets them piece by piece).
  void WriteBuffers(std::span<const std::span<const uint8_t>> pieces);
  // A write that cannot hand its bytes to a peer that stopped reading within `timeout_ms` raises
  // a socket error instead of waiting for ever (0: no limit). Needs a connection.
  void SetSendTimeLimit(int timeout_ms);
  virtual void Write(const std::string& text);
  virtual void WriteLn(const std::string& text = {});
  void WriteInteger(int32_t value, bool convert = true);
  virtual void WriteStream(TStream& stream, bool from_start = true, bool write_byte_count = false);
  virtual void WriteFile(const std::string& file_name);

  int RecvBufferSize() const { return static_cast<int>(scratch_.size()); }
  void SetRecvBufferSize(int size);
  int SendBufferSize() const { return send_buffer_size_; }
  void SetSendBufferSize(int size) { send_buffer_size_ = size; }

  std::string PeerIP();
  int PeerPort();

  // Not owned; the owner keeps it alive while it is set.
  void SetIntercept(TKvIntercept* intercept);
  TKvIntercept* Intercept() const { return intercept_; }
  void SetInterceptEnabled(bool enabled);
  bool InterceptEnabled() const { return intercept_enabled_; }

  std::function<void(TKvTCPConnection&, TKvStatus, const std::string&)> OnStatus;
  std::function<void(TKvTCPConnection&, TKvWorkMode, int64_t)> OnWorkBegin;
  std::function<void(TKvTCPConnection&, TKvWorkMode, int64_t)> OnWork;
  std::function<void(TKvTCPConnection&, TKvWorkMode)> OnWorkEnd;
  std::function<void(TKvTCPConnection&)> OnDisconnected;

 protected:
  virtual void ResetConnection();
  virtual void DisconnectSocket();
  virtual void DoOnDisconnected();
  // Installs a connected socket and lets an enabled intercept start on it.
  void OpenSocket(TSocketHandle socket);
  bool CancelledForGood() const { return cancelled_for_good_.load(); }
  // Signalled by a cancel for good, also while no socket is open: a connect waits on it.
  int CancelHandle() const { return wake_.Handle(); }
  void DoStatus(TKvStatus status, const std::string& text);
  void BeginWork(TKvWorkMode mode, int64_t size);
  void DoWork(TKvWorkMode mode, int64_t count);
  void EndWork(TKvWorkMode mode);

 private:
  class SocketUse;

  bool SocketAllocated();
  // Closes at once, or shuts down and leaves the close to the thread inside a socket call.
  bool CloseSocket();
  TKvIntercept* ActiveIntercept() const;
  // Waits for readable data, a wake-up or the time-out; false when nothing can be received.
  bool WaitForData(const SocketUse& use, int timeout_ms);
  // ReadFromStack without taking a cancel: the caller decides which read a cancel ends.
  int Receive(bool raise_if_disconnected, int timeout_ms, bool use_buffer,
              std::span<uint8_t> destination);
  // One receive that must bring data; raises when the peer has closed or the read is cancelled.
  void ReadMore();
  void ClearCancel();
  // Clears a pending cancel and marks the running read as cancelled; false when none is pending.
  bool TakeCancel();

  std::mutex socket_mutex_;
  TSocketHandle socket_;        // guarded by socket_mutex_
  int socket_users_ = 0;        // threads inside a socket call; guarded
  bool close_pending_ = false;  // guarded
  TWakeEvent wake_;

  TKvBuffer input_;
  std::vector<uint8_t> scratch_;
  std::atomic<bool> closed_gracefully_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> cancelled_for_good_{false};
  std::atomic<bool> read_cancelled_{false};
  bool read_ln_timed_out_ = false;
  int send_buffer_size_ = kDefaultBufferSize;
  TKvIntercept* intercept_ = nullptr;
  bool intercept_enabled_ = false;
};

}  // namespace lkp
