/*
 * Tests the JPEG encoder and decoder on a gradient bitmap, checking the output's marker bytes and
 * comparing decoded pixels with the original. Damaged or cut data, and frame headers rewritten to
 * declare other sizes, must raise EJPEG, and a declared size is refused before any pixel data is
 * decoded. The codec objects are reused across calls, keeping their buffers, and the decoder must
 * keep working after each failure.
 */
#include "platform/jpeg_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/bitmap.h"
#include "platform/exceptions.h"

namespace lkp {
namespace {

TBitmap Gradient(int width, int height) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y, RGB(x * 255 / width, y * 255 / height, 128));
  return bitmap;
}

std::vector<uint8_t> Encode(const TBitmap& bitmap, int quality) {
  TJpegEncoder encoder;
  const auto bytes = encoder.Encode(bitmap, quality);
  // Copies the bytes out because the encoder hands back a view of a buffer it reuses, which its
  // next Encode writes over.
  return {bytes.begin(), bytes.end()};
}

// Looks for 0xFF followed by the marker code anywhere in the data.
bool HasMarker(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return true;
  return false;
}

TEST(JpegCodec, RoundTripIsBaselineAndClose) {
  const TBitmap original = Gradient(67, 45);  // not a multiple of the 16-pixel blocks
  const std::vector<uint8_t> jpeg = Encode(original, 90);
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_TRUE(HasMarker(jpeg, 0xC0));   // baseline frame
  EXPECT_FALSE(HasMarker(jpeg, 0xC2));  // never progressive

  TJpegDecoder decoder;
  TBitmap decoded;
  decoder.Decode(jpeg, decoded);
  ASSERT_EQ(decoded.Width(), 67);
  ASSERT_EQ(decoded.Height(), 45);
  // ScanLine holds three bytes per pixel, so the loop compares 67 * 3 channel values per row; 12
  // is the largest error allowed at quality 90.
  int worst = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 67 * 3; ++x)
      worst = std::max(worst, std::abs(decoded.ScanLine(y)[x] - original.ScanLine(y)[x]));
  EXPECT_LE(worst, 12);
  EXPECT_LT(Encode(original, 10).size(), jpeg.size());
}

TEST(JpegCodec, FramesReuseTheBitmapAndTheOutputBuffer) {
  TJpegEncoder encoder;
  const TBitmap first = Gradient(64, 48);
  const uint8_t* buffer = encoder.Encode(first, 90).data();
  const auto again = encoder.Encode(Gradient(32, 16), 90);
  // Both encodes return the same data pointer, so the smaller second frame is written into the
  // buffer of the first.
  EXPECT_EQ(again.data(), buffer);
  const std::vector<uint8_t> jpeg(again.begin(), again.end());

  TJpegDecoder decoder;
  TBitmap frame(32, 16);
  const uint8_t* pixels = frame.Bits();
  decoder.Decode(jpeg, frame);
  decoder.Decode(jpeg, frame);
  // A bitmap that already has the picture's size is decoded into in place, so its pixel memory
  // stays the same across both decodes.
  EXPECT_EQ(frame.Bits(), pixels);
  // An empty bitmap has nothing to encode and raises EJPEG.
  EXPECT_THROW(encoder.Encode(TBitmap(), 90), EJPEG);
}

TEST(JpegCodec, DamagedDataRaisesAndNeverCrashes) {
  const std::vector<uint8_t> good = Encode(Gradient(64, 48), 90);
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"not a JPEG", {'B', 'M', 0, 1, 2, 3, 4, 5, 6, 7}},
      {"only the start marker", {0xFF, 0xD8}},
      {"cut in the headers", {good.begin(), good.begin() + 100}},
      {"cut in the scan", {good.begin(), good.begin() + good.size() / 2}},
  };
  // Bytes 7 and 8 after 0xFF 0xC0 hold the width, following two length bytes, one precision byte
  // and two height bytes, so zeroing them declares a width of 0.
  std::vector<uint8_t> zero_width = good;
  for (size_t i = 0; i + 8 < zero_width.size(); ++i)
    if (zero_width[i] == 0xFF && zero_width[i + 1] == 0xC0) {
      zero_width[i + 7] = zero_width[i + 8] = 0;
      break;
    }
  cases.emplace_back("zero width", zero_width);
  std::vector<uint8_t> scribbled = good;
  for (size_t i = good.size() / 3; i < good.size() / 3 + 64; ++i) scribbled[i] = 0xFF;
  cases.emplace_back("scribbled scan", scribbled);

  TJpegDecoder decoder;
  for (const auto& [what, bytes] : cases) {
    TBitmap bitmap;
    EXPECT_THROW(decoder.Decode(bytes, bitmap), EJPEG) << what;
  }
  TBitmap after;
  decoder.Decode(good, after);  // the decoder still works after the failures
  EXPECT_EQ(after.Width(), 64);
}

// The same picture data with another size written into its frame header.
std::vector<uint8_t> WithDeclaredSize(std::vector<uint8_t> jpeg, int width, int height) {
  // Only the first baseline frame header is rewritten; data without one comes back unchanged.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  return jpeg;
}

// Each side may be at most 8192. The area limit lies between 39,993,344 (8192 x 4882 passes) and
// 40,001,536 (8192 x 4883 fails), so 8000 x 8000 fails on area alone.
TEST(JpegCodec, OversizedHeadersAreRefusedBeforeDecoding) {
  const std::vector<uint8_t> small = Encode(Gradient(64, 48), 90);
  const struct {
    int width;
    int height;
    bool allowed;
  } cases[] = {
      {8000, 8000, false}, {8193, 16, false},   {16, 8193, false},
      {8192, 4882, true},  {8192, 4883, false}, {1920, 1080, true},
  };
  TJpegDecoder decoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::vector<uint8_t> lying = WithDeclaredSize(small, c.width, c.height);
    if (c.allowed) {
      EXPECT_EQ(decoder.ReadSize(lying).width, c.width);
      continue;
    }
    try {
      decoder.ReadSize(lying);
      ADD_FAILURE() << "accepted";
    } catch (const EJPEG& error) {
      EXPECT_EQ(error.Message(), "JPEG picture size " + std::to_string(c.width) + " x " +
                                     std::to_string(c.height) + " is larger than allowed");
    }
    // Decode must refuse the same header too, even into a bitmap that already has memory.
    TBitmap bitmap(64, 48);
    EXPECT_THROW(decoder.Decode(lying, bitmap), EJPEG);
  }
}

TEST(JpegCodec, DataCutBeforeItsFrameHeaderHoldsNoPicture) {
  const std::vector<uint8_t> whole = Encode(Gradient(64, 48), 90);
  const uint8_t frame_header[] = {0xFF, 0xC0};
  const auto at =
      std::search(whole.begin(), whole.end(), std::begin(frame_header), std::end(frame_header));
  ASSERT_NE(at, whole.end());
  // Keeps only the bytes before the frame header, so there is data but no picture.
  const std::vector<uint8_t> tables_only(whole.begin(), at);
  TJpegDecoder decoder;
  TBitmap bitmap;
  try {
    decoder.Decode(tables_only, bitmap);
    ADD_FAILURE() << "decoded";
  } catch (const EJPEG& error) {
    EXPECT_EQ(error.Message(), "JPEG data holds no picture");
  }
}

TEST(JpegCodec, AFailedDecodeGivesTheBitmapsMemoryBack) {
  const std::vector<uint8_t> small = Encode(Gradient(64, 48), 90);
  TJpegDecoder decoder;
  TBitmap bitmap;
  // Allowed by its header, its data is far too short: the decode fails after the allocation.
  EXPECT_THROW(decoder.Decode(WithDeclaredSize(small, 6000, 6000), bitmap), EJPEG);
  // After the failure the bitmap holds neither a size nor pixel memory, so nothing of the large
  // allocation is left behind.
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.BitsSize(), 0);
  decoder.Decode(small, bitmap);
  EXPECT_EQ(bitmap.Width(), 64) << "the decoder still works";
}

}  // namespace
}  // namespace lkp
