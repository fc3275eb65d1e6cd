/*
 * Removes chunked framing with a state machine that runs size line, data, data end, and back to
 * the size line, until a size of 0 leads into the trailer and then to finished. Decode works
 * through whatever bytes have arrived. Data may be split anywhere, but a framing line waits for
 * its line end. TookData keeps the count right when data bytes are read outside Decode.
 */
#include "surveillance/vs_ipcam_chunks.h"

#include <algorithm>
#include <string>

#include "base/http_chunk_size.h"
#include "surveillance/vs_ipcam_limits.h"

namespace lkp {

namespace {

// A size line with its extensions is short; a longer run without a line end is no framing.
constexpr size_t kMaxFramingLine = 1024;

}  // namespace

void TIpcChunkDecoder::Decode(TKvBuffer& input, TKvBuffer& output) {
  // Bytes that follow the finished trailer stay in input.
  while (input.Size() > 0 && state_ != State::kFinished) {
    if (state_ == State::kData) {
      const size_t count = static_cast<size_t>(std::min<int64_t>(data_left_, input.Size()));
      output.Append(input.Data(), count);
      input.Remove(count);
      TookData(static_cast<int64_t>(count));
      continue;
    }
    const size_t end = input.Find("\n");
    if (end == TKvBuffer::npos) {
      // A partial line waits for more input, but more than 1024 bytes without a line end raises.
      if (input.Size() > kMaxFramingLine) RaiseInvalidCameraData();
      return;
    }
    std::string line = input.Extract(end + 1);
    // The line end is dropped with an optional preceding '\r', so bare LF framing is accepted.
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    switch (state_) {
      case State::kSizeLine: {
        const int64_t size = ParseHttpChunkSize(line);
        if (size < 0) RaiseInvalidCameraData();
        data_left_ = size;
        // "1a" gives 26 data bytes to come, and "0" goes straight to the trailer.
        state_ = size == 0 ? State::kTrailer : State::kData;
        break;
      }
      case State::kDataEnd:
        // Each chunk's data must be followed by an empty line.
        if (!line.empty()) RaiseInvalidCameraData();
        state_ = State::kSizeLine;
        break;
      default:  // trailer lines up to the empty one
        if (line.empty()) state_ = State::kFinished;
        break;
    }
  }
}

// Framing that stops early still returns the data decoded up to that point.
std::string DecodeChunkedBody(std::string_view framed) {
  TKvBuffer input;
  TKvBuffer output;
  input.Append(framed.data(), framed.size());
  TIpcChunkDecoder().Decode(input, output);
  return std::string(output.View());
}

void TIpcChunkDecoder::TookData(int64_t count) {
  data_left_ -= count;
  // Reaching exactly 0 moves to the empty line that ends the chunk.
  if (data_left_ == 0) state_ = State::kDataEnd;
}

}  // namespace lkp
