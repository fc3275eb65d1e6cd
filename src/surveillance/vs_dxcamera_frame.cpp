/*
 * Moves a BMP file image between the shared block and a frame. When FindBmpRows can place the rows
 * from the headers, the rows are read straight into the bitmap's scan lines and only the bytes
 * before and after them are kept, so WriteBmp gives back head, rows and tail in file order.
 * Otherwise the whole file stays in head_ for Decode to load.
 */
#include "surveillance/vs_dxcamera_frame.h"

#include <algorithm>
#include <span>

#include "platform/shared_mapping.h"
#include "platform/streams.h"

namespace lkp {

bool TDXFrame::ReadFrom(TSharedMapping& block, size_t offset, size_t length) {
  // Everything is cleared first, and rows_ is set only after the last read succeeds, so a failed
  // read never leaves rows from an earlier frame.
  rows_.reset();
  tail_.clear();
  head_.Clear();
  head_.SetSize(static_cast<int64_t>(std::min<size_t>(length, kBmpHeadersSize)));
  if (!block.ReadAt(offset, head_.Memory(), static_cast<size_t>(head_.Size()))) return false;
  const auto rows = FindBmpRows({head_.Memory(), static_cast<size_t>(head_.Size())},
                                static_cast<int64_t>(length));
  // Without placeable rows, the bytes before the rows are the whole `length`, so head_ grows to
  // hold the full file.
  const size_t head_end = rows ? static_cast<size_t>(rows->offset) : length;
  const size_t headers_read = static_cast<size_t>(head_.Size());
  head_.SetSize(static_cast<int64_t>(head_end));
  if (!block.ReadAt(offset + headers_read, head_.Memory() + headers_read, head_end - headers_read))
    return false;
  if (!rows) return true;

  bitmap_.SetSize(rows->width, rows->height);
  std::vector<std::span<uint8_t>> scan_lines(static_cast<size_t>(rows->height));
  // A single scatter read fills each bitmap scan line that ScanLineOf gives for a file row, so no
  // row is copied twice.
  for (int row = 0; row < rows->height; ++row)
    scan_lines[row] = {bitmap_.ScanLine(rows->ScanLineOf(row)),
                       static_cast<size_t>(bitmap_.Stride())};
  if (!block.ReadAt(offset + head_end, scan_lines)) return false;
  tail_.resize(length - static_cast<size_t>(rows->end));
  if (!block.ReadAt(offset + static_cast<size_t>(rows->end), tail_.data(), tail_.size()))
    return false;
  rows_ = rows;
  return true;
}

void TDXFrame::Decode() {
  if (!rows_) bitmap_.LoadFromBytes({head_.Memory(), static_cast<size_t>(head_.Size())});
}

void TDXFrame::WriteBmp(TStream& stream) {
  stream.WriteBuffer(head_.Memory(), head_.Size());
  if (rows_) {
    for (int row = 0; row < rows_->height; ++row)
      stream.WriteBuffer(bitmap_.ScanLine(rows_->ScanLineOf(row)), bitmap_.Stride());
  }
  stream.WriteBuffer(tail_.data(), static_cast<int64_t>(tail_.size()));
}

}  // namespace lkp
