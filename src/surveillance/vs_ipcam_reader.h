#pragma once
// Reads an IP camera's answer from its connection: lines and exact byte counts, through the chunk
// framing when the answer is chunked. No wait lasts longer than kReadSliceMs before the abort test
// is asked again, so an abort ends every read even when the connection's own cancel missed it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/kv_buffer.h"
#include "surveillance/vs_ipcam_chunks.h"

namespace lkp {

class TGlobalMemoryStream;
class TKvTCPConnection;

class TIpcAnswerReader {
 public:
  TIpcAnswerReader(TKvTCPConnection& connection, std::function<bool()> aborted);

  // From here on the answer's body is plain, or chunked.
  void SetChunked(bool chunked);

  static constexpr int64_t kNoDeadline = -1;

  // One line up to LF, without it and a CR before it. `wait_ms` limits each wait for bytes, not
  // the whole line (a status line may trickle in); `deadline_ms` (monotonic) bounds it all.
  // Empty when a wait or the deadline ran out or on an abort (TimedOut() then tells). A line
  // longer than kMaxLineBytes raises "IPC HTTP: Invalid data received from IP camera"; a peer
  // that closes raises the TCP layer's error.
  std::string ReadLine(int wait_ms, int64_t deadline_ms = kNoDeadline);
  bool TimedOut() const { return timed_out_; }

  // Appends exactly `count` bytes to `stream`, received straight into it where nothing is
  // buffered. False on an abort, with what came kept.
  bool ReadBytes(TGlobalMemoryStream& stream, int64_t count);
  // Exactly `count` bytes into `buffer`; false on an abort.
  bool ReadExact(uint8_t* buffer, size_t count);

  bool Aborted() const { return aborted_(); }

  // One whole answer: until its body ends (at its Content-Length, after its last chunk, or else
  // when the peer closes), for at most `time_limit_ms` or until an abort. A camera that keeps
  // the connection open is not waited for. More than `max_bytes` raises "IPC HTTP: Invalid data
  // received from IP camera"; an answer that declares a longer picture than a camera may send,
  // or that ends or runs out of time before the end its head declares, raises
  // EIPCameraRefreshFailed.
  std::string ReceiveAnswer(int time_limit_ms, size_t max_bytes);

  // Receives, without waiting, what the connection holds already, up to `max_bytes` in all.
  void ReceiveWaiting(size_t max_bytes);
  // Bytes of the answer have been received and not read yet.
  bool DataWaiting() { return Ready().Size() > 0; }
  // The received bytes of the answer not read yet (decoded when chunked).
  std::string_view Waiting() { return Ready().View(); }
  // Drops the first `count` of them unread.
  void Skip(size_t count) { Ready().Remove(count); }

 private:
  // The decoded bytes at hand.
  TKvBuffer& Ready();
  // Waits up to `timeout_ms` for more bytes and decodes them; false when none came. A peer that
  // closed raises.
  bool ReceiveMore(int timeout_ms);
  void DecodeInput();

  TKvTCPConnection& connection_;
  std::function<bool()> aborted_;
  bool chunked_ = false;
  TIpcChunkDecoder decoder_;
  TKvBuffer decoded_;
  bool timed_out_ = false;
};

}  // namespace lkp
