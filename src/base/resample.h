#pragma once
// Scaling a bitmap with a reconstruction kernel, in two separable passes.

#include "platform/bitmap.h"

namespace lkp {

// A kernel: the weight at distance x; zero outside [-support, support].
using TFilterProc = double (*)(double x);

double BoxFilter(double x);
double TriangleFilter(double x);
double HermiteFilter(double x);
double BellFilter(double x);
double SplineFilter(double x);
double Lanczos3Filter(double x);
double MitchellFilter(double x);

constexpr double kBoxSupport = 0.5;
constexpr double kTriangleSupport = 1.0;
constexpr double kHermiteSupport = 1.0;
constexpr double kBellSupport = 1.5;
constexpr double kSplineSupport = 2.0;
constexpr double kLanczos3Support = 3.0;
constexpr double kMitchellSupport = 2.0;

// Scales `source` into `dest`'s current size. The first and last pixels map onto the first and
// last pixels; each pixel's weights are normalised so that flat areas keep their brightness.
// Raises EInvalidGraphic "Source bitmap too small" for an empty source.
void ResampleStretch(const TBitmap& source, TBitmap& dest, TFilterProc filter, double support);

}  // namespace lkp
