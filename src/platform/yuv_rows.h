#pragma once
// Rows of packed 4:2:2 YUV (two pixels share one U and one V) to 24-bit BGR, with BT.601 in the
// studio range that cameras send. Every kernel gives the same bytes as the portable one; the
// vector kernels only make it faster.

#include <cstdint>
#include <span>

namespace lkp {

// Byte offsets of Y0, U, Y1, V within a 4-byte pair.
struct TYuvLayout {
  int y0, u, y1, v;
};

// Writes `width` pixels (3 bytes each) from (width + 1) / 2 pairs; an odd width drops the last
// pair's second Y.
using TYuvRowConverter = void (*)(const uint8_t* source, int width, const TYuvLayout& layout,
                                  uint8_t* dest);

struct TYuvRowKernel {
  const char* name;
  TYuvRowConverter convert;
};

// The kernels this processor can run: the portable one first, the fastest last.
std::span<const TYuvRowKernel> YuvRowKernels();

// The fastest kernel, chosen once.
void ConvertYuvRow(const uint8_t* source, int width, const TYuvLayout& layout, uint8_t* dest);

}  // namespace lkp
