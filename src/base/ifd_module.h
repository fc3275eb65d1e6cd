#pragma once
// The first image file directory of a little-endian TIFF held in memory, with every offset and
// count checked against the data.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/exceptions.h"

namespace lkp {

LKP_DECLARE_EXCEPTION(ETIFFError, EInvalidGraphic)

class TIFD {
 public:
  // Parses the directory at `offset`; raises ETIFFError for a damaged directory or a layout the
  // reader refuses (planar configuration 2, tiles, samples other than 1, 4 or 8 bits).
  TIFD(std::span<const uint8_t> file, uint32_t offset);

  uint32_t image_width = 0;
  uint32_t image_length = 0;
  uint16_t bits_per_sample = 1;
  uint16_t samples_per_pixel = 1;
  uint16_t bits_per_pixel = 1;
  uint16_t compression = 1;
  uint16_t photometric = 0;
  uint16_t fill_order = 1;
  uint16_t orientation = 1;
  uint16_t planar_configuration = 1;
  uint32_t rows_per_strip = 0;
  bool predictor = false;
  std::vector<uint32_t> strip_offsets;
  std::vector<uint32_t> strip_byte_counts;
  // Red, green and blue, 2^bits_per_sample 16-bit values each; empty when absent.
  std::vector<uint16_t> color_map;
  uint32_t next_ifd = 0;
};

// The offset of the first directory; raises ETIFFError for a file that is not a little-endian
// ("II") TIFF.
uint32_t FirstIFDOffset(std::span<const uint8_t> file);

}  // namespace lkp
