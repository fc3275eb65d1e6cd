/*
 * Reads the first directory of a little-endian TIFF: FirstIFDOffset checks the eight-byte header
 * and gives the directory's offset. The TIFD constructor then walks the directory's 12-byte
 * entries and reads each known tag through Values, Single and Narrow, which check every offset and
 * count against the span. After the walk it checks how the fields combine and fills in defaults.
 * Unknown tags are skipped; every failure raises ETIFFError, and reports of damage start with
 * "TIFF file ".
 */
#include "base/ifd_module.h"

#include <algorithm>
#include <string>

#include "platform/little_endian.h"

namespace lkp {

namespace {

// These are the TIFF field types BYTE, SHORT and LONG. An entry of any other type fails only when
// its tag is one that is read.
constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

[[noreturn]] void Damaged(const std::string& reason) {
  throw ETIFFError("TIFF file " + reason);
}

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  const uint8_t* field;  // the 4-byte value field
};

int TypeSize(uint16_t type) {
  switch (type) {
    case kTypeByte:
      return 1;
    case kTypeShort:
      return 2;
    case kTypeLong:
      return 4;
    default:
      return 0;
  }
}

// All values of an entry, inline when they fit the value field, else at its offset.
std::vector<uint32_t> Values(std::span<const uint8_t> file, const Entry& entry) {
  const int size = TypeSize(entry.type);
  if (size == 0) Damaged("has a field of unsupported type (tag " + std::to_string(entry.tag) + ")");
  // Computed in 64 bits, so that a count near 2^32 times 4 cannot wrap.
  const uint64_t bytes = static_cast<uint64_t>(entry.count) * size;
  const uint8_t* data = entry.field;
  // Up to four bytes sit in the field itself: two SHORTs fit there, while three SHORTs (6 bytes)
  // are read at the offset the field holds.
  if (bytes > 4) {
    const uint32_t offset = LoadLittleEndian<uint32_t>(entry.field);
    // Compared by subtraction, so that offset + bytes cannot wrap.
    if (offset > file.size() || bytes > file.size() - offset)
      Damaged("has values beyond its end (tag " + std::to_string(entry.tag) + ")");
    data = file.data() + offset;
  }
  // The count is bounded here: inline values number at most four, and values at an offset fit
  // inside the file.
  std::vector<uint32_t> values(entry.count);
  for (uint32_t i = 0; i < entry.count; ++i) {
    const uint8_t* p = data + static_cast<size_t>(i) * size;
    values[i] = size == 1   ? *p
                : size == 2 ? LoadLittleEndian<uint16_t>(p)
                            : LoadLittleEndian<uint32_t>(p);
  }
  return values;
}

uint32_t Single(std::span<const uint8_t> file, const Entry& entry) {
  // A count of 0 is refused, so values[0] below exists.
  if (entry.count < 1) Damaged("has an empty field (tag " + std::to_string(entry.tag) + ")");
  const std::vector<uint32_t> values = Values(file, entry);
  // Bits per sample lists one value per sample; the reader handles only equal ones.
  if (std::any_of(values.begin(), values.end(), [&](uint32_t v) { return v != values[0]; }))
    Damaged("has samples of different sizes");
  return values[0];
}

uint16_t Narrow(uint32_t value, const char* what) {
  if (value > 0xFFFF) Damaged(std::string("has an impossible ") + what);
  return static_cast<uint16_t>(value);
}

}  // namespace

uint32_t FirstIFDOffset(std::span<const uint8_t> file) {
  if (file.size() < 8) Damaged("is too short");
  if (file[0] == 'M' && file[1] == 'M') throw ETIFFError("Big-endian TIFF files are not supported");
  if (file[0] != 'I' || file[1] != 'I' || LoadLittleEndian<uint16_t>(file.data() + 2) != 42)
    Damaged("has no TIFF header");
  return LoadLittleEndian<uint32_t>(file.data() + 4);
}

TIFD::TIFD(std::span<const uint8_t> file, uint32_t offset) {
  if (offset > file.size() || file.size() - offset < 2) Damaged("has its directory beyond its end");
  const uint16_t count = LoadLittleEndian<uint16_t>(file.data() + offset);
  // Each entry is 12 bytes and follows the 2-byte count. The next directory's offset comes after
  // the entries and stays 0 when those 4 bytes are missing.
  const uint64_t entries_end = offset + 2 + uint64_t{12} * count;
  if (entries_end > file.size()) Damaged("has its directory cut short");
  if (entries_end + 4 <= file.size())
    next_ifd = LoadLittleEndian<uint32_t>(file.data() + entries_end);

  std::vector<uint32_t> byte_counts;
  bool has_byte_counts = false;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* p = file.data() + offset + 2 + 12 * i;
    const Entry entry{LoadLittleEndian<uint16_t>(p), LoadLittleEndian<uint16_t>(p + 2),
                      LoadLittleEndian<uint32_t>(p + 4), p + 8};
    switch (entry.tag) {
      case 256:
        image_width = Single(file, entry);
        break;
      case 257:
        image_length = Single(file, entry);
        break;
      case 258:
        bits_per_sample = Narrow(Single(file, entry), "sample size");
        break;
      case 259:
        compression = Narrow(Single(file, entry), "compression");
        break;
      case 262:
        photometric = Narrow(Single(file, entry), "photometric interpretation");
        break;
      case 266:
        fill_order = Narrow(Single(file, entry), "fill order");
        break;
      case 273:
        strip_offsets = Values(file, entry);
        break;
      case 274:
        orientation = Narrow(Single(file, entry), "orientation");
        break;
      case 277:
        samples_per_pixel = Narrow(Single(file, entry), "sample count");
        break;
      case 278:
        rows_per_strip = Single(file, entry);
        break;
      case 279:
        byte_counts = Values(file, entry);
        has_byte_counts = true;
        break;
      case 284:
        planar_configuration = Narrow(Single(file, entry), "planar configuration");
        break;
      case 317:
        // Only predictor 2, horizontal differencing, sets the flag; 1 or any other value clears
        // it.
        predictor = Single(file, entry) == 2;
        break;
      case 320: {
        const std::vector<uint32_t> values = Values(file, entry);
        // Each colour map value is narrowed to 16 bits.
        color_map.assign(values.begin(), values.end());
        break;
      }
      case 322:  // tile width
      case 324:  // tile offsets
        throw ETIFFError("Tiled TIFF files are not supported");
      default:
        break;
    }
  }

  // The checks run after the walk, since tags may come in any order.
  if (image_width == 0 || image_length == 0) Damaged("has no picture size");
  if (planar_configuration != 1)
    throw ETIFFError("TIFF files with separate colour planes are not supported");
  if (bits_per_sample != 1 && bits_per_sample != 4 && bits_per_sample != 8)
    throw ETIFFError("TIFF samples of " + std::to_string(bits_per_sample) +
                     " bits are not supported");
  // Three samples of 8 bits give 24 bits per pixel.
  bits_per_pixel = static_cast<uint16_t>(samples_per_pixel * bits_per_sample);
  if (fill_order != 1) throw ETIFFError("TIFF files with reversed bit order are not supported");
  // A missing or too large rows-per-strip makes the whole picture one strip: a length of 100 with
  // 0 or 500 rows per strip gives 100.
  if (rows_per_strip == 0 || rows_per_strip > image_length) rows_per_strip = image_length;
  if (strip_offsets.empty()) Damaged("has no strips");
  strip_byte_counts = std::move(byte_counts);
  // Byte counts are optional, and the list stays empty when they are absent. When present, there
  // must be one per strip offset.
  if (has_byte_counts && strip_byte_counts.size() != strip_offsets.size())
    Damaged("has strip offsets and lengths that do not match");
}

}  // namespace lkp
