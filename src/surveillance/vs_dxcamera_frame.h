#pragma once
// A shared-memory camera's frame: its picture and the BMP bytes its producer wrote, with the
// pixels held once. A 24-bit frame's rows are read from the block straight into the bitmap and
// give the BMP bytes back from there; other frames keep their bytes and are converted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/global_memory_stream.h"
#include "platform/bitmap.h"

namespace lkp {

class TSharedMapping;

class TDXFrame {
 public:
  // Takes the `length` bytes of a BMP file at `offset` in `block`. False when the block ended
  // before them; raises EInvalidGraphic for headers the bitmap loader refuses. Either way the
  // frame holds nothing worth showing until a read succeeds.
  bool ReadFrom(TSharedMapping& block, size_t offset, size_t length);
  // Converts the pixels of a frame the read could not place (8- and 32-bit files). Raises
  // EInvalidGraphic for a file the bitmap loader refuses.
  void Decode();

  bool Empty() { return head_.Size() == 0; }
  const TBitmap& Bitmap() const { return bitmap_; }
  // The BMP bytes as the producer wrote them.
  void WriteBmp(TStream& stream);

 private:
  // The bytes before the rows; the whole file when the rows are not in the bitmap.
  TGlobalMemoryStream head_;
  std::optional<TBmpRows> rows_;
  std::vector<uint8_t> tail_;  // after the rows, up to the length taken
  TBitmap bitmap_;
};

}  // namespace lkp
