#include "platform/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <set>

#include "platform/exceptions.h"
#include "platform/streams.h"

namespace lkp {

namespace {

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

TColor EntryColor(const ColorMapObject& map, int index) {
  const GifColorType& c = map.Colors[index];
  return RGB(c.Red, c.Green, c.Blue);
}

// The transparent entry's own colour unless an opaque entry shares it; then the nearest free one.
TColor UnusedKey(const ColorMapObject& map, int transparent_index) {
  std::set<TColor> used;
  for (int i = 0; i < map.ColorCount; ++i)
    if (i != transparent_index) used.insert(EntryColor(map, i));
  TColor key = EntryColor(map, transparent_index);
  while (used.count(key) != 0) key = (key + 1) & 0xFFFFFF;
  return key;
}

}  // namespace

TGifPicture LoadGifFromStream(TStream& stream) {
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&stream, ReadFromStream, &error));
  if (!gif) Invalid(error);
  if (DGifSlurp(gif.get()) != GIF_OK) Invalid(gif->Error);
  if (gif->ImageCount < 1) throw EInvalidGraphic("GIF image is not valid: no image");

  const SavedImage& image = gif->SavedImages[0];
  const GifImageDesc& desc = image.ImageDesc;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || map->ColorCount < 1)
    throw EInvalidGraphic("GIF image is not valid: no colour table");
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif.get(), 0, &control);

  TGifPicture result;
  const int transparent_index = control.TransparentColor;
  result.transparent = transparent_index >= 0 && transparent_index < map->ColorCount;
  if (result.transparent) result.transparent_color = UnusedKey(*map, transparent_index);

  // Screen areas the first image leaves uncovered show the background (transparent if it can be).
  const int width = std::max(gif->SWidth, desc.Left + desc.Width);
  const int height = std::max(gif->SHeight, desc.Top + desc.Height);
  result.bitmap.SetSize(width, height);
  const ColorMapObject* screen_map = gif->SColorMap ? gif->SColorMap : map;
  const int background = gif->SBackGroundColor < screen_map->ColorCount ? gif->SBackGroundColor : 0;
  result.bitmap.Fill(result.transparent ? result.transparent_color
                                        : EntryColor(*screen_map, background));
  for (int y = 0; y < desc.Height; ++y)
    for (int x = 0; x < desc.Width; ++x) {
      const int index = image.RasterBits[static_cast<size_t>(y) * desc.Width + x];
      TColor color = index < map->ColorCount ? EntryColor(*map, index) : 0;
      if (result.transparent && index == transparent_index) color = result.transparent_color;
      result.bitmap.SetPixel(desc.Left + x, desc.Top + y, color);
    }
  return result;
}

TGifPicture LoadGifFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead);
  return LoadGifFromStream(file);
}

}  // namespace lkp
