// Every YUV row kernel this processor runs gives exactly the bytes of the BT.601 formula.

#include "platform/yuv_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/yuv_reference.h"

namespace lkp::test {
namespace {

constexpr TYuvLayout kYuy2{0, 1, 2, 3};

struct TNamedLayout {
  const char* name;
  TYuvLayout layout;
};
constexpr TNamedLayout kLayouts[] = {
    {"YUY2", kYuy2}, {"UYVY", {1, 0, 3, 2}}, {"YVYU", {0, 3, 2, 1}}};

std::vector<uint8_t> ReferenceRow(const std::vector<uint8_t>& source, int width,
                                  const TYuvLayout& layout) {
  std::vector<uint8_t> bgr(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    const uint8_t* pair = source.data() + x / 2 * 4;
    ReferenceYuvToBgr(pair[x % 2 == 0 ? layout.y0 : layout.y1], pair[layout.u], pair[layout.v],
                      bgr.data() + x * 3);
  }
  return bgr;
}

TEST(YuvRowsTest, ThePortableKernelComesFirstAndTheFastestIsChosen) {
  const auto kernels = YuvRowKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_STREQ(kernels.front().name, "portable");
  const std::vector<uint8_t> source = {81, 90, 145, 240};
  std::vector<uint8_t> fastest(6), last(6);
  ConvertYuvRow(source.data(), 2, kYuy2, fastest.data());
  kernels.back().convert(source.data(), 2, kYuy2, last.data());
  EXPECT_EQ(fastest, last);
}

// Widths around the vector kernels' groups of 8 and 16 pixels, odd ones included; buffers of
// exactly the row's size, so that the sanitizer sees any read or write past it.
TEST(YuvRowsTest, RandomRowsOfEveryWidthAndLayoutMatchTheFormula) {
  std::mt19937 random(8);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const TYuvRowKernel& kernel : YuvRowKernels()) {
    for (const TNamedLayout& named : kLayouts) {
      for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 47, 48, 49, 100, 641}) {
        SCOPED_TRACE(std::string(kernel.name) + " " + named.name + " width " +
                     std::to_string(width));
        std::vector<uint8_t> source(static_cast<size_t>(width + 1) / 2 * 4);
        std::generate(source.begin(), source.end(), [&] { return byte(random); });
        std::vector<uint8_t> bgr(static_cast<size_t>(width) * 3);
        kernel.convert(source.data(), width, named.layout, bgr.data());
        ASSERT_EQ(bgr, ReferenceRow(source, width, named.layout));
      }
    }
  }
}

// All 2^24 Y, U, V triples: one row of every Y for each U and V.
TEST(YuvRowsTest, EveryYuvTripleMatchesTheFormula) {
  constexpr int kWidth = 256;
  std::vector<uint8_t> source(kWidth * 2), bgr(kWidth * 3);
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      for (int x = 0; x < kWidth; x += 2) {
        source[x * 2] = static_cast<uint8_t>(x);
        source[x * 2 + 1] = static_cast<uint8_t>(u);
        source[x * 2 + 2] = static_cast<uint8_t>(x + 1);
        source[x * 2 + 3] = static_cast<uint8_t>(v);
      }
      const std::vector<uint8_t> expected = ReferenceRow(source, kWidth, kYuy2);
      for (const TYuvRowKernel& kernel : YuvRowKernels()) {
        kernel.convert(source.data(), kWidth, kYuy2, bgr.data());
        ASSERT_EQ(bgr, expected) << kernel.name << " U " << u << " V " << v;
      }
    }
  }
}

}  // namespace
}  // namespace lkp::test
