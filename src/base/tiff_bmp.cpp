/*
 * Decodes a TIFF picture into a three-byte-per-pixel bitmap. LoadFromFile opens a regular file and
 * passes it to LoadFromStream, which reads the rest of the stream into memory. ReadPicture parses
 * the first IFD, checks the pixel format and the size limits, decodes each strip, either plain or
 * LZW with the horizontal predictor undone, and converts its rows through ConvertRow. Missing or
 * short strips leave a failure text in the result rather than raising, and an EInvalidGraphic
 * during decoding empties the bitmap.
 */
#include "base/tiff_bmp.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "base/ifd_module.h"
#include "base/lzw_module.h"
#include "platform/picture_limits.h"
#include "platform/streams.h"

namespace lkp {

namespace {

constexpr uint16_t kCompressionNone = 1;
constexpr uint16_t kCompressionLZW = 5;
constexpr uint16_t kWhiteIsZero = 0;
constexpr uint16_t kBlackIsZero = 1;
constexpr uint16_t kRGB = 2;
constexpr uint16_t kPalette = 3;

using TColorTable = std::array<TColor, 256>;

uint8_t FromColorMap(uint16_t value) {
  // Scales a 16-bit colour map entry to 8 bits with rounding: 65535 gives 255 and 32768 gives 128.
  return static_cast<uint8_t>((value * 255u + 32767) / 65535);
}

// The colours of the indices of a 1, 4 or 8-bit picture.
TColorTable IndexColors(const TIFD& ifd) {
  const int levels = 1 << ifd.bits_per_sample;
  TColorTable table{};
  if (ifd.photometric == kPalette) {
    // The map holds all reds, then all greens, then all blues, `levels` entries each, so an 8-bit
    // picture needs 768 entries.
    if (ifd.color_map.size() != 3u * levels) throw ETIFFError("TIFF file has a damaged colour map");
    for (int k = 0; k < levels; ++k)
      table[k] = RGB(FromColorMap(ifd.color_map[k]), FromColorMap(ifd.color_map[levels + k]),
                     FromColorMap(ifd.color_map[2 * levels + k]));
    return table;
  }
  if (ifd.photometric != kWhiteIsZero && ifd.photometric != kBlackIsZero)
    throw ETIFFError("TIFF colour model " + std::to_string(ifd.photometric) + " is not supported");
  for (int k = 0; k < levels; ++k) {
    // Spreads the levels evenly over 0 to 255: at 4 bits, index 1 gives 17 and index 15 gives 255,
    // while 1 bit gives 0 and 255. WhiteIsZero inverts the scale.
    const auto grey = static_cast<uint8_t>(k * 255 / (levels - 1));
    const uint8_t shown = ifd.photometric == kWhiteIsZero ? 255 - grey : grey;
    table[k] = RGB(shown, shown, shown);
  }
  return table;
}

// One packed TIFF row to a bitmap row.
void ConvertRow(const TIFD& ifd, const TColorTable& colors, const uint8_t* src, uint8_t* dst) {
  const uint32_t width = ifd.image_width;
  switch (ifd.bits_per_pixel) {
    case 24:
    case 32: {
      const int step = ifd.bits_per_pixel / 8;
      for (uint32_t x = 0; x < width; ++x, src += step, dst += 3) {
        // TIFF rows are R, G, B, and bitmap rows are B, G, R. At 32 bits the step skips the fourth
        // sample.
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      return;
    }
    default: {
      const int bits = ifd.bits_per_pixel;
      const int per_byte = 8 / bits;
      const int mask = (1 << bits) - 1;
      for (uint32_t x = 0; x < width; ++x, dst += 3) {
        // Pixels are packed from the most significant bit down. At 4 bits, x = 0 takes shift 4 and
        // x = 1 shift 0; at 1 bit, x = 0 takes shift 7.
        const int shift = 8 - bits * (1 + static_cast<int>(x % per_byte));
        const TColor color = colors[(src[x / per_byte] >> shift) & mask];
        dst[0] = GetBValue(color);
        dst[1] = GetGValue(color);
        dst[2] = GetRValue(color);
      }
    }
  }
}

// Undoes horizontal differencing: each byte from the second pixel on adds the one a pixel before.
void UndoPredictor(uint8_t* row, size_t row_size, int pixel_bytes) {
  // Works byte by byte, so each channel adds the same channel of the previous pixel, and the first
  // pixel is left as it is.
  for (size_t i = pixel_bytes; i < row_size; ++i)
    row[i] = static_cast<uint8_t>(row[i] + row[i - pixel_bytes]);
}

void ReadPicture(std::span<const uint8_t> file, TBitmap& bitmap, TTIFFReadResult& result) {
  const TIFD ifd(file, FirstIFDOffset(file));
  const uint16_t bpp = ifd.bits_per_pixel;
  // Indexed pictures need a single sample, and RGB pictures need 8 bits per sample, with 32 bits
  // allowing a fourth sample.
  const bool indexed = ifd.samples_per_pixel == 1 && (bpp == 1 || bpp == 4 || bpp == 8);
  const bool rgb = ifd.bits_per_sample == 8 && (bpp == 24 || bpp == 32);
  if (!indexed && !rgb)
    throw ETIFFError("TIFF pictures of " + std::to_string(bpp) + " bits are not supported");
  if (rgb && ifd.photometric != kRGB)
    throw ETIFFError("TIFF colour model " + std::to_string(ifd.photometric) + " is not supported");
  const TColorTable colors = indexed ? IndexColors(ifd) : TColorTable{};

  // The same limit as every other decoder: a tiny file must not claim hundreds of megabytes.
  if (ifd.image_width > kMaxPictureSide || ifd.image_length > kMaxPictureSide ||
      uint64_t{ifd.image_width} * ifd.image_length > kMaxPicturePixels)
    throw ETIFFError("TIFF picture is too large");
  bitmap.SetSize(static_cast<int>(ifd.image_width), static_cast<int>(ifd.image_length));

  // Rounds each row up to whole bytes, so a 10-pixel row at 1 bit takes 2 bytes.
  const size_t row_size = (size_t{ifd.image_width} * bpp + 7) / 8;
  const uint32_t length = ifd.image_length;
  const uint32_t rows_per_strip = ifd.rows_per_strip;
  const bool lzw = ifd.compression == kCompressionLZW;
  // Unsupported compression is reported in the result rather than raised, after the bitmap has
  // already been sized.
  if (ifd.compression != kCompressionNone && !lzw) {
    result.failure = "TIFF compression " + std::to_string(ifd.compression) + " is not supported";
    return;
  }
  TLZW decoder;
  std::vector<uint8_t> strip;
  uint32_t rows_read = 0;
  for (size_t s = 0; s < ifd.strip_offsets.size(); ++s) {
    // Uses 64 bits because rows_per_strip times the strip index can exceed 32 bits. A very large
    // rows_per_strip means only the first strip is used.
    const uint64_t first_row = uint64_t{rows_per_strip} * s;
    if (first_row >= length) break;
    // The last strip may hold fewer rows: with 100 rows and 30 per strip, the fourth strip holds
    // 10.
    const uint32_t rows = std::min<uint64_t>(rows_per_strip, length - first_row);
    const size_t expected = row_size * rows;
    const uint32_t offset = ifd.strip_offsets[s];
    // A strip whose offset lies past the end of the file is skipped. Its rows stay as SetSize left
    // them and count toward the shortfall.
    if (offset >= file.size()) continue;
    // Only the bytes the file has; a byte count that is absent means the uncompressed size.
    const size_t stated = ifd.strip_byte_counts.empty() ? expected : ifd.strip_byte_counts[s];
    const std::span<const uint8_t> data =
        file.subspan(offset, std::min(stated, file.size() - offset));

    std::span<const uint8_t> pixels = data;
    if (lzw) {
      // The decode buffer is sized to the strip's expected rows, and only the part Decode reports
      // is used.
      strip.resize(expected);
      pixels = std::span(strip).first(decoder.Decode(data, strip));
    }
    // Only whole rows are converted: 95 bytes with 30-byte rows give 3 rows.
    const uint32_t complete =
        static_cast<uint32_t>(std::min<size_t>(pixels.size() / row_size, rows));
    for (uint32_t r = 0; r < complete; ++r) {
      const uint8_t* row = pixels.data() + r * row_size;
      // The predictor is undone in place in the decode buffer, which `row` points into, so
      // ConvertRow sees the restored bytes.
      if (lzw && ifd.predictor && bpp >= 8) {
        UndoPredictor(strip.data() + r * row_size, row_size, bpp / 8);
      }
      ConvertRow(ifd, colors, row, bitmap.ScanLine(static_cast<int>(first_row + r)));
    }
    rows_read += complete;
  }
  // Any shortfall is reported with its counts, for example "TIFF file holds 70 of 100 rows".
  if (rows_read < length)
    result.failure =
        "TIFF file holds " + std::to_string(rows_read) + " of " + std::to_string(length) + " rows";
}

}  // namespace

TTIFFReadResult TTIFFBitMap::LoadFromStream(TStream& stream) {
  TTIFFReadResult result;
  SetSize(0, 0);
  // The max keeps the size at zero when the position lies past the end.
  const int64_t size = std::max<int64_t>(stream.Size() - stream.Position(), 0);
  std::vector<uint8_t> file(static_cast<size_t>(size));
  const int64_t read = stream.Read(file.data(), size);
  // A short read is flagged and the buffer trimmed to the bytes actually read; decoding still goes
  // on with them.
  if (read < size) {
    result.short_read = true;
    file.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
  }
  try {
    ReadPicture(file, *this, result);
  } catch (const EInvalidGraphic& e) {
    SetSize(0, 0);
    result.failure = e.Message();
  }
  return result;
}

TTIFFReadResult TTIFFBitMap::LoadFromFile(const std::string& file_name) {
  SetSize(0, 0);
  try {
    // The user's file: a FIFO of the name would keep the window waiting; a link still opens.
    TFileStream file(file_name, fmOpenRead | fmRegularOnly | fmFollowLinks);
    return LoadFromStream(file);
  } catch (const EStreamError& e) {
    // A stream that cannot be opened becomes a failure text, and the bitmap stays empty.
    return {.failure = e.Message()};
  }
}

}  // namespace lkp
