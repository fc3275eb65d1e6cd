/*
 * Implements the blocking connection: every read goes through Receive, which waits on the socket
 * and on a wake event together, so another thread's CancelRead, CancelForGood or Disconnect can
 * end the wait. Each socket call runs inside a SocketUse that counts the threads using the
 * descriptor; CloseSocket closes at once when none is inside, and otherwise shuts the socket down
 * and leaves the close to the last SocketUse to leave. Received bytes collect in input_, from
 * which ReadLn, ReadBuffer and the extract calls take their data. A cancel is a flag plus a signal
 * on wake_; the read that sees it consumes it through TakeCancel.
 */
#include "base/kv_tcp_connection.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/big_endian.h"
#include "platform/clock.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp {

namespace {

constexpr char kClosedGracefully[] = "Connection Closed Gracefully.";

// What is left of the piece that byte `position` of all the pieces lies in.
std::span<const uint8_t> RestOfPieceAt(std::span<const std::span<const uint8_t>> pieces,
                                       size_t position) {
  // Example: pieces of 3 and 5 bytes with position 4 skip the first piece (position becomes 1) and
  // give the last 4 bytes of the second; a position at or past the total gives an empty span.
  for (const std::span<const uint8_t> piece : pieces) {
    if (position < piece.size()) return piece.subspan(position);
    position -= piece.size();
  }
  return {};
}

}  // namespace

// Marks one thread as inside a socket call, so that a Disconnect from another thread only
// shuts the socket down and the descriptor is closed when the call is over.
class TKvTCPConnection::SocketUse {
 public:
  explicit SocketUse(TKvTCPConnection& owner) : owner_(owner) {
    std::lock_guard lock(owner_.socket_mutex_);
    // A socket already marked for closing counts as absent, so no new call starts on a descriptor
    // on its way out; fd_ stays -1 and the use tests false.
    if (owner_.socket_.Allocated() && !owner_.close_pending_) {
      fd_ = owner_.socket_.Handle();
      ++owner_.socket_users_;
    }
  }
  ~SocketUse() {
    if (fd_ < 0) return;
    std::lock_guard lock(owner_.socket_mutex_);
    // The last user out performs the close that CloseSocket deferred, stopping the intercept first
    // just as an immediate close does.
    if (--owner_.socket_users_ == 0 && owner_.close_pending_) {
      if (TKvIntercept* intercept = owner_.ActiveIntercept()) intercept->Disconnect();
      owner_.socket_.Close();
      owner_.close_pending_ = false;
    }
  }
  SocketUse(const SocketUse&) = delete;
  SocketUse& operator=(const SocketUse&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  // True once another thread has disconnected while this call was running.
  bool Abandoned() const {
    std::lock_guard lock(owner_.socket_mutex_);
    return owner_.close_pending_;
  }

 private:
  TKvTCPConnection& owner_;
  int fd_ = -1;
};

TKvTCPConnection::TKvTCPConnection() : scratch_(kDefaultBufferSize) {}

TKvTCPConnection::~TKvTCPConnection() = default;

void TKvTCPConnection::AdoptSocket(TSocketHandle socket) {
  if (Connected()) throw EKvAlreadyConnected("Already connected.");
  ResetConnection();
  OpenSocket(std::move(socket));
}

void TKvTCPConnection::OpenSocket(TSocketHandle socket) {
  // The handle is read before the handle object is moved into socket_.
  const int fd = socket.Handle();
  {
    std::lock_guard lock(socket_mutex_);
    socket_ = std::move(socket);
  }
  if (TKvIntercept* intercept = ActiveIntercept()) {
    try {
      intercept->Connect(fd);
    } catch (...) {
      CloseSocket();
      throw;
    }
  }
}

// A cancel for good is not lost here: ClearCancel re-arms it.
void TKvTCPConnection::ResetConnection() {
  input_.Clear();
  closed_gracefully_ = false;
  read_ln_timed_out_ = false;
  read_cancelled_ = false;
  ClearCancel();
}

void TKvTCPConnection::ClearCancel() {
  wake_.Clear();
  cancel_ = false;
  // Checked after the clearing: a cancel for good that came meanwhile is kept either way.
  if (cancelled_for_good_) {
    cancel_ = true;
    wake_.Signal();
  }
}

bool TKvTCPConnection::TakeCancel() {
  if (!cancel_) return false;
  ClearCancel();
  read_cancelled_ = true;
  return true;
}

bool TKvTCPConnection::SocketAllocated() {
  std::lock_guard lock(socket_mutex_);
  return socket_.Allocated() && !close_pending_;
}

bool TKvTCPConnection::CloseSocket() {
  std::lock_guard lock(socket_mutex_);
  // False when nothing is open or a deferred close is already pending, so DisconnectSocket reports
  // and fires its events once.
  if (!socket_.Allocated() || close_pending_) return false;
  if (socket_users_ > 0) {
    // The shutdown makes a blocked send or receive on another thread return, and the signal ends a
    // wait in WaitForData, which then sees close_pending_ through Abandoned.
    socket_.Shutdown();
    close_pending_ = true;
    wake_.Signal();
  } else {
    if (TKvIntercept* intercept = ActiveIntercept()) intercept->Disconnect();
    socket_.Close();
  }
  return true;
}

TKvIntercept* TKvTCPConnection::ActiveIntercept() const {
  return intercept_enabled_ ? intercept_ : nullptr;
}

bool TKvTCPConnection::Connected() {
  // Checking first lets a connection the peer closed be torn down, with its disconnect events,
  // before the answer is given.
  CheckForDisconnect(false, false);
  return SocketAllocated();
}

void TKvTCPConnection::Disconnect() {
  DisconnectSocket();
}

void TKvTCPConnection::DisconnectSocket() {
  if (!SocketAllocated()) return;
  DoStatus(TKvStatus::hsDisconnecting, "Disconnecting.");
  if (!CloseSocket()) return;
  // Set for a local close too, so later checks treat the connection as ended.
  closed_gracefully_ = true;
  DoStatus(TKvStatus::hsDisconnected, "Disconnected.");
  DoOnDisconnected();
}

void TKvTCPConnection::DoOnDisconnected() {
  if (OnDisconnected) OnDisconnected(*this);
}

void TKvTCPConnection::CancelRead() {
  // Only the flag and the wake-up: from another thread, a disconnect check here would run the
  // owner's events on this thread.
  if (cancel_ || !SocketAllocated()) return;
  cancel_ = true;
  wake_.Signal();
}

void TKvTCPConnection::CancelForGood() {
  cancelled_for_good_ = true;
  cancel_ = true;
  wake_.Signal();
}

void TKvTCPConnection::CheckForDisconnect(bool raise, bool ignore_buffer) {
  // The connection stays alive while the peer has not closed and the socket is allocated;
  // otherwise the socket is released here.
  if (!closed_gracefully_ && SocketAllocated()) return;
  DisconnectSocket();
  // The input buffer belongs to the reading thread; only a raising check (a reader's) looks.
  if (raise && (ignore_buffer || input_.Size() == 0)) {
    throw EKvConnClosedGracefully(kClosedGracefully);
  }
}

void TKvTCPConnection::CheckForGracefulDisconnect(bool raise) {
  // A 1 ms receive into the input buffer: a read of 0 bytes sets closed_gracefully_, which the
  // next check turns into a disconnect.
  Receive(raise, 1, true, {});
}

bool TKvTCPConnection::WaitForData(const SocketUse& use, int timeout_ms) {
  // Bytes the intercept already decoded would not make the socket readable, so waiting on the
  // socket could block while data is available.
  if (const TKvIntercept* intercept = ActiveIntercept(); intercept && intercept->HasPending()) {
    return true;
  }
  // Any negative timeout, kNoTimeLimit included, waits without limit. Example: timeout 500 at
  // clock 1000 gives deadline 1500; a stale wake-up at 1200 leaves a wait of 300.
  const int64_t deadline_ms = timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms;
  for (;;) {
    if (cancel_) return false;
    const int wait_ms =
        deadline_ms < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline_ms - MonotonicMs()));
    switch (WaitReadable(use.Handle(), wake_.Handle(), wait_ms)) {
      case TSocketWaitResult::kReady:
        return true;
      case TSocketWaitResult::kTimedOut:
        return false;
      case TSocketWaitResult::kWoken:
        // A wake-up after another thread's Disconnect ends the wait as if no data came.
        if (use.Abandoned()) return false;
        // A stale wake-up from a cancel that an earlier read already consumed: drop it and
        // look at the flag again, as a cancel may have come in between.
        wake_.Clear();
        break;
    }
  }
}

int TKvTCPConnection::ReadFromStack(bool raise_if_disconnected, int timeout_ms, bool use_buffer,
                                    std::span<uint8_t> destination) {
  read_cancelled_ = false;
  if (TakeCancel()) return 0;
  const int received = Receive(raise_if_disconnected, timeout_ms, use_buffer, destination);
  // A cancel that came during the receive made it return 0; taking it now marks this read as
  // cancelled instead of ending the next one.
  if (received == 0) TakeCancel();
  return received;
}

int TKvTCPConnection::Receive(bool raise_if_disconnected, int timeout_ms, bool use_buffer,
                              std::span<uint8_t> destination) {
  // With raise_if_disconnected, a peer that already closed raises here, before any wait, when
  // nothing is left buffered.
  CheckForDisconnect(raise_if_disconnected, false);
  if (!Connected()) return 0;
  // Received straight into the input buffer's room: no copy from a scratch buffer.
  const bool into_input = use_buffer && destination.empty();
  // A given destination is used as is; otherwise bytes go into input_'s room, or into scratch_
  // when use_buffer is false, where they are only counted and then dropped.
  if (destination.empty()) destination = into_input ? input_.Space(scratch_.size()) : scratch_;
  long received = 0;
  {
    SocketUse use(*this);
    if (!use || !WaitForData(use, timeout_ms)) return 0;
    TKvIntercept* intercept = ActiveIntercept();
    received = intercept ? intercept->Receive(use.Handle(), destination.data(), destination.size())
                         : ReceiveSome(use.Handle(), destination.data(), destination.size());
    // Saved at once, before the SocketUse destructor or another call can change errno.
    const int error = errno;
    // A receive of 0 means the peer closed; any other result clears the flag.
    closed_gracefully_ = received == 0;
    if (received < 0) {
      received = 0;
      // Errors after another thread's Disconnect are dropped and the read just returns 0; a
      // shutdown error closes the socket and is raised only when no buffered data is left to read.
      if (!use.Abandoned()) {
        if (WinSockErrorFromErrno(error) != kWsaEShutdown) RaiseSocketError(error);
        CloseSocket();
        if (input_.Size() == 0) RaiseSocketError(error);
      }
    }
  }
  if (received > 0) {
    if (into_input) {
      // The bytes already lie in input_'s room; Commit only counts them in.
      input_.Commit(static_cast<size_t>(received));
    } else if (use_buffer) {
      input_.Append(destination.data(), static_cast<size_t>(received));
    }
    DoWork(TKvWorkMode::wmRead, received);
  }
  return static_cast<int>(received);
}

void TKvTCPConnection::ReadMore() {
  if (Receive(true, kNoTimeLimit, true, {}) > 0) return;
  // A 0 here means a cancel, a closed peer or a socket being closed; the cancel is taken first so
  // it raises as a cancel.
  if (TakeCancel()) throw EKvReadCancelled("Read cancelled.");
  CheckForDisconnect(true, true);
}

std::string TKvTCPConnection::ReadLn(const std::string& terminator, int timeout_ms,
                                     size_t max_line_length) {
  // The conditional yields a string value, whose lifetime the reference extends.
  const std::string& ending = terminator.empty() ? std::string("\n") : terminator;
  read_ln_timed_out_ = false;
  read_cancelled_ = false;
  if (TakeCancel()) {
    read_ln_timed_out_ = true;
    return {};
  }
  size_t searched = 0;  // bytes known not to start the terminator
  size_t found;
  while ((found = input_.Find(ending, searched)) == TKvBuffer::npos) {
    // Checked before each receive, so a line without a terminator raises once more than
    // max_line_length bytes are buffered instead of growing the buffer without bound.
    if (input_.Size() > max_line_length) {
      throw EKvMaxLineLengthExceeded("Max line length exceeded.");
    }
    // Resumes where a terminator could still start: with 10 bytes buffered and "\r\n", the next
    // search starts at 9, since the last byte may be the terminator's first half.
    searched = input_.Size() >= ending.size() ? input_.Size() - ending.size() + 1 : 0;
    // Raises when the peer closed, even with an unterminated partial line buffered.
    CheckForDisconnect(true, true);
    // A peer that closed is no time-out: the next round raises.
    if (Receive(true, timeout_ms, true, {}) == 0 && !closed_gracefully_) {
      // Here 0 is a time-out or a cancel; a cancel is taken so the read is marked cancelled, and
      // both report as a time-out.
      TakeCancel();
      read_ln_timed_out_ = true;
      return {};
    }
  }
  // A terminator found beyond the limit still raises, as a long line and its end can arrive in one
  // receive.
  if (found > max_line_length) throw EKvMaxLineLengthExceeded("Max line length exceeded.");
  // Example: "ab\r\n" with terminator "\r\n" gives found 2; 4 bytes are extracted and the line is
  // cut back to "ab".
  std::string line = input_.Extract(found + ending.size());
  line.resize(found);
  if (terminator.empty() && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void TKvTCPConnection::ReadBuffer(void* buffer, int count) {
  if (count < 1 || buffer == nullptr) return;
  read_cancelled_ = false;
  if (TakeCancel()) throw EKvReadCancelled("Read cancelled.");
  while (input_.Size() < static_cast<size_t>(count)) ReadMore();
  std::copy_n(input_.Data(), count, static_cast<uint8_t*>(buffer));
  input_.Remove(static_cast<size_t>(count));
}

int32_t TKvTCPConnection::ReadInteger(bool convert) {
  uint8_t bytes[4];
  ReadBuffer(bytes, sizeof bytes);
  return convert ? LoadBigEndian<int32_t>(bytes) : LoadLittleEndian<int32_t>(bytes);
}

int TKvTCPConnection::ReadStreamTimed(TStream& stream, int count, bool read_until_disconnect,
                                      int time_limit_ms) {
  read_cancelled_ = false;
  if (TakeCancel()) return 0;
  // Takes the count from the connection's next 4 bytes, in network order.
  if (count == -1 && !read_until_disconnect) count = ReadInteger(true);
  // INT32_MAX serves as a ceiling, so an until-disconnect read goes on until the peer closes.
  int64_t remaining = read_until_disconnect ? INT32_MAX : count;
  BeginWork(TKvWorkMode::wmRead, remaining);
  int64_t written = 0;
  // Buffered bytes are written first, at most remaining of them; a negative remaining counts as 0.
  const size_t buffered = std::min<size_t>(input_.Size(), std::max<int64_t>(remaining, 0));
  if (buffered > 0) {
    stream.WriteBuffer(input_.Data(), static_cast<int64_t>(buffered));
    input_.Remove(buffered);
    written += static_cast<int64_t>(buffered);
    remaining -= static_cast<int64_t>(buffered);
  }
  std::vector<uint8_t> chunk;
  const int64_t start_ms = MonotonicMs();
  // The limit is checked between receives and each receive may wait up to the whole limit, so the
  // total can exceed it by up to one wait.
  while (!cancel_ && (time_limit_ms < 0 || MonotonicMs() - start_ms <= time_limit_ms) &&
         Connected() && remaining >= 1) {
    chunk.resize(static_cast<size_t>(std::min<int64_t>(remaining, RecvBufferSize())));
    // Only a fixed-count read raises on a closed peer; an until-disconnect read ends quietly once
    // Connected turns false.
    const int received = Receive(!read_until_disconnect, time_limit_ms, false, chunk);
    if (received > 0) {
      stream.WriteBuffer(chunk.data(), received);
      written += received;
      remaining -= received;
    }
  }
  // Consumes a cancel that stopped the loop so it does not end the next read.
  TakeCancel();
  EndWork(TKvWorkMode::wmRead);
  return static_cast<int>(written);
}

std::string TKvTCPConnection::AllData() {
  read_cancelled_ = false;
  while (Connected() && !TakeCancel()) Receive(false, kNoTimeLimit, true, {});
  return input_.Extract(input_.Size());
}

std::string TKvTCPConnection::ExtractXBytesFromBuffer(int count) {
  // Only bytes already buffered count; no receive is made.
  if (count < 0 || static_cast<size_t>(count) > input_.Size()) {
    throw EKvNotEnoughDataInBuffer("Not enough data in buffer.");
  }
  return input_.Extract(static_cast<size_t>(count));
}

void TKvTCPConnection::RemoveXBytesFromBuffer(int count) {
  if (count < 0 || static_cast<size_t>(count) > input_.Size()) {
    throw EKvNotEnoughDataInBuffer("Not enough data in buffer.");
  }
  input_.Remove(static_cast<size_t>(count));
}

void TKvTCPConnection::WriteBuffer(const void* buffer, int count, bool /*write_now*/) {
  if (count < 1 || buffer == nullptr) return;
  const std::span<const uint8_t> piece(static_cast<const uint8_t*>(buffer),
                                       static_cast<size_t>(count));
  WriteBuffers({&piece, 1});
}

void TKvTCPConnection::WriteBuffers(std::span<const std::span<const uint8_t>> pieces) {
  size_t count = 0;
  // The total is summed first so position can run across piece boundaries.
  for (const std::span<const uint8_t> piece : pieces) count += piece.size();
  if (count == 0) return;
  CheckForDisconnect(true, true);
  size_t position = 0;
  while (position < count) {
    long sent = 0;
    {
      SocketUse use(*this);
      // A socket closed or closing between rounds ends the write as a graceful close.
      if (!use) throw EKvConnClosedGracefully(kClosedGracefully);
      if (TKvIntercept* intercept = ActiveIntercept()) {
        // The intercept gets only the rest of the current piece per call; later rounds move on to
        // the next piece by position.
        const std::span<const uint8_t> left = RestOfPieceAt(pieces, position);
        sent = intercept->Send(use.Handle(), left.data(), left.size());
      } else {
        // Gets all pieces and the offset; after a partial send, the next round resumes mid-piece.
        sent = SendGathered(use.Handle(), pieces, position);
      }
      const int error = errno;
      if (sent < 0) {
        // A send error after another thread's Disconnect is reported as a graceful close, not a
        // socket error.
        if (use.Abandoned()) throw EKvConnClosedGracefully(kClosedGracefully);
        if (WinSockErrorFromErrno(error) == kWsaEShutdown) CloseSocket();
        RaiseSocketError(error);
      }
    }
    // A send of 0 counts as the peer closing, which ends the write with an exception here or on
    // the next round.
    closed_gracefully_ = sent == 0;
    CheckForDisconnect(true, false);
    DoWork(TKvWorkMode::wmWrite, sent);
    position += static_cast<size_t>(sent);
  }
}

void TKvTCPConnection::SetSendTimeLimit(int timeout_ms) {
  SocketUse use(*this);
  if (!use) throw EKvConnClosedGracefully(kClosedGracefully);
  SetSendTimeout(use.Handle(), timeout_ms);
}

void TKvTCPConnection::Write(const std::string& text) {
  WriteBuffer(text.data(), static_cast<int>(text.size()), true);
}

void TKvTCPConnection::WriteLn(const std::string& text) {
  Write(text + "\r\n");
}

void TKvTCPConnection::WriteInteger(int32_t value, bool convert) {
  uint8_t bytes[4];
  if (convert) {
    StoreBigEndian(bytes, value);
  } else {
    StoreLittleEndian(bytes, value);
  }
  WriteBuffer(bytes, sizeof bytes, true);
}

void TKvTCPConnection::WriteStream(TStream& stream, bool from_start, bool write_byte_count) {
  if (from_start) stream.SetPosition(0);
  int64_t remaining = stream.Size() - stream.Position();
  // The count covers only the bytes from the current position on, sent as 32 bits in network order
  // before any data.
  if (write_byte_count) WriteInteger(static_cast<int32_t>(remaining), true);
  BeginWork(TKvWorkMode::wmWrite, remaining);
  // At least one byte per chunk, even with a zero or negative SendBufferSize.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::max(send_buffer_size_, 1)));
  while (remaining > 0) {
    const int64_t wanted = std::min<int64_t>(remaining, static_cast<int64_t>(chunk.size()));
    const int64_t got = stream.Read(chunk.data(), wanted);
    // A stream that ends before its reported size raises instead of looping for ever.
    if (got <= 0) throw EKvException("No data to read.");
    WriteBuffer(chunk.data(), static_cast<int>(got), true);
    remaining -= got;
  }
  EndWork(TKvWorkMode::wmWrite);
}

void TKvTCPConnection::WriteFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead);
  WriteStream(file);
}

void TKvTCPConnection::SetRecvBufferSize(int size) {
  // scratch_ also sizes each receive into the input buffer and each chunk of ReadStreamTimed;
  // sizes below 1 become 1.
  scratch_.assign(static_cast<size_t>(std::max(size, 1)), 0);
}

std::string TKvTCPConnection::PeerIP() {
  std::lock_guard lock(socket_mutex_);
  return socket_.PeerIP();
}

int TKvTCPConnection::PeerPort() {
  std::lock_guard lock(socket_mutex_);
  return socket_.PeerPort();
}

void TKvTCPConnection::SetIntercept(TKvIntercept* intercept) {
  intercept_ = intercept;
  // Keeps the rule, which SetInterceptEnabled enforces too, that an enabled intercept is never
  // null.
  if (intercept_ == nullptr) intercept_enabled_ = false;
}

void TKvTCPConnection::SetInterceptEnabled(bool enabled) {
  if (enabled && intercept_ == nullptr) {
    throw EKvInterceptError("InterceptEnabled cannot be set to true when Intercept is nil.");
  }
  intercept_enabled_ = enabled;
}

// Each event is optional: an empty std::function is skipped, here and in the work events below.
void TKvTCPConnection::DoStatus(TKvStatus status, const std::string& text) {
  if (OnStatus) OnStatus(*this, status, text);
}

void TKvTCPConnection::BeginWork(TKvWorkMode mode, int64_t size) {
  if (OnWorkBegin) OnWorkBegin(*this, mode, size);
}

void TKvTCPConnection::DoWork(TKvWorkMode mode, int64_t count) {
  if (OnWork) OnWork(*this, mode, count);
}

void TKvTCPConnection::EndWork(TKvWorkMode mode) {
  if (OnWorkEnd) OnWorkEnd(*this, mode);
}

}  // namespace lkp
