#pragma once
// Picture services on top of the resampler: picture kinds by file name, fitting a size into a
// box, resizing with a chosen filter, and the colour arithmetic of gradients.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace lkp {

// The numbers are stored by callers; keep them.
enum TPictureType : int { ptUnknown = 0, ptJPEG = 1, ptGIF = 2, ptBitmap = 3, ptTIFF = 4 };

// ".jpg", ".gif", ".bmp" and ".tif" in any case; anything else (".jpeg" too) is ptUnknown.
TPictureType PictureTypeFromExt(const std::string& file_name);

// The size a width x height picture takes in a box; 0 x 0 for an empty picture. Without
// `keep_aspect` the box itself.
TSize FitSizeKeepAspect(int width, int height, int box_width, int box_height, bool keep_aspect);

// JPEG quality of a JPEG picture encoded again after resizing.
constexpr int kResizedJpegQuality = 90;

// Filter numbers of the filter list: 0 is a plain nearest-neighbour stretch, 1..7 pick a kernel
// and every other number means Lanczos3.
struct TResizeOptions {
  bool centre = false;  // place the fitted picture in the middle of a box-sized background
  TColor background = 0;
  int filter = 4;
  bool keep_aspect = true;
  bool shrink_only = false;  // leave pictures smaller than the box as they are
};

// Resizes `graphic` in place to fit a box_width x box_height box. An empty graphic stays as it is.
void ResizeGraphic(TBitmap& graphic, int box_width, int box_height, const TResizeOptions& options);

// A picture read from a file, kept in its own format: JPEG pictures keep their encoded bytes
// (saved again unchanged), bitmaps stay bitmaps. GIF and TIFF pictures are read, not written.
class TPicture {
 public:
  TPictureType Type() const { return type_; }
  const TBitmap& Bitmap() const { return bitmap_; }
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }

  // The kind comes from the extension; only a regular file opens. Raises EInvalidGraphic for an
  // unknown extension or a damaged file, and stream errors for a file that cannot be read; the
  // picture then stays as it was.
  void LoadFromFile(const std::string& file_name);
  // Writes the picture in its own format whatever the name's extension. Raises EInvalidGraphic
  // for an empty picture or a kind that is only read.
  void SaveToFile(const std::string& file_name) const;

  // Replaces the content: a JPEG picture is encoded again at kResizedJpegQuality.
  void Assign(const TBitmap& bitmap);

 private:
  TPictureType type_ = ptUnknown;
  TBitmap bitmap_;
  std::vector<uint8_t> jpeg_;
};

// Resizes `picture` like ResizeGraphic and keeps its type.
void ResizePicture(TPicture& picture, int box_width, int box_height, const TResizeOptions& options);

// A colour's channels as reals 0..255, for gradients that move by fractions of a step.
struct TRGBFloat {
  float red = 0;
  float green = 0;
  float blue = 0;
};

TRGBFloat ColorToRGBFloat(TColor color);
// Each channel rounded to nearest (ties to even) and held within 0..255.
TColor RGBFloatToColor(const TRGBFloat& rgb);
// The per-channel step of a gradient of `steps` lines from `from` to `to`; `widen` stretches it
// to 1.6 times the lines, so that the gradient ends short of `to`.
TRGBFloat ColorGradientStep(TColor from, TColor to, bool widen, int steps);
// Moves each channel of `current` one step towards `target`; a channel that would pass the
// target stays where it is.
void ColorApproach(TRGBFloat& current, const TRGBFloat& target, const TRGBFloat& step);

}  // namespace lkp
