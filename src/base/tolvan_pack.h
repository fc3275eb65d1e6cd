#pragma once
// `TLZPacker`: packs a byte stream into a packed stream (an 8-byte header and an LZRW1 or LZH
// body) and unpacks it again. One object serves one call at a time.

#include <cstdint>
#include <functional>
#include <utility>

#include "base/lzh_codec.h"
#include "base/lzrw1_codec.h"
#include "platform/streams.h"

namespace lkp {

class TLZPacker {
 public:
  enum : uint8_t { kModeLZH = 0, kModeLZRW1 = 1, kModeTrial = 2 };
  using TProgressEvent = std::function<void(int64_t bytes_written)>;

  // 0 = LZH (also any unknown value), 1 = LZRW1, 2 = the better of the two by a trial.
  uint8_t Mode() const { return mode_; }
  void SetMode(uint8_t mode) { mode_ = mode; }
  // The trial picks LZRW1 when it shrinks its samples below this percentage.
  int Threshold() const { return threshold_; }
  void SetThreshold(int percent) { threshold_ = percent; }
  // Called after every chunk written to the destination with the bytes written so far.
  void SetOnProgress(TProgressEvent on_progress) { on_progress_ = std::move(on_progress); }

  // Packs Source from its position to its end, writing at Dest's position. Returns the bytes
  // written, header included.
  int64_t PackStream(TStream& source, TStream& dest);
  // Reads one packed stream from Source's position and writes the unpacked bytes at Dest's
  // position, leaving Source just behind the packed stream. Returns the bytes written.
  int64_t UnpackStream(TStream& source, TStream& dest);

 private:
  uint8_t ChooseByTrial(TStream& source, int64_t size);
  // Return the bytes read from Source.
  int64_t PackLZRW1(TStream& source, TPieceWriter& output);
  void UnpackLZRW1(TStream& source, uint32_t size, TPieceWriter& output);

  uint8_t mode_ = kModeLZH;
  int threshold_ = 40;
  TProgressEvent on_progress_;
  TLZR lzr_;
  TLZH lzh_;
};

}  // namespace lkp
