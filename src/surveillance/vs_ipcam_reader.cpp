/*
 * Reads a camera's answer from the connection's input buffer, either as it came or through the
 * chunk decoder, which moves the decoded bytes into decoded_. Ready() chooses which of the two
 * buffers ReadLine, ReadBytes and ReadExact take from. ReceiveMore waits one slice at a time and
 * feeds the decoder when the answer is chunked. SetChunked must be called where the header block
 * ends. ReceiveAnswer and ReceiveWaiting fill the raw input buffer whatever the mode.
 */
#include "surveillance/vs_ipcam_reader.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "base/global_memory_stream.h"
#include "base/kv_tcp_connection.h"
#include "platform/clock.h"
#include "surveillance/vs_ipcam_headers.h"
#include "surveillance/vs_ipcam_limits.h"

namespace lkp {

TIpcAnswerReader::TIpcAnswerReader(TKvTCPConnection& connection, std::function<bool()> aborted)
    : connection_(connection), aborted_(std::move(aborted)) {}

// The decoder starts over, and it decodes at once because reading the header block may already
// have pulled body bytes into the input buffer; otherwise they would stay undecoded until the next
// receive.
void TIpcAnswerReader::SetChunked(bool chunked) {
  chunked_ = chunked;
  decoder_ = {};
  decoded_.Clear();
  if (chunked_) DecodeInput();
}

TKvBuffer& TIpcAnswerReader::Ready() {
  return chunked_ ? decoded_ : connection_.InputBuffer();
}

void TIpcAnswerReader::DecodeInput() {
  decoder_.Decode(connection_.InputBuffer(), decoded_);
}

bool TIpcAnswerReader::ReceiveMore(int timeout_ms) {
  // Nothing follows the last chunk: whoever still waits for bytes has a broken answer.
  if (chunked_ && decoder_.Finished()) RaiseInvalidCameraData();
  if (connection_.ReadFromStack(true, timeout_ms, true) > 0) {
    if (chunked_) DecodeInput();
    return true;
  }
  // No bytes came. After a graceful close, CheckForDisconnect is left to raise the TCP layer's
  // error.
  if (connection_.ClosedGracefully()) connection_.CheckForDisconnect(true, true);
  return false;
}

std::string TIpcAnswerReader::ReadLine(int wait_ms, int64_t deadline_ms) {
  timed_out_ = false;
  // The wait restarts after every receive that brought bytes, so `wait_ms` bounds each quiet gap,
  // not the whole line. With 1000 ms and a byte every 800 ms, the line only ends at the deadline
  // or at its LF.
  int64_t wait_end_ms = MonotonicMs() + wait_ms;
  // Marks where the buffer was already scanned, so each pass searches only the newly arrived
  // bytes.
  size_t searched = 0;
  for (;;) {
    TKvBuffer& ready = Ready();
    if (const size_t end = ready.Find("\n", searched); end != TKvBuffer::npos) {
      if (end > static_cast<size_t>(kMaxLineBytes)) RaiseInvalidCameraData();
      std::string line = ready.Extract(end + 1);
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Without an LF, the buffer is capped too, so a peer that never sends one cannot grow it
    // without limit.
    if (ready.Size() > static_cast<size_t>(kMaxLineBytes)) RaiseInvalidCameraData();
    searched = ready.Size();
    const int64_t now_ms = MonotonicMs();
    const int64_t end_ms =
        deadline_ms == kNoDeadline ? wait_end_ms : std::min(wait_end_ms, deadline_ms);
    if (aborted_() || end_ms <= now_ms) {
      timed_out_ = true;
      return {};
    }
    if (ReceiveMore(static_cast<int>(std::min<int64_t>(end_ms - now_ms, kReadSliceMs)))) {
      wait_end_ms = MonotonicMs() + wait_ms;
    }
  }
}

// The stream is grown to its final size up front so that socket reads can land straight in its
// memory; `finish` shrinks it back to what actually arrived.
bool TIpcAnswerReader::ReadBytes(TGlobalMemoryStream& stream, int64_t count) {
  const int64_t start = stream.Position();
  stream.SetSize(start + count);
  int64_t filled = 0;
  auto finish = [&](bool complete) {
    stream.SetSize(start + filled);
    stream.SetPosition(start + filled);
    return complete;
  };
  while (filled < count) {
    TKvBuffer& ready = Ready();
    if (ready.Size() > 0) {
      const size_t take = static_cast<size_t>(std::min<int64_t>(count - filled, ready.Size()));
      std::copy_n(ready.Data(), take, stream.Memory() + start + filled);
      ready.Remove(take);
      filled += static_cast<int64_t>(take);
      continue;
    }
    if (aborted_()) return finish(false);
    // The decoder needs the next chunk's header, or raw bytes are still waiting to be decoded:
    // they go through the decoder instead of the direct read.
    if (chunked_ && (decoder_.DataLeft() == 0 || connection_.InputBuffer().Size() > 0)) {
      ReceiveMore(kReadSliceMs);
      continue;
    }
    // A chunked direct read stops at the end of the current chunk. For example, 8000 bytes still
    // wanted with 5000 left in the chunk reads at most 5000, and TookData accounts for them.
    const int64_t wanted =
        chunked_ ? std::min(count - filled, decoder_.DataLeft()) : count - filled;
    const int got = connection_.ReadFromStack(
        true, kReadSliceMs, false,
        std::span(stream.Memory() + start + filled, static_cast<size_t>(wanted)));
    if (got > 0) {
      filled += got;
      if (chunked_) decoder_.TookData(got);
    } else if (connection_.ClosedGracefully()) {
      // The stream is trimmed to what was filled before the disconnect check, which may raise.
      finish(false);
      connection_.CheckForDisconnect(true, true);
    }
  }
  return finish(true);
}

// Copies nothing until all `count` bytes are at hand, so an abort leaves them unread in the
// buffer.
bool TIpcAnswerReader::ReadExact(uint8_t* buffer, size_t count) {
  for (;;) {
    TKvBuffer& ready = Ready();
    if (ready.Size() >= count) {
      std::copy_n(ready.Data(), count, buffer);
      ready.Remove(count);
      return true;
    }
    if (aborted_()) return false;
    ReceiveMore(kReadSliceMs);
  }
}

std::string TIpcAnswerReader::ReceiveAnswer(int time_limit_ms, size_t max_bytes) {
  const int64_t start_ms = MonotonicMs();
  TKvBuffer& input = connection_.InputBuffer();
  TIpcAnswerEnd end = FindIpcAnswerEnd(input.View());
  for (int64_t left_ms = time_limit_ms;
       !end.length && left_ms > 0 && !aborted_() && connection_.Connected();
       left_ms = time_limit_ms - (MonotonicMs() - start_ms)) {
    if (connection_.ReadFromStack(false, static_cast<int>(std::min<int64_t>(left_ms, kReadSliceMs)),
                                  true) > 0) {
      end = FindIpcAnswerEnd(input.View());
    }
    // Checked after every receive, so a camera streaming without end raises instead of filling
    // memory until the time limit.
    if (input.Size() > max_bytes) RaiseInvalidCameraData();
  }
  // A picture cut short may still decode, as a wrong one.
  if (end.declared && !end.length && !aborted_()) {
    throw EIPCameraRefreshFailed(
        "IPC HTTP: The camera's answer ended before the length it announced");
  }
  // With no end found (nothing declared and the time ran out, the peer closed, or an abort), the
  // whole buffer is taken.
  return input.Extract(end.length.value_or(input.Size()));
}

void TIpcAnswerReader::ReceiveWaiting(size_t max_bytes) {
  // A zero timeout only takes what is already there; the last read may carry the buffer past
  // `max_bytes`.
  while (connection_.InputBuffer().Size() < max_bytes &&
         connection_.ReadFromStack(false, 0, true) > 0) {
  }
  if (chunked_ && !decoder_.Finished()) DecodeInput();
}

}  // namespace lkp
