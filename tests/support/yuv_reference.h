#pragma once
// The BT.601 studio-range formula every YUV conversion must match byte for byte, written plainly
// so that the tests do not share code with what they check.

#include <algorithm>
#include <cstdint>

namespace lkp::test {

inline void ReferenceYuvToBgr(int y, int u, int v, uint8_t* bgr) {
  const auto clamp = [](int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
  const int c = 298 * (y - 16) + 128;
  const int d = u - 128;
  const int e = v - 128;
  bgr[0] = clamp((c + 516 * d) >> 8);
  bgr[1] = clamp((c - 100 * d - 208 * e) >> 8);
  bgr[2] = clamp((c + 409 * e) >> 8);
}

}  // namespace lkp::test
