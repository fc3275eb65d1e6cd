#pragma once
// Takes the chunk framing off a chunked HTTP answer that arrives in pieces.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/kv_buffer.h"

namespace lkp {

class TIpcChunkDecoder {
 public:
  // Moves the data bytes of what `input` holds to the end of `output` and drops the framing,
  // leaving an unfinished size line in `input`. A broken size line or chunk end raises
  // "IPC HTTP: Invalid data received from IP camera".
  void Decode(TKvBuffer& input, TKvBuffer& output);
  // Data bytes of the current chunk still to come (0 while framing is expected).
  int64_t DataLeft() const { return state_ == State::kData ? data_left_ : 0; }
  // `count` (at most DataLeft) data bytes of the current chunk were taken straight from the
  // connection.
  void TookData(int64_t count);
  // The last chunk and its trailer have been read.
  bool Finished() const { return state_ == State::kFinished; }

 private:
  enum class State { kSizeLine, kData, kDataEnd, kTrailer, kFinished };

  State state_ = State::kSizeLine;
  int64_t data_left_ = 0;
};

// The data of a whole chunked body (as far as it goes); broken framing raises as Decode does.
std::string DecodeChunkedBody(std::string_view framed);

}  // namespace lkp
