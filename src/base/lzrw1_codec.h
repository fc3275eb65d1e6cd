#pragma once
// `TLZR`: the LZRW1 block coder of packed streams (16-bit control words, copy and run items).
// A block codes one piece of at most 32768 bytes and decodes on its own.

#include <array>
#include <cstdint>
#include <optional>

#include "base/packed_stream.h"

namespace lkp {

class TLZR {
 public:
  // A coded block is never longer than a stored piece: its flag byte and the piece.
  static constexpr int kMaxCodedLength = kPackPieceSize + 1;
  // The coder may run a few bytes past a full piece before it gives up and stores the piece.
  static constexpr int kCodedBufferSize = kPackPieceSize + 16;

  // Codes `size` bytes (at most 32768) of `source` into `dest`, which holds kCodedBufferSize
  // bytes. Returns the coded length, 1 to 32769.
  int Compress(const uint8_t* source, uint8_t* dest, int size);

  // Decodes a coded block of `size` bytes (at most kMaxCodedLength) into `dest`, which holds
  // 32768 bytes. Returns the decoded length, or nothing when the block is corrupt.
  std::optional<int> Decompress(const uint8_t* source, uint8_t* dest, int size);

 private:
  static constexpr uint16_t kEmpty = 0xFFFF;
  std::array<uint16_t, 4096> hash_{};
};

}  // namespace lkp
