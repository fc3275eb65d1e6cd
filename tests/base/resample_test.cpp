/*
 * Tests ResampleStretch, which scales one TBitmap into the size of another, using a filter
 * function and the support value passed with it. Seven kernels are tried. Helpers make seeded
 * random bitmaps of three bytes per pixel, read the blue bytes of row 0, and take the largest byte
 * difference between two bitmaps. Checks cover identity at equal size, exact impulse responses,
 * flat colour at any size, and end pixels landing on end pixels. They also cover one-pixel and
 * empty inputs and agreement within one level with a numpy script run through the shell.
 */
#include "base/resample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "platform/exceptions.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

// Pairs a filter with the support passed alongside it; the name is also handed to the reference
// script to choose its kernel.
struct Kernel {
  const char* name;
  TFilterProc filter;
  double support;
};

const Kernel kKernels[] = {
    {"box", BoxFilter, kBoxSupport},
    {"triangle", TriangleFilter, kTriangleSupport},
    {"hermite", HermiteFilter, kHermiteSupport},
    {"bell", BellFilter, kBellSupport},
    {"spline", SplineFilter, kSplineSupport},
    {"lanczos3", Lanczos3Filter, kLanczos3Support},
    {"mitchell", MitchellFilter, kMitchellSupport},
};

// Each row is width * 3 bytes, one per colour channel, filled from a seeded generator so results
// repeat.
TBitmap Random(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) bitmap.ScanLine(y)[x] = random() & 0xFF;
  return bitmap;
}

TBitmap Scaled(const TBitmap& source, int width, int height, const Kernel& kernel) {
  TBitmap dest(width, height);
  ResampleStretch(source, dest, kernel.filter, kernel.support);
  return dest;
}

// The blue byte of each pixel in row 0.
std::vector<int> BlueRow(const TBitmap& bitmap) {
  std::vector<int> row;
  for (int x = 0; x < bitmap.Width(); ++x) row.push_back(bitmap.ScanLine(0)[x * 3]);
  return row;
}

// Only a's dimensions are walked, so b must be at least as large.
int MaxDifference(const TBitmap& a, const TBitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x)
      worst = std::max(worst, std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]));
  return worst;
}

TEST(Resample, InterpolatingKernelsReproduceTheSourceAtTheSameSize) {
  const TBitmap source = Random(23, 17, 1);
  // Only box, triangle, hermite and lanczos3 are checked here; spline and mitchell spread a single
  // pixel even at equal size, as the impulse cases show, and bell is left out as well.
  for (const Kernel& kernel : {kKernels[0], kKernels[1], kKernels[2], kKernels[5]})
    EXPECT_EQ(Scaled(source, 23, 17, kernel), source) << kernel.name;
}

TEST(Resample, AnImpulseSpreadsByTheKernelWeights) {
  TBitmap impulse(5, 1);
  // A single blue 255 in the middle of five pixels, so each output is about 255 times one kernel
  // weight.
  impulse.SetPixel(2, 0, RGB(0, 0, 255));
  struct Case {
    Kernel kernel;
    int width;
    std::vector<int> expected;
  };
  // Bell's weights at distances 0, 1/2 and 1 are 3/4, 1/2 and 1/8, giving 191, 128 and 32 from
  // 255; triangle and hermite both give 1/2 at distance 1/2.
  const Case cases[] = {
      // Doubling: destination i sits at source i / 2.
      {kKernels[1], 9, {0, 0, 0, 128, 255, 128, 0, 0, 0}},
      {kKernels[2], 9, {0, 0, 0, 128, 255, 128, 0, 0, 0}},
      {kKernels[3], 9, {0, 0, 32, 128, 191, 128, 32, 0, 0}},
      // Same size: the weights at whole distances, 1/6 2/3 1/6 and 1/18 8/9 1/18.
      {kKernels[4], 5, {0, 42, 170, 42, 0}},
      {kKernels[6], 5, {0, 14, 227, 14, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlueRow(Scaled(impulse, c.width, 1, c.kernel)), c.expected) << c.kernel.name;
}

TEST(Resample, FlatPicturesStayFlatForEveryKernelAndSize) {
  TBitmap flat(40, 30);
  flat.Fill(RGB(200, 17, 90));
  // The sizes shrink, grow, mix the two, and go down to one pixel; a tolerance of 1 allows for
  // rounding.
  const std::pair<int, int> sizes[] = {{40, 30}, {13, 11}, {27, 19}, {97, 61}, {1, 1}, {1, 30}};
  for (const Kernel& kernel : kKernels)
    for (auto [width, height] : sizes) {
      TBitmap expected(width, height);
      expected.Fill(RGB(200, 17, 90));
      EXPECT_LE(MaxDifference(Scaled(flat, width, height, kernel), expected), 1)
          << kernel.name << " " << width << " x " << height;
    }
}

TEST(Resample, FirstAndLastPixelsMapOntoFirstAndLast) {
  // A ramp 2x in x and y: with 100 x 50 -> 200 x 100 the scales are 199/99 and 99/49, so the
  // triangle kernel gives 2 * i * 99 / 199 across and 2 * j * 49 / 99 down.
  TBitmap ramp(100, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) ramp.SetPixel(x, y, RGB(2 * x, 2 * y, 0));
  const TBitmap scaled = Scaled(ramp, 200, 100, kKernels[1]);
  // The 0.5 allows rounding to a whole level, and the 1e-9 absorbs floating error at exact halves.
  for (int i = 0; i < 200; ++i)
    EXPECT_NEAR(GetRValue(scaled.Pixel(i, 0)), 2.0 * i * 99 / 199, 0.5 + 1e-9) << i;
  for (int j = 0; j < 100; ++j)
    EXPECT_NEAR(GetGValue(scaled.Pixel(0, j)), 2.0 * j * 49 / 99, 0.5 + 1e-9) << j;
  // The last destination pixel falls exactly on the last source pixel, so the far corner must
  // match exactly.
  EXPECT_EQ(scaled.Pixel(199, 99), ramp.Pixel(99, 49));
}

TEST(Resample, OnePixelPicturesAndEmptySources) {
  TBitmap dot(1, 1);
  dot.SetPixel(0, 0, RGB(9, 99, 199));
  TBitmap expected(4, 3);
  expected.Fill(RGB(9, 99, 199));
  for (const Kernel& kernel : kKernels) {
    EXPECT_EQ(Scaled(dot, 4, 3, kernel), expected) << kernel.name;
    // Shrinking to one pixel is only required to give a one-pixel-wide result; its colour is not
    // checked.
    EXPECT_EQ(Scaled(Random(7, 5, 2), 1, 1, kernel).Width(), 1);
  }
  TBitmap dest(4, 4);
  // A default-constructed TBitmap as source makes ResampleStretch throw EInvalidGraphic.
  EXPECT_THROW(ResampleStretch(TBitmap(), dest, BoxFilter, kBoxSupport), EInvalidGraphic);
}

// Runs the numpy scaler on `source`.
TBitmap Reference(const test::TempDir& dir, const TBitmap& source, int width, int height,
                  const Kernel& kernel) {
  {
    // Rows are written back to back with no padding, since the size check below expects exactly
    // width * height * 3 bytes from the script.
    std::ofstream in(dir.File("in.raw"), std::ios::binary);
    for (int y = 0; y < source.Height(); ++y)
      in.write(reinterpret_cast<const char*>(source.ScanLine(y)), source.Width() * 3);
  }
  // The script path comes from LKP_SOURCE_DIR, and file paths are single-quoted for the shell.
  const std::string command =
      "/usr/bin/python3 '" + std::string(std::getenv("LKP_SOURCE_DIR")) +
      "/tests/base/resample_reference.py' '" + dir.File("in.raw") + "' " +
      std::to_string(source.Width()) + " " + std::to_string(source.Height()) + " " + kernel.name +
      " " + std::to_string(width) + " " + std::to_string(height) + " '" + dir.File("out.raw") + "'";
  // A non-zero exit, or an output of the wrong size below, throws, so the test fails showing the
  // command.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("reference failed: " + command);
  std::ifstream out(dir.File("out.raw"), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(out)), {});
  TBitmap result(width, height);
  if (bytes.size() != static_cast<size_t>(width) * height * 3) throw std::runtime_error("size");
  for (int y = 0; y < height; ++y)
    std::copy_n(bytes.data() + static_cast<size_t>(y) * width * 3, width * 3, result.ScanLine(y));
  return result;
}

TEST(Resample, AgreesWithAnIndependentReference) {
  test::TempDir dir;
  const TBitmap source = Random(37, 29, 3);
  // The sizes shrink both axes, grow both, and shrink one while growing the other (37 to 20 wide,
  // 29 to 45 high).
  const std::pair<int, int> sizes[] = {{17, 13}, {80, 61}, {20, 45}, {5, 4}};
  for (const Kernel& kernel : kKernels)
    for (auto [width, height] : sizes)
      EXPECT_LE(MaxDifference(Scaled(source, width, height, kernel),
                              Reference(dir, source, width, height, kernel)),
                1)
          << kernel.name << " " << width << " x " << height;
}

}  // namespace
}  // namespace lkp
