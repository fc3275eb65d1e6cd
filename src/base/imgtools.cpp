/*
 * Picture helpers: the file type follows the extension, sizes are fitted into a box, and bitmaps
 * are resized by a plain stretch or a resampling kernel. Resized fits the size, may centre it on a
 * filled box, and draws through DrawScaled. ResizeGraphic swaps in the new bitmap, while
 * ResizePicture goes through Assign, so a JPEG picture is encoded again. ColorGradientStep gives a
 * step per channel, which ColorApproach applies repeatedly to walk one colour towards another.
 */
#include "base/imgtools.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>

#include "base/file_tools.h"
#include "base/resample.h"
#include "base/tiff_bmp.h"
#include "platform/exceptions.h"
#include "platform/gif_codec.h"
#include "platform/jpeg_codec.h"
#include "platform/plain_text.h"
#include "platform/streams.h"

namespace lkp {

TPictureType PictureTypeFromExt(const std::string& file_name) {
  // Case is ignored, so "PHOTO.JPG" is a JPEG, while ".jpeg" and ".tiff" give ptUnknown.
  const std::string ext = LowerCase(std::filesystem::path(file_name).extension().string());
  if (ext == ".jpg") return ptJPEG;
  if (ext == ".gif") return ptGIF;
  if (ext == ".bmp") return ptBitmap;
  if (ext == ".tif") return ptTIFF;
  return ptUnknown;
}

namespace {

// Round half to even, as the stored sizes were computed.
int RoundToInt(double value) {
  // std::nearbyint in the default rounding mode rounds 2.5 to 2 and 3.5 to 4.
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace

TSize FitSizeKeepAspect(int width, int height, int box_width, int box_height, bool keep_aspect) {
  if (width <= 0 || height <= 0) return {};
  if (!keep_aspect) return {box_width, box_height};
  const double w = width, h = height;
  // A sliver of a picture (2000 x 1) still fits as one pixel, never as none.
  const auto side = [](double length) { return std::max(1, RoundToInt(length)); };
  // Portrait: the height is fitted first, then the width if needed. 100 x 150 into 50 x 200 comes
  // out 133 wide, which is too wide, so it becomes 50 x 75.
  if (width < height) {
    TSize size{side(w * box_height / h), box_height};
    if (size.cx > box_width) size = {box_width, side(box_width / (w / h))};
    return size;
  }
  // Landscape or square: the width is fitted first, so 800 x 600 into 320 x 240 gives 320 x 240.
  TSize size{box_width, side(h * box_width / w)};
  if (size.cy > box_height) size = {side(box_height / (h / w)), box_height};
  return size;
}

namespace {

struct TKernel {
  TFilterProc filter;
  double support;
};

// Filter 0 never reaches here; 4 and any unlisted number use Lanczos3.
TKernel KernelOfFilter(int filter) {
  switch (filter) {
    case 1:
      return {SplineFilter, kSplineSupport};
    case 2:
      return {HermiteFilter, kHermiteSupport};
    case 3:
      return {BellFilter, kBellSupport};
    case 5:
      return {MitchellFilter, kMitchellSupport};
    case 6:
      return {TriangleFilter, kTriangleSupport};
    case 7:
      return {BoxFilter, kBoxSupport};
    default:
      return {Lanczos3Filter, kLanczos3Support};
  }
}

// Scales `graphic` into `place` on `target`.
void DrawScaled(const TBitmap& graphic, TBitmap& target, const TRect& place, int filter) {
  if (filter == 0) {
    TCanvas(target).StretchDraw(place, graphic);
    return;
  }
  const TKernel kernel = KernelOfFilter(filter);
  // When the place covers the whole target, the kernel writes into it directly, with no temporary
  // bitmap.
  if (place.Width() == target.Width() && place.Height() == target.Height()) {
    ResampleStretch(graphic, target, kernel.filter, kernel.support);
    return;
  }
  TBitmap scaled(place.Width(), place.Height());
  ResampleStretch(graphic, scaled, kernel.filter, kernel.support);
  TCanvas(target).Draw(place.left, place.top, scaled);
}

// The resized picture, or nothing when `graphic` is to stay as it is.
std::optional<TBitmap> Resized(const TBitmap& graphic, int box_width, int box_height,
                               const TResizeOptions& options) {
  if (graphic.Empty()) return std::nullopt;
  // With shrink_only, a picture narrower or lower than the box stays as it is: 150 x 400 into 200
  // x 200 is left untouched.
  if (options.shrink_only && (graphic.Width() < box_width || graphic.Height() < box_height))
    return std::nullopt;
  const TSize fitted = FitSizeKeepAspect(graphic.Width(), graphic.Height(), box_width, box_height,
                                         options.keep_aspect);
  const bool centred = options.centre && (fitted.cx != box_width || fitted.cy != box_height);
  TBitmap result(centred ? box_width : fitted.cx, centred ? box_height : fitted.cy);
  // A zero-sized box gives an empty bitmap, and the caller still takes it as the result.
  if (result.Empty()) return result;
  if (centred) result.Fill(options.background);
  // The offsets centre the fit: a 100 x 200 fit in a 200 x 200 box starts at 50, 0.
  const int left = (result.Width() - fitted.cx) / 2, top = (result.Height() - fitted.cy) / 2;
  DrawScaled(graphic, result, {left, top, left + fitted.cx, top + fitted.cy}, options.filter);
  return result;
}

}  // namespace

void ResizeGraphic(TBitmap& graphic, int box_width, int box_height, const TResizeOptions& options) {
  if (std::optional<TBitmap> result = Resized(graphic, box_width, box_height, options))
    graphic = std::move(*result);
}

void TPicture::LoadFromFile(const std::string& file_name) {
  const TPictureType type = PictureTypeFromExt(file_name);
  if (type == ptUnknown) throw EInvalidGraphic("Unknown picture file extension: " + file_name);
  // The user's file: a FIFO or a device of the name would keep the window waiting; a link the
  // user picked still opens.
  TFileStream file(file_name, fmOpenRead | fmRegularOnly | fmFollowLinks);
  TBitmap bitmap;
  std::vector<uint8_t> jpeg;
  // Only decoding errors are caught and given the file name; errors from opening the TFileStream
  // above pass through unchanged.
  try {
    switch (type) {
      case ptJPEG: {
        TMemoryStream bytes;
        bytes.LoadFromStream(file);
        // The raw bytes are kept, so saving a JPEG writes the file as it was read, with no second
        // encoding.
        jpeg.assign(bytes.Memory(), bytes.Memory() + bytes.Size());
        TJpegDecoder().Decode(jpeg, bitmap);
        break;
      }
      case ptGIF:
        bitmap = LoadGifFromStream(file).bitmap;
        break;
      case ptBitmap:
        bitmap.LoadFromStream(file);
        break;
      case ptTIFF: {
        TTIFFBitMap tiff;
        const TTIFFReadResult result = tiff.LoadFromStream(file);
        if (!result.Ok())
          throw EInvalidGraphic(result.failure.empty() ? kTIFFShortReadText : result.failure);
        bitmap = std::move(tiff);
        break;
      }
      case ptUnknown:
        break;
    }
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(file_name + ": " + e.Message());
  }
  // The fields change only after a successful decode, so a failed load leaves the previous
  // picture.
  type_ = type;
  bitmap_ = std::move(bitmap);
  jpeg_ = std::move(jpeg);
}

void TPicture::SaveToFile(const std::string& file_name) const {
  if (bitmap_.Empty()) throw EInvalidGraphic("An empty picture cannot be saved");
  switch (type_) {
    case ptJPEG:
      SaveBufferToFile(jpeg_.data(), static_cast<int64_t>(jpeg_.size()), file_name);
      break;
    case ptBitmap:
      bitmap_.SaveToFile(file_name);
      break;
    default:
      throw EInvalidGraphic("GIF and TIFF pictures are read, not written: " + file_name);
  }
}

void TPicture::Assign(const TBitmap& bitmap) {
  if (type_ == ptJPEG) {
    if (bitmap.Empty()) throw EInvalidGraphic("An empty picture cannot be a JPEG picture");
    TJpegEncoder encoder;
    // The encoded bytes are copied into an owned vector, which becomes the picture's JPEG data.
    const std::span<const uint8_t> encoded = encoder.Encode(bitmap, kResizedJpegQuality);
    std::vector<uint8_t> jpeg(encoded.begin(), encoded.end());
    // The picture shows what its bytes hold, so that saving and showing agree.
    TJpegDecoder().Decode(jpeg, bitmap_);
    jpeg_ = std::move(jpeg);
    return;
  }
  // A picture with no type becomes a bitmap, so that it can be saved.
  if (type_ == ptUnknown) type_ = ptBitmap;
  bitmap_ = bitmap;
}

void ResizePicture(TPicture& picture, int box_width, int box_height,
                   const TResizeOptions& options) {
  if (const std::optional<TBitmap> result =
          Resized(picture.Bitmap(), box_width, box_height, options))
    picture.Assign(*result);
}

TRGBFloat ColorToRGBFloat(TColor color) {
  return {static_cast<float>(GetRValue(color)), static_cast<float>(GetGValue(color)),
          static_cast<float>(GetBValue(color))};
}

namespace {

uint8_t ChannelByte(float value) {
  // Rounds, then clamps: 127.5 gives 128, 255.6 gives 255 and -3 gives 0.
  return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0f, 255.0f));
}

float ApproachChannel(float current, float target, float step) {
  // Moves by whole steps and never past the target: from 10 towards 20 by 4 gives 14, then 18,
  // then stays at 18.
  if (current < target && current + step <= target) return current + step;
  if (current > target && current - step >= target) return current - step;
  return current;
}

}  // namespace

TColor RGBFloatToColor(const TRGBFloat& rgb) {
  return RGB(ChannelByte(rgb.red), ChannelByte(rgb.green), ChannelByte(rgb.blue));
}

TRGBFloat ColorGradientStep(TColor from, TColor to, bool widen, int steps) {
  // Widening stretches the count by 1.6, and the count is at least 1, so 0 steps cannot divide by
  // zero. Red from 0 to 160 in 10 steps moves 16 a step, or 10 when widened.
  const float count = std::max(widen ? 1.6f * steps : static_cast<float>(steps), 1.0f);
  const TRGBFloat a = ColorToRGBFloat(from), b = ColorToRGBFloat(to);
  return {std::abs(b.red - a.red) / count, std::abs(b.green - a.green) / count,
          std::abs(b.blue - a.blue) / count};
}

void ColorApproach(TRGBFloat& current, const TRGBFloat& target, const TRGBFloat& step) {
  current.red = ApproachChannel(current.red, target.red, step.red);
  current.green = ApproachChannel(current.green, target.green, step.green);
  current.blue = ApproachChannel(current.blue, target.blue, step.blue);
}

}  // namespace lkp
