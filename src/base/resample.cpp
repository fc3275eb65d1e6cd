/*
 * Scales a bitmap in two separable passes. It first builds, for each destination column, a list of
 * weighted source columns, and resamples every source row into a work bitmap of destination width.
 * It then builds the same kind of list for rows and resamples the work bitmap's rows into the
 * destination. The filter functions are the kernels a caller passes in together with their
 * support.
 */
#include "base/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/exceptions.h"

namespace lkp {

double BoxFilter(double x) {
  // The interval is half-open, so a point at exactly ±0.5 falls in one box only.
  return x > -0.5 && x <= 0.5 ? 1.0 : 0.0;
}

double TriangleFilter(double x) {
  x = std::abs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

double HermiteFilter(double x) {
  x = std::abs(x);
  // Gives 1 at x = 0 and 0 at x = 1, with a flat slope at both ends.
  return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

double BellFilter(double x) {
  x = std::abs(x);
  if (x < 0.5) return 0.75 - x * x;
  if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
  return 0.0;
}

double SplineFilter(double x) {
  x = std::abs(x);
  if (x < 1.0) return 0.5 * x * x * x - x * x + 2.0 / 3.0;
  if (x < 2.0) return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
  return 0.0;
}

namespace {

double Sinc(double x) {
  // Avoids 0/0 at the centre, where the limit is 1.
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

}  // namespace

double Lanczos3Filter(double x) {
  return std::abs(x) < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
}

double MitchellFilter(double x) {
  x = std::abs(x);
  const double x2 = x * x;
  if (x < 1.0) return (7.0 * x * x2 - 12.0 * x2 + 16.0 / 3.0) / 6.0;
  if (x < 2.0) return (-7.0 / 3.0 * x * x2 + 12.0 * x2 - 20.0 * x + 32.0 / 3.0) / 6.0;
  return 0.0;
}

namespace {

struct Contributor {
  int pixel;
  float weight;
};

// Index `j` reflected once at the edges, then held inside for pictures narrower than the kernel.
int Reflect(int j, int size) {
  // Mirrors across the edge pixel: with size 5, j = -2 gives 2 and j = 6 gives 3. The clamp then
  // catches whatever a narrow picture still leaves outside.
  if (j < 0) j = -j;
  if (j >= size) j = 2 * size - j - 1;
  return std::clamp(j, 0, size - 1);
}

// The weighted source pixels of each destination pixel along one axis.
std::vector<std::vector<Contributor>> Contributors(int src_size, int dst_size, TFilterProc filter,
                                                   double support) {
  // Maps the first and last pixels onto each other. With src 5 and dst 9, scale is 8/4 = 2, so
  // destination pixel 8 centres on source pixel 4. When either side is a single pixel, the plain
  // ratio avoids dividing by zero.
  const double scale = src_size == 1 || dst_size == 1
                           ? static_cast<double>(dst_size) / src_size
                           : static_cast<double>(dst_size - 1) / (src_size - 1);
  const bool shrinking = scale < 1.0;
  // When shrinking, the kernel is widened by 1/scale and its height lowered by the same factor.
  // With scale 0.5 and the triangle, source pixels up to 2 away contribute.
  const double width = shrinking ? support / scale : support;
  const double fscale = shrinking ? 1.0 / scale : 1.0;
  std::vector<std::vector<Contributor>> lists(dst_size);
  for (int i = 0; i < dst_size; ++i) {
    const double centre = i / scale;
    double sum = 0.0;
    std::vector<Contributor>& list = lists[i];
    for (auto j = static_cast<int>(std::floor(centre - width));
         j <= static_cast<int>(std::ceil(centre + width)); ++j) {
      const double weight = filter((centre - j) / fscale) / fscale;
      // Zero weights are dropped, so the lists hold only pixels that matter.
      if (weight == 0.0) continue;
      list.push_back({Reflect(j, src_size), static_cast<float>(weight)});
      sum += weight;
    }
    // Dividing by the sum makes each list's weights add to 1, which keeps flat areas at their
    // brightness. A zero sum is left alone to avoid dividing by zero.
    if (sum != 0.0)
      for (Contributor& c : list) c.weight = static_cast<float>(c.weight / sum);
  }
  return lists;
}

uint8_t ToByte(float value) {
  if (value > 255.0f) return 255;
  if (value < 0.0f) return 0;
  // Kernels with negative lobes can overshoot, so the value is clamped to the byte range before it
  // is rounded.
  return static_cast<uint8_t>(std::lrint(value));
}

}  // namespace

void ResampleStretch(const TBitmap& source, TBitmap& dest, TFilterProc filter, double support) {
  if (source.Empty()) throw EInvalidGraphic("Source bitmap too small");
  // The destination is written while the source is read, so when both are the same bitmap a copy
  // is scaled instead.
  if (&source == &dest) {
    const TBitmap copy = source;
    ResampleStretch(copy, dest, filter, support);
    return;
  }
  const int src_width = source.Width(), src_height = source.Height();
  const int dst_width = dest.Width(), dst_height = dest.Height();
  if (dest.Empty()) return;

  // Pixels are read as three bytes each. The work bitmap holds the horizontally scaled rows at the
  // source height.
  TBitmap work(dst_width, src_height);
  const auto columns = Contributors(src_width, dst_width, filter, support);
  for (int y = 0; y < src_height; ++y) {
    const uint8_t* src = source.ScanLine(y);
    uint8_t* out = work.ScanLine(y);
    for (int i = 0; i < dst_width; ++i) {
      float sum[3] = {};
      for (const Contributor& c : columns[i])
        for (int k = 0; k < 3; ++k) sum[k] += c.weight * src[c.pixel * 3 + k];
      for (int k = 0; k < 3; ++k) out[i * 3 + k] = ToByte(sum[k]);
    }
  }

  // Row by row over the work bitmap, so that the memory is read in order.
  const auto rows = Contributors(src_height, dst_height, filter, support);
  std::vector<float> sums(static_cast<size_t>(dst_width) * 3);
  for (int i = 0; i < dst_height; ++i) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (const Contributor& c : rows[i]) {
      const uint8_t* row = work.ScanLine(c.pixel);
      for (size_t k = 0; k < sums.size(); ++k) sums[k] += c.weight * row[k];
    }
    uint8_t* out = dest.ScanLine(i);
    for (size_t k = 0; k < sums.size(); ++k) out[k] = ToByte(sums[k]);
  }
}

}  // namespace lkp
