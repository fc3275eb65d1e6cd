#pragma once
// `TLZH`: the LZH body of packed streams, LZSS over a 4096-byte ring buffer with adaptive
// Huffman coding of literals and match lengths and a fixed prefix code for match positions.
// Bits run most significant first; the last byte is padded with 0 bits. The body carries no size.

#include <cstdint>

#include "base/packed_stream.h"

namespace lkp {

class TLZH {
 public:
  // Codes everything `input` hands out. Returns the number of bytes read.
  int64_t Encode(TPieceReader& input, TPieceWriter& output);

  // Decodes until at least `size` bytes are out (a last match may run past a corrupt size).
  // Raises the read error when the body ends before that.
  void Decode(int64_t size, TPieceReader& input, TPieceWriter& output);
};

}  // namespace lkp
