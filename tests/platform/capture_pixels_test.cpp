// Device frames to bitmaps, checked against pictures that ffmpeg makes in each pixel format.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/capture_pixels.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"
#include "platform/v4l2_device.h"
#include "support/temp_dir.h"
#include "support/yuv_reference.h"

namespace lkp::test {
namespace {

// 64 is even, so each row of a 4:2:2 frame is a whole number of two-pixel groups; a bgr24 frame is
// 64 * 48 * 3 = 9216 bytes.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

class CapturePixelsTest : public ::testing::Test {
 protected:
  // The ffmpeg test picture in `pixel_format` ("mjpeg" for a JPEG file).
  std::vector<uint8_t> Picture(const std::string& pixel_format) {
    const std::string file = dir_.Path() + "/picture." + pixel_format;
    // mjpeg needs an encoder, a quality and the JPEG container; every other format is written as
    // bare raw frames, so the file holds exactly the picture's bytes.
    const std::string output = pixel_format == "mjpeg"
                                   ? "-c:v mjpeg -q:v 2 -f mjpeg"
                                   : "-pix_fmt " + pixel_format + " -f rawvideo";
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + " -frames:v 1 " + output + " " + file;
    // EXPECT is used because this method returns a value: a failed command is recorded, and the
    // read below yields whatever the file holds, which is empty if it was never written.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The frame becomes a DIB header and bits, then a TBitmap; the zero sits in the stride field.
  TBitmap Convert(TCaptureSubtype subtype, const std::vector<uint8_t>& data) {
    TBitmapInfoHeader header;
    std::vector<uint8_t> bits;
    converter_.Convert({subtype, kWidth, kHeight, 0, data}, header, bits);
    TBitmap bitmap;
    DibToBitmap(header, bits, bitmap);
    return bitmap;
  }

  TempDir dir_;
  TFrameToDibConverter converter_;
};

// Mean absolute difference per colour byte: for 64x48 the sum covers 192 bytes in each of 48 rows
// and is divided by 9216.
double MeanDifference(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
  }
  return sum / (a.Width() * 3.0 * a.Height());
}

TEST_F(CapturePixelsTest, EveryFormatGivesThePictureTheRightWayUp) {
  const std::vector<uint8_t> bgr = Picture("bgr24");
  // bgr24 through kRGB24 is the reference the other formats are measured against.
  const TBitmap reference = Convert(TCaptureSubtype::kRGB24, bgr);
  ASSERT_EQ(reference.Width(), kWidth);
  // The DIB turned the right way up again: row 0 is the picture's first row.
  EXPECT_EQ(std::vector<uint8_t>(reference.ScanLine(0), reference.ScanLine(0) + kWidth * 3),
            std::vector<uint8_t>(bgr.begin(), bgr.begin() + kWidth * 3));

  // Tolerances are mean byte differences. bgr0 only adds a fourth byte per pixel and must match
  // exactly; 4:2:2 layouts share chroma between pixel pairs; JPEG is lossy.
  const struct {
    const char* ffmpeg_format;
    TCaptureSubtype subtype;
    double tolerance;
  } cases[] = {
      {"bgr0", TCaptureSubtype::kRGB32, 0.0},   {"yuyv422", TCaptureSubtype::kYUY2, 6.0},
      {"uyvy422", TCaptureSubtype::kUYVY, 6.0}, {"yvyu422", TCaptureSubtype::kYVYU, 6.0},
      {"mjpeg", TCaptureSubtype::kMJPG, 8.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ffmpeg_format);
    const TBitmap converted = Convert(c.subtype, Picture(c.ffmpeg_format));
    ASSERT_EQ(converted.Width(), kWidth);
    ASSERT_EQ(converted.Height(), kHeight);
    EXPECT_LE(MeanDifference(converted, reference), c.tolerance);
  }
}

// Random frames with odd widths and padded strides: each DIB row, bottom-up, holds exactly the
// formula's bytes, and its padding stays zero.
TEST(CapturePackedYuvTest, FramesOfEverySizeMatchTheFormulaExactly) {
  // Byte offsets of the first luma, U, second luma and V inside each four-byte group of two
  // pixels; for UYVY the group reads U, Y0, V, Y1.
  const struct {
    TCaptureSubtype subtype;
    int y0, u, y1, v;
  } layouts[] = {{TCaptureSubtype::kYUY2, 0, 1, 2, 3},
                 {TCaptureSubtype::kUYVY, 1, 0, 3, 2},
                 {TCaptureSubtype::kYVYU, 0, 3, 2, 1}};
  // Odd widths leave the last group half used, and stride_padding adds bytes after each row that
  // the converter must skip.
  const struct {
    int width, height, stride_padding;
  } sizes[] = {{1, 1, 0}, {3, 2, 4}, {17, 5, 0}, {33, 3, 12}, {640, 4, 0}, {1921, 2, 2}};
  std::mt19937 random(8);
  std::uniform_int_distribution<int> byte(0, 255);
  TFrameToDibConverter converter;
  for (const auto& layout : layouts) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(static_cast<int>(layout.subtype)) + " " +
                   std::to_string(size.width) + "x" + std::to_string(size.height));
      // Groups are rounded up: width 33 needs 17 groups, and with padding 12 the stride is 17 * 4
      // + 12 = 80.
      const int stride = (size.width + 1) / 2 * 4 + size.stride_padding;
      std::vector<uint8_t> frame(static_cast<size_t>(stride) * size.height);
      // Random bytes fill the padding too, and the seed is fixed, so a failure repeats with the
      // same frame.
      std::generate(frame.begin(), frame.end(), [&] { return byte(random); });
      TBitmapInfoHeader header;
      std::vector<uint8_t> bits;
      converter.Convert({layout.subtype, size.width, size.height, stride, frame}, header, bits);

      const int dib_stride = DibStride(size.width, 24);
      // Zero-filled, so the DIB's row padding is expected to stay zero.
      std::vector<uint8_t> expected(static_cast<size_t>(dib_stride) * size.height);
      for (int y = 0; y < size.height; ++y) {
        const uint8_t* row = frame.data() + static_cast<size_t>(y) * stride;
        // Rows are stored bottom-up: with height 5, frame row 0 lands in DIB row 4.
        uint8_t* dest = expected.data() + static_cast<size_t>(size.height - 1 - y) * dib_stride;
        for (int x = 0; x < size.width; ++x) {
          // x = 5 reads the group at byte 8 and, being odd, uses its second luma; both pixels of a
          // group share its U and V.
          const uint8_t* pair = row + x / 2 * 4;
          ReferenceYuvToBgr(pair[x % 2 == 0 ? layout.y0 : layout.y1], pair[layout.u],
                            pair[layout.v], dest + x * 3);
        }
      }
      EXPECT_EQ(header.width, size.width);
      EXPECT_EQ(header.height, size.height);
      ASSERT_EQ(bits, expected);
    }
  }
}

TEST_F(CapturePixelsTest, MjpegFramesDecodeStraightIntoTheDibTheRightWayUp) {
  const std::vector<uint8_t> jpeg = Picture("mjpeg");
  TBitmap decoded;
  TJpegDecoder().Decode(jpeg, decoded);
  EXPECT_EQ(Convert(TCaptureSubtype::kMJPG, jpeg), decoded);
}

TEST_F(CapturePixelsTest, ShortFramesAndSamplesAreRefused) {
  std::vector<uint8_t> yuyv = Picture("yuyv422");
  // A frame one byte short of a full yuyv422 frame is refused; a JPEG cut in half fails in
  // decoding with EJPEG.
  yuyv.pop_back();
  EXPECT_THROW(Convert(TCaptureSubtype::kYUY2, yuyv), EConvertError);
  std::vector<uint8_t> jpeg = Picture("mjpeg");
  jpeg.resize(jpeg.size() / 2);
  EXPECT_THROW(Convert(TCaptureSubtype::kMJPG, jpeg), EJPEG);
  EXPECT_THROW(Convert(TCaptureSubtype::kRGB565, Picture("bgr24")), EConvertError);

  TBitmapInfoHeader header;
  header.width = 10;
  header.height = 4;
  header.bit_count = 24;
  TBitmap bitmap(3, 3);
  // One byte short of four 24-bit rows of 10 pixels.
  std::vector<uint8_t> sample(DibStride(10, 24) * 4 - 1);
  EXPECT_THROW(DibToBitmap(header, sample, bitmap), EConvertError);
  // A refused sample leaves the earlier 3x3 bitmap as it was.
  EXPECT_EQ(bitmap.Width(), 3);
  sample.push_back(0);
  // The sample now holds full 24-bit rows but is too short once each pixel takes four bytes, at 40
  // bytes per row.
  header.bit_count = 32;
  EXPECT_THROW(DibToBitmap(header, sample, bitmap), EConvertError);
}

TEST(DibFileTest, SavedDibIsTheFileOfItsBitmap) {
  std::mt19937 random(7);
  for (const int width : {1, 2, 3, 4, 5, 640}) {
    SCOPED_TRACE(width);
    TBitmapInfoHeader header;
    header.width = width;
    header.height = 3;
    header.bit_count = 24;
    // Junk everywhere, the row padding too: an earlier, larger frame leaves its bytes there.
    std::vector<uint8_t> sample(DibStride(width, 24) * 3 + 5);
    for (uint8_t& byte : sample) byte = static_cast<uint8_t>(random());
    TBitmap bitmap;
    DibToBitmap(header, sample, bitmap);
    TMemoryStream expected;
    bitmap.SaveToStream(expected);
    TMemoryStream saved;
    // The output must match byte for byte what saving the converted bitmap writes, junk padding
    // and extra bytes notwithstanding.
    SaveDibToStream(header, sample, saved);
    ASSERT_EQ(saved.Size(), expected.Size());
    EXPECT_EQ(std::memcmp(saved.Memory(), expected.Memory(), saved.Size()), 0);
  }
  TBitmapInfoHeader header;
  header.width = 4;
  header.height = 2;
  header.bit_count = 24;
  TMemoryStream stream;
  // Four 3-byte pixels make 12-byte rows, so two rows need 24 bytes; 23 is refused and nothing is
  // written.
  EXPECT_THROW(SaveDibToStream(header, std::vector<uint8_t>(23), stream), EConvertError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(CaptureFormatsTest, V4L2FormatsMapToSubtypesAndTexts) {
  const struct {
    uint32_t fourcc;
    TCaptureSubtype subtype;
    const char* text;
  } cases[] = {
      {V4L2_PIX_FMT_YUYV, TCaptureSubtype::kYUY2, "Video 640x480x16b (YUY2)"},
      {V4L2_PIX_FMT_UYVY, TCaptureSubtype::kUYVY, "Video 640x480x16b (UYVY)"},
      {V4L2_PIX_FMT_BGR24, TCaptureSubtype::kRGB24, "Video 640x480x24b (RGB24)"},
      {V4L2_PIX_FMT_XBGR32, TCaptureSubtype::kRGB32, "Video 640x480x32b (RGB32)"},
      {V4L2_PIX_FMT_RGB565, TCaptureSubtype::kRGB565, "Video 640x480x16b (RGB565)"},
      {V4L2_PIX_FMT_MJPEG, TCaptureSubtype::kMJPG, "Video 640x480x24b"},
      {V4L2_PIX_FMT_H264, TCaptureSubtype::kOther, "Video 640x480x0b"},
  };
  // MJPG is described as 24 bits with no subtype name, and H264 maps to kOther with 0 bits.
  for (const auto& c : cases) {
    EXPECT_EQ(V4L2SubtypeOf(c.fourcc), c.subtype) << c.text;
    EXPECT_EQ(CaptureFormatText(
                  {TCaptureMajorType::kVideo, c.subtype, 640, 480, SubtypeBitCount(c.subtype)}),
              c.text);
  }
  // The connector number depends on the name as well as the type: three camera inputs get 2, 3 and
  // 11.
  EXPECT_EQ(V4L2ConnectorTypeOf(V4L2_INPUT_TYPE_TUNER, "Television"), 1);
  EXPECT_EQ(V4L2ConnectorTypeOf(V4L2_INPUT_TYPE_CAMERA, "Composite1"), 2);
  EXPECT_EQ(V4L2ConnectorTypeOf(V4L2_INPUT_TYPE_CAMERA, "S-Video"), 3);
  EXPECT_EQ(V4L2ConnectorTypeOf(V4L2_INPUT_TYPE_CAMERA, "Camera 1"), 11);
}

}  // namespace
}  // namespace lkp::test
