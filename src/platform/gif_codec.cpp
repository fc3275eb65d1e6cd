#include "platform/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/picture_limits.h"
#include "platform/streams.h"

namespace lkp {

namespace {

// Extension blocks (comments, application data) are a few bytes each on the wire: more would only
// cost reading time.
constexpr int kMaxExtensionBlocks = 4096;
constexpr size_t kMaxExtensionBytes = 1 << 20;
// An extension's introducer and label before its sub-blocks, and the terminator after them.
constexpr size_t kExtensionFrameBytes = 3;

[[noreturn]] void Invalid(int error) {
  const char* text = GifErrorString(error);
  throw EInvalidGraphic(std::string("GIF image is not valid: ") + (text ? text : "unknown error"));
}

int ReadFromStream(GifFileType* gif, GifByteType* buffer, int count) {
  return static_cast<int>(static_cast<TStream*>(gif->UserData)->Read(buffer, count));
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::vector<TColor> Colors(const ColorMapObject* map) {
  std::vector<TColor> colors;
  if (map == nullptr) return colors;
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType& c = map->Colors[i];
    colors.push_back(RGB(c.Red, c.Green, c.Blue));
  }
  return colors;
}

// The transparent entry's own colour unless an opaque entry shares it; then the nearest free one.
TColor UnusedKey(const std::vector<TColor>& colors, int transparent_index) {
  std::set<TColor> used;
  for (int i = 0; i < std::ssize(colors); ++i)
    if (i != transparent_index) used.insert(colors[i]);
  TColor key = colors[transparent_index];
  while (used.count(key) != 0) key = (key + 1) & 0xFFFFFF;
  return key;
}

// Reads the records one by one as the library's own whole-file read does, but keeps only the
// first image's pixels (each later image is decoded to find damage, then dropped) and refuses a
// picture beyond the limits before its memory is taken.
class TGifReader {
 public:
  explicit TGifReader(GifFileType& gif) : gif_(gif) {}
  TGifPicture Read();

 private:
  void Check(int result) const {
    if (result != GIF_OK) Invalid(gif_.Error);
  }
  void ReadExtension();
  void ReadImage();
  [[noreturn]] void RaiseTooLarge() const;
  TGifPicture Picture() const;

  GifFileType& gif_;
  int images_ = 0;
  int64_t image_pixels_ = 0;  // of every image so far: each costs decoding time
  int extension_blocks_ = 0;
  size_t extension_bytes_ = 0;
  // The picture: the first image on its logical screen.
  int width_ = 0;
  int height_ = 0;
  GifImageDesc first_{};
  std::vector<TColor> first_colors_;
  std::vector<GifPixelType> first_pixels_;
  std::vector<GifPixelType> later_pixels_;
  // The first graphic control block before the first image: its transparency.
  std::optional<GraphicsControlBlock> control_;
};

TGifPicture TGifReader::Read() {
  for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
    Check(DGifGetRecordType(&gif_, &record));
    if (record == EXTENSION_RECORD_TYPE) ReadExtension();
    if (record == IMAGE_DESC_RECORD_TYPE) ReadImage();
  }
  if (images_ < 1) throw EInvalidGraphic("GIF image is not valid: no image");
  return Picture();
}

void TGifReader::ReadExtension() {
  int code = 0;
  GifByteType* block = nullptr;  // a sub-block: its length, then its bytes
  Check(DGifGetExtension(&gif_, &code, &block));
  if (images_ == 0 && !control_ && code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifExtensionToGCB(block[0], block + 1, &control);  // a damaged one keeps the defaults
    control_ = control;
  }
  ++extension_blocks_;
  extension_bytes_ += kExtensionFrameBytes;
  for (;;) {
    if (block != nullptr) extension_bytes_ += size_t{1} + block[0];
    if (extension_blocks_ > kMaxExtensionBlocks || extension_bytes_ > kMaxExtensionBytes) {
      throw EInvalidGraphic("GIF picture holds more than " + std::to_string(kMaxExtensionBlocks) +
                            " extension blocks or " + std::to_string(kMaxExtensionBytes >> 20) +
                            " MB of them");
    }
    if (block == nullptr) return;
    Check(DGifGetExtensionNext(&gif_, &block));
  }
}

void TGifReader::ReadImage() {
  Check(DGifGetImageDesc(&gif_));
  const GifImageDesc& desc = gif_.Image;
  if (desc.Width <= 0 || desc.Height <= 0)
    throw EInvalidGraphic("GIF image is not valid: an image of no size");
  ++images_;
  image_pixels_ += int64_t{desc.Width} * desc.Height;
  if (images_ == 1) {
    width_ = std::max(gif_.SWidth, desc.Left + desc.Width);
    height_ = std::max(gif_.SHeight, desc.Top + desc.Height);
    if (!PictureSizeAllowed(width_, height_)) RaiseTooLarge();
    first_ = desc;
    first_.ColorMap = nullptr;  // the library's, gone with the next image
    first_colors_ = Colors(desc.ColorMap ? desc.ColorMap : gif_.SColorMap);
  }
  if (images_ > kMaxPictureFrames || image_pixels_ > kMaxPicturePixels) RaiseTooLarge();

  std::vector<GifPixelType>& pixels = images_ == 1 ? first_pixels_ : later_pixels_;
  pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
  if (!desc.Interlace) {
    Check(DGifGetLine(&gif_, pixels.data(), static_cast<int>(pixels.size())));
    return;
  }
  // Rows 0, 8, 16 ... first, then 4, 12 ..., then 2, 6 ..., then the odd ones.
  constexpr int kFirstRow[] = {0, 4, 2, 1};
  constexpr int kRowStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kFirstRow[pass]; y < desc.Height; y += kRowStep[pass])
      Check(DGifGetLine(&gif_, pixels.data() + static_cast<size_t>(y) * desc.Width, desc.Width));
  }
}

void TGifReader::RaiseTooLarge() const {
  const std::string frames = images_ > 1 ? " in " + std::to_string(images_) + " frames" : "";
  throw EInvalidGraphic("GIF picture of " + std::to_string(width_) + " x " +
                        std::to_string(height_) + " pixels" + frames + " is larger than allowed");
}

TGifPicture TGifReader::Picture() const {
  if (first_colors_.empty()) throw EInvalidGraphic("GIF image is not valid: no colour table");
  TGifPicture result;
  const int transparent_index = control_ ? control_->TransparentColor : NO_TRANSPARENT_COLOR;
  result.transparent = transparent_index >= 0 && transparent_index < std::ssize(first_colors_);
  if (result.transparent) result.transparent_color = UnusedKey(first_colors_, transparent_index);

  // Screen areas the first image leaves uncovered show the background (transparent if it can be).
  result.bitmap.SetSize(width_, height_);
  const std::vector<TColor> screen_colors = gif_.SColorMap ? Colors(gif_.SColorMap) : first_colors_;
  const int background =
      gif_.SBackGroundColor < std::ssize(screen_colors) ? gif_.SBackGroundColor : 0;
  result.bitmap.Fill(result.transparent ? result.transparent_color : screen_colors[background]);
  for (int y = 0; y < first_.Height; ++y)
    for (int x = 0; x < first_.Width; ++x) {
      const int index = first_pixels_[static_cast<size_t>(y) * first_.Width + x];
      TColor color = index < std::ssize(first_colors_) ? first_colors_[index] : 0;
      if (result.transparent && index == transparent_index) color = result.transparent_color;
      result.bitmap.SetPixel(first_.Left + x, first_.Top + y, color);
    }
  return result;
}

}  // namespace

TGifPicture LoadGifFromStream(TStream& stream) {
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&stream, ReadFromStream, &error));
  if (!gif) Invalid(error);
  return TGifReader(*gif).Read();
}

}  // namespace lkp
