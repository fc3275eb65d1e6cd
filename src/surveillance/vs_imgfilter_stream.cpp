/*
 * Encodes and decodes the single fields of overlay records, with all numbers in little-endian
 * order. Texts are converted between UTF-8 in memory and Windows-1250 in the stream. A frame time
 * is split into an int32 day count and a text of fraction digits. A picture is written as an empty
 * flag followed by a BMP file. Before the bitmap is read, its declared size is checked against the
 * bytes left in the stream.
 */
#include "surveillance/vs_imgfilter_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/stream_helpers.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/streams.h"
#include "platform/windows1250.h"

namespace lkp {
namespace {

// The BMP file header starts with 'B','M' and then the whole file's size as a 32-bit value at
// offset 2.
constexpr int kBmpFileHeaderSize = 14;

[[noreturn]] void RaiseInvalidFloat(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

}  // namespace

// true is written as the bytes FF FF and false as 00 00.
void WriteFilterBool(TStream& stream, bool value) {
  const uint16_t word = value ? 0xFFFF : 0;
  uint8_t bytes[2];
  StoreLittleEndian(bytes, word);
  CheckStreamCount(stream.Write(bytes, 2), 2);
}

// Any non-zero word reads as true, so 01 00 is true as well.
bool ReadFilterBool(TStream& stream) {
  uint8_t bytes[2];
  CheckStreamCount(stream.Read(bytes, 2), 2);
  return LoadLittleEndian<uint16_t>(bytes) != 0;
}

void WriteFilterText(TStream& stream, const std::string& text) {
  WriteStreamString(stream, Utf8ToWindows1250(text));
}

std::string ReadFilterText(TStream& stream) {
  return Windows1250ToUtf8(ReadStreamString(stream));
}

// Example: 45000.25 writes 45000 and then "25"; -1.5 writes -1 and then "5", because the fraction
// is taken as an absolute value. Whole days beyond int32 are clamped.
void WriteFrameTime(TStream& stream, TDateTime time) {
  const double whole = std::trunc(time);
  WriteStreamInt(stream,
                 static_cast<int32_t>(std::clamp(whole, double{std::numeric_limits<int32_t>::min()},
                                                 double{std::numeric_limits<int32_t>::max()})));
  // Fixed notation: a tiny fraction must not turn into an exponent.
  char text[512];
  const auto result =
      std::to_chars(text, text + sizeof text, std::abs(time - whole), std::chars_format::fixed);
  // Fixed notation without a precision gives the shortest text that round-trips, so 0.25 is
  // "0.25". A whole day prints as "0" with no point, which leads to an empty digit text.
  const std::string fraction(text, result.ptr);
  const size_t point = fraction.find('.');
  WriteStreamString(stream,
                    point == std::string::npos ? std::string() : fraction.substr(point + 1));
}

TDateTime ReadFrameTime(TStream& stream) {
  const int32_t whole = ReadStreamInt(stream);
  const std::string digits = ReadStreamString(stream);
  // Only the digits 0 to 9 pass; a sign, point, blank or exponent ("2e5") raises. An empty text
  // passes and reads as a whole day.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    RaiseInvalidFloat(std::to_string(whole) + "." + digits);
  }
  // Parsed as one number, as the text was meant: the sign of the days applies to the fraction.
  const std::string text = std::to_string(whole) + (digits.empty() ? "" : "." + digits);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so a value from_chars cannot hold also raises EConvertError.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) RaiseInvalidFloat(text);
  return value;
}

// The flag is true for an empty picture, and in that case nothing follows it.
void WriteItemPicture(TStream& stream, const TBitmap& picture) {
  WriteFilterBool(stream, picture.Empty());
  if (!picture.Empty()) picture.SaveToStream(stream);
}

// A set flag means no picture follows, so the target is reset to an empty bitmap.
void ReadItemPicture(TStream& stream, TBitmap& picture) {
  if (ReadFilterBool(stream)) {
    picture = TBitmap();
    return;
  }
  const int64_t start = stream.Position();
  const int64_t available = stream.Size() - start;
  uint8_t header[kBmpFileHeaderSize];
  CheckStreamCount(stream.Read(header, kBmpFileHeaderSize), kBmpFileHeaderSize);
  // A cut picture is a short field; a damaged one is left to the bitmap's own checks.
  if (header[0] == 'B' && header[1] == 'M' && available < LoadLittleEndian<uint32_t>(header + 2)) {
    throw EStreamError("Stream I/O error");
  }
  // The position goes back to the start so the bitmap reads the file header itself.
  stream.SetPosition(start);
  picture.LoadFromStream(stream);
}

}  // namespace lkp
