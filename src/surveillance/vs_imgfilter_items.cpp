/*
 * Implements the overlay items declared in vs_imgfilter_items.h: their starting fonts, their
 * stream records, their text by format, corner placement and cloning. A record is built in layers.
 * The base fields come first, then a static item's text, then the corner fields (position, format,
 * time), and for camera items a picture last. Each class's LoadFromStream and SaveToStream call
 * the layer below before adding its own fields. Camera and thumbnail items share the corner layer,
 * and only camera items add the picture.
 */
#include "surveillance/vs_imgfilter_items.h"

#include <algorithm>

#include "base/stream_helpers.h"
#include "platform/clock.h"
#include "platform/streams.h"
#include "surveillance/vs_imgfilter_stream.h"

namespace lkp {
namespace {

// The font a new item starts with, as the design's font objects did.
constexpr const char* kDefaultFontName = "MS Sans Serif";
constexpr int kDefaultFontSize = 8;

// Used by static and corner items alike, so "abc" is drawn as " abc " and an empty text still
// gives two blanks.
std::string Padded(const std::string& text) {
  return " " + text + " ";
}

// The copy is made through T's own copy constructor, so it has the calling class and every field
// of the source, and only the owner is replaced.
template <typename T>
std::unique_ptr<TTextImageItem> CloneAs(const T& item, void* owner) {
  auto copy = std::make_unique<T>(item);
  copy->SetOwner(owner);
  return copy;
}

}  // namespace

// Only the font is set here; visible, transparent, background and the spares take their in-class
// values (hidden, boxed, white, 0).
TTextImageItem::TTextImageItem(void* owner) : owner_(owner) {
  font.name = kDefaultFontName;
  font.size = kDefaultFontSize;
  font.color = 0;
}

// The stream carries no field tags, so this order must match SaveToStream field for field;
// reordering either one shifts every later field of every derived record.
void TTextImageItem::LoadFromStream(TStream& stream) {
  font.name = ReadFilterText(stream);
  font.size = ReadStreamInt(stream);
  font.bold = ReadFilterBool(stream);
  font.italic = ReadFilterBool(stream);
  font.color = ReadStreamDword(stream);
  spare1 = ReadStreamInt(stream);
  spare2 = ReadStreamInt(stream);
  visible = ReadFilterBool(stream);
  transparent = ReadFilterBool(stream);
  background = ReadStreamDword(stream);
}

void TTextImageItem::SaveToStream(TStream& stream) const {
  WriteFilterText(stream, font.name);
  WriteStreamInt(stream, font.size);
  WriteFilterBool(stream, font.bold);
  WriteFilterBool(stream, font.italic);
  WriteStreamDword(stream, font.color);
  WriteStreamInt(stream, spare1);
  WriteStreamInt(stream, spare2);
  WriteFilterBool(stream, visible);
  WriteFilterBool(stream, transparent);
  WriteStreamDword(stream, background);
}

// Only the copy is clamped, so a stored size of 0 draws at 1 and 2000 draws at 1000, while
// SaveToStream still writes 0 or 2000.
TFont TTextImageItem::DrawnFont() const {
  TFont drawn = font;
  drawn.size = std::clamp(font.size, kMinDrawnFontSize, kMaxDrawnFontSize);
  return drawn;
}

// The text follows the complete base record, and TCornerTextImageItem relies on this when it reads
// its fields after it.
void TStaticTextImageItem::LoadFromStream(TStream& stream) {
  TTextImageItem::LoadFromStream(stream);
  text = ReadFilterText(stream);
}

void TStaticTextImageItem::SaveToStream(TStream& stream) const {
  TTextImageItem::SaveToStream(stream);
  WriteFilterText(stream, text);
}

std::string TStaticTextImageItem::GetText() const {
  return Padded(text);
}

std::unique_ptr<TTextImageItem> TStaticTextImageItem::Clone(void* owner) const {
  return CloneAs(*this, owner);
}

// A new item starts at the moment it is made, so a time format prints that moment until time is
// set again.
TCornerTextImageItem::TCornerTextImageItem(void* owner)
    : TStaticTextImageItem(owner), time(Now()) {}

// The picture format (4) and any unknown format fall through to default and give an empty text, so
// such items draw nothing as text.
std::string TCornerTextImageItem::GetText() const {
  const char* pattern = nullptr;
  switch (format) {
    case kFormatDateTime:
      pattern = "dd.mm.yy hh:nn:ss:zzz";
      break;
    case kFormatDate:
      pattern = "dd.mm.yy";
      break;
    case kFormatTime:
      pattern = "hh:nn:ss";
      break;
    case kFormatText:
    case kFormatText2:
      return Padded(text);
    default:
      return {};
  }
  // A time of 0 or below gives "", so a record loaded with time 0 shows no date; a valid time such
  // as 1.5 gives the formatted text with a blank on each side.
  return time > 0 ? Padded(FormatDateTime(pattern, time)) : std::string();
}

// The rect is left, top, right, bottom, with no clipping. Example: size 80x13 in a 320x240 frame
// at bottom-right gives {240, 227, 320, 240}. A box wider than the frame gets a negative left.
bool TCornerTextImageItem::PlaceInCorner(TSize size, int frame_width, int frame_height,
                                         TRect& rect) const {
  switch (position) {
    case kTopLeft:
      rect = {0, 0, size.cx, size.cy};
      return true;
    case kBottomLeft:
      rect = {0, frame_height - size.cy, size.cx, frame_height};
      return true;
    case kTopRight:
      rect = {frame_width - size.cx, 0, frame_width, size.cy};
      return true;
    case kBottomRight:
      rect = {frame_width - size.cx, frame_height - size.cy, frame_width, frame_height};
      return true;
    default:
      return false;
  }
}

// Position and format are stored as int32 but kept as uint8_t, so a stored 258 becomes 2.
void TCornerTextImageItem::LoadCornerFields(TStream& stream) {
  TStaticTextImageItem::LoadFromStream(stream);
  position = static_cast<uint8_t>(ReadStreamInt(stream));
  format = static_cast<uint8_t>(ReadStreamInt(stream));
  time = ReadFrameTime(stream);
}

void TCornerTextImageItem::SaveCornerFields(TStream& stream) const {
  TStaticTextImageItem::SaveToStream(stream);
  WriteStreamInt(stream, position);
  WriteStreamInt(stream, format);
  WriteFrameTime(stream, time);
}

// The picture comes after the whole corner record; thumbnail items stop before it.
void TCameraTextImageItem::LoadFromStream(TStream& stream) {
  LoadCornerFields(stream);
  ReadItemPicture(stream, picture_);
}

void TCameraTextImageItem::SaveToStream(TStream& stream) const {
  SaveCornerFields(stream);
  WriteItemPicture(stream, picture_);
}

std::unique_ptr<TTextImageItem> TCameraTextImageItem::Clone(void* owner) const {
  return CloneAs(*this, owner);
}

// Uses pixel (0, Height-1), the bottom-left one; an empty picture gives white (0xFFFFFF).
TColor TCameraTextImageItem::TransparentColor() const {
  return picture_.Empty() ? TColor{0xFFFFFF} : picture_.Pixel(0, picture_.Height() - 1);
}

// Only the corner fields are read; shade is not part of the record, so it keeps its current value.
void TCameraThumbFilterItem::LoadFromStream(TStream& stream) {
  LoadCornerFields(stream);
}

void TCameraThumbFilterItem::SaveToStream(TStream& stream) const {
  SaveCornerFields(stream);
}

std::unique_ptr<TTextImageItem> TCameraThumbFilterItem::Clone(void* owner) const {
  return CloneAs(*this, owner);
}

}  // namespace lkp
