/*
 * Lays out a banner package as 32-bit little-endian words: a fixed header, then one record per
 * TBannerSpec. Each record's link and picture data are written with a length prefix.
 * BannerPackageBytes builds the bytes in memory and WriteBannerPackage stores them at a path. The
 * bitmap helpers make the BMP, JPEG and one-pixel GIF bytes that tests place in a record's data.
 */
#pragma once
// Builds banner packages (".rbn") and the pictures that go into them, for the banner tests and the
// maker's peer.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp::test {

// One record of a package: link and data are written with their byte length in front, and type is
// written unchanged.
struct TBannerSpec {
  std::string link;
  uint32_t type = 3;
  std::string data;
};

// Appends the low byte first, so 0x01020304 appends the bytes 04 03 02 01.
inline void AppendInt(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian<uint32_t>(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Count and interval as given; the records exactly as specified.
inline std::string BannerPackageBytes(const std::vector<TBannerSpec>& images,
                                      int32_t interval_ms = 5000) {
  std::string out;
  AppendInt(out, 0x24A58E21);
  AppendInt(out, 0x904D20AB);
  // The count comes from images.size(), so a test that wants a count not matching the records must
  // edit the bytes afterwards.
  AppendInt(out, static_cast<uint32_t>(images.size()));
  for (int i = 0; i < 4; ++i) AppendInt(out, static_cast<uint32_t>(i + 1));
  // A negative interval goes through the cast unchanged in bits: -1 is written as 0xFFFFFFFF.
  AppendInt(out, static_cast<uint32_t>(interval_ms));
  // The header ends here at 16 words, 64 bytes, before the first record.
  for (int i = 0; i < 8; ++i) AppendInt(out, 0);
  // Each record ends with 32 zero bytes, so one with an empty link and empty data takes 44 bytes.
  for (const TBannerSpec& image : images) {
    AppendInt(out, static_cast<uint32_t>(image.link.size()));
    out += image.link;
    AppendInt(out, image.type);
    AppendInt(out, static_cast<uint32_t>(image.data.size()));
    out += image.data;
    for (int i = 0; i < 8; ++i) AppendInt(out, 0);
  }
  return out;
}

inline void WriteBannerPackage(const std::string& path, const std::vector<TBannerSpec>& images,
                               int32_t interval_ms = 5000) {
  std::ofstream(path, std::ios::binary) << BannerPackageBytes(images, interval_ms);
}

inline TBitmap SolidBitmap(int width, int height, TColor color) {
  TBitmap bitmap(width, height);
  bitmap.Fill(color);
  return bitmap;
}

inline std::string BmpBytes(const TBitmap& bitmap) {
  TStringStream stream;
  bitmap.SaveToStream(stream);
  return stream.DataString();
}

inline std::string JpegBytes(const TBitmap& bitmap) {
  TJpegEncoder encoder;
  // Encodes at quality 90.
  const auto bytes = encoder.Encode(bitmap, 90);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One white pixel.
inline std::string GifBytes() {
  static const unsigned char kGif[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01,
                                       0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                       0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                       0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

}  // namespace lkp::test
