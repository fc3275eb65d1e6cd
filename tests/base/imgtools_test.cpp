/*
 * Tests the picture helpers in base/imgtools.h: extension-to-type mapping, fitting a size into a
 * box, resizing with numbered filters, loading and saving TPicture files, and colour channel and
 * gradient arithmetic. Expected pixels come from Gradient and Resampled, which calls
 * ResampleStretch directly with a chosen kernel. Comparing against them checks that ResizeGraphic
 * picks that kernel and fitted size. Files written to a temporary folder, some cut short, misnamed
 * or oversized, check what loading refuses and that a failed load keeps the previous picture.
 */
#include "base/imgtools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/banner_package_writer.h"
#include "base/resample.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"
#include "support/temp_dir.h"
#include "tiny_tiff.h"

namespace lkp {
namespace {

// Only .jpg, .gif, .bmp and .tif are known, in any case; .jpeg, .tiff, a dot in a folder name and
// a second trailing extension all give ptUnknown.
TEST(PictureTypeFromExt, KnowsFourExtensionsInAnyCase) {
  const std::pair<const char*, TPictureType> cases[] = {
      {"a.jpg", ptJPEG},
      {"/home/u/Photo.JPG", ptJPEG},
      {"b.gif", ptGIF},
      {"c.BmP", ptBitmap},
      {"d.tif", ptTIFF},
      {"e.jpeg", ptUnknown},
      {"f.tiff", ptUnknown},
      {"no_extension", ptUnknown},
      {"dir.jpg/file", ptUnknown},
      {"old.jpg.bak", ptUnknown},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(PictureTypeFromExt(name), type) << name;
}

TEST(FitSizeKeepAspect, FitsTheLongerSideAndRoundsHalfToEven) {
  struct Case {
    int width, height, box_width, box_height;
    bool keep;
    int cx, cy;
  };
  // With keep true the picture scales by the smaller box ratio: 300x400 in 160x120 scales by
  // 120/400 to 90x120, and 480x640 in 200x150 gives 480*150/640 = 112.5, rounded to the even 112.
  // 5000x2 in 200x150 gives a height of 0.08, raised to 1 pixel. With keep false the box itself is
  // returned. A zero or negative side gives 0x0 either way.
  const Case cases[] = {
      {400, 300, 160, 120, true, 160, 120},
      {300, 400, 160, 120, true, 90, 120},
      {0, 300, 160, 120, true, 0, 0},
      {300, -1, 160, 120, false, 0, 0},
      {400, 300, 50, 70, false, 50, 70},
      {300, 300, 160, 120, true, 120, 120},  // square: the lower side of the box rules
      {1000, 100, 160, 120, true, 160, 16},
      {100, 1000, 160, 120, true, 12, 120},
      {480, 640, 200, 150, true, 112, 150},  // 112.5 goes to the even neighbour
      {4, 1, 10, 10, true, 10, 2},           // 2.5 as well
      {4, 3, 2, 10, true, 2, 2},             // 1.5 goes up
      {100, 200, 30, 100, true, 30, 60},     // portrait, too wide for the box
      {2000, 1, 200, 150, true, 200, 1},     // slivers keep a pixel
      {1, 2000, 200, 150, true, 1, 150},
      {5000, 2, 200, 150, true, 200, 1},
  };
  for (const Case& c : cases) {
    const TSize size = FitSizeKeepAspect(c.width, c.height, c.box_width, c.box_height, c.keep);
    EXPECT_EQ(size.cx, c.cx) << c.width << "x" << c.height;
    EXPECT_EQ(size.cy, c.cy) << c.width << "x" << c.height;
  }
}

// Every pixel differs in all three channels, so a wrong kernel, offset or size changes the
// comparison; x*255/width stays below 255 and (x*y)&0xFF wraps blue into a byte.
TBitmap Gradient(int width, int height) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y, RGB(x * 255 / width, y * 255 / height, (x * y) & 0xFF));
  return bitmap;
}

// The expected result of a resize, made by calling the resampler directly with the given kernel
// and support.
TBitmap Resampled(const TBitmap& source, int width, int height, TFilterProc filter,
                  double support) {
  TBitmap dest(width, height);
  ResampleStretch(source, dest, filter, support);
  return dest;
}

TEST(ResizeGraphic, FilterNumbersPickTheirKernels) {
  const TBitmap source = Gradient(64, 48);
  struct Case {
    int filter;
    TFilterProc kernel;
    double support;
  };
  // Filters 1 to 7 each name one kernel, and 9 gives Lanczos3 as 4 does; a 64x48 picture in a
  // 40x40 box fits as 40x30.
  const Case cases[] = {
      {1, SplineFilter, kSplineSupport},     {2, HermiteFilter, kHermiteSupport},
      {3, BellFilter, kBellSupport},         {4, Lanczos3Filter, kLanczos3Support},
      {5, MitchellFilter, kMitchellSupport}, {6, TriangleFilter, kTriangleSupport},
      {7, BoxFilter, kBoxSupport},           {9, Lanczos3Filter, kLanczos3Support},
  };
  for (const Case& c : cases) {
    TBitmap graphic = source;
    ResizeGraphic(graphic, 40, 40, {.filter = c.filter});
    EXPECT_EQ(graphic, Resampled(source, 40, 30, c.kernel, c.support)) << c.filter;
  }
}

// Filter 0 copies nearest pixels: doubling 4x2 to 8x4 repeats each source pixel in a 2x2 block, so
// target (x, y) takes source (x/2, y/2).
TEST(ResizeGraphic, FilterZeroStretchesToNearestPixels) {
  TBitmap source(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source.SetPixel(x, y, RGB(x * 60, y * 200, 7));
  TBitmap graphic = source;
  ResizeGraphic(graphic, 8, 4, {.filter = 0});
  ASSERT_EQ(graphic.Width(), 8);
  ASSERT_EQ(graphic.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(graphic.Pixel(x, y), source.Pixel(x / 2, y / 2));
}

TEST(ResizeGraphic, CentresTheFittedPictureOnTheBackground) {
  const TColor background = RGB(1, 2, 3);
  const TBitmap source = Gradient(12, 9);
  for (const int filter : {0, 4}) {
    TBitmap graphic = source;
    // 12x9 in 24x24 fits as 24x18, leaving (24-18)/2 = 3 background rows above and below.
    ResizeGraphic(graphic, 24, 24, {.centre = true, .background = background, .filter = filter});
    ASSERT_EQ(graphic.Width(), 24);
    ASSERT_EQ(graphic.Height(), 24);
    // 24 x 18 fitted, so 3 rows of background above and below.
    TBitmap expected = Resampled(source, 24, 18, Lanczos3Filter, kLanczos3Support);
    // For filter 0 the Lanczos3 expectation is replaced with doubled nearest pixels; filter 4
    // keeps it.
    if (filter == 0) {
      expected.SetSize(24, 18);
      for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x) expected.SetPixel(x, y, source.Pixel(x / 2, y / 2));
    }
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const TColor want = y < 3 || y >= 21 ? background : expected.Pixel(x, y - 3);
        ASSERT_EQ(graphic.Pixel(x, y), want) << "filter " << filter << " at " << x << "," << y;
      }
  }
}

TEST(ResizeGraphic, LeavesPicturesAloneWhenToldOrEmpty) {
  const TBitmap source = Gradient(100, 100);
  TBitmap graphic = source;
  // shrink_only leaves a 100x100 picture that already fits inside 160x120 untouched.
  ResizeGraphic(graphic, 160, 120, {.shrink_only = true});
  EXPECT_EQ(graphic, source);

  // Both sides of 30x40 are below 100, so this counts as shrinking, and without keep_aspect the
  // box size is used exactly.
  ResizeGraphic(graphic, 30, 40, {.keep_aspect = false, .shrink_only = true});
  EXPECT_EQ(graphic.Width(), 30);
  EXPECT_EQ(graphic.Height(), 40);

  TBitmap empty;
  // An empty bitmap stays empty even with centre set, instead of becoming a box filled with
  // background.
  ResizeGraphic(empty, 160, 120, {.centre = true});
  EXPECT_TRUE(empty.Empty());
}

TEST(ResizeGraphic, ABoxBeyondThePictureLimitsIsRefusedAndThePictureKept) {
  const TBitmap source = Gradient(100, 100);
  for (const TResizeOptions& options :
       {TResizeOptions{.keep_aspect = false}, TResizeOptions{.centre = true}}) {
    TBitmap graphic = source;
    // An oversized box throws EInvalidGraphic and leaves the bitmap as it was, whether stretching
    // or centring.
    EXPECT_THROW(ResizeGraphic(graphic, 100'000'000, 0, options), EInvalidGraphic);
    EXPECT_EQ(graphic, source);
  }
}

void WriteAll(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

std::string EncodeJpeg(const TBitmap& bitmap, int quality) {
  TJpegEncoder encoder;
  const auto bytes = encoder.Encode(bitmap, quality);
  return {bytes.begin(), bytes.end()};
}

TEST(TPicture, JpegPicturesAreResizedAndEncodedAgainAtQuality90) {
  test::TempDir dir;
  // Quality 75 differs from the 90 used after a resize, so the checks below can tell whether the
  // file was encoded again.
  const std::string original = EncodeJpeg(Gradient(320, 240), 75);
  WriteAll(dir.File("in.jpg"), original);

  TPicture picture;
  picture.LoadFromFile(dir.File("in.jpg"));
  EXPECT_EQ(picture.Type(), ptJPEG);
  picture.SaveToFile(dir.File("same.jpg"));
  EXPECT_EQ(test::ReadFileBytes(dir.File("same.jpg")),
            original);  // unchanged bytes, no second loss

  // The decoded pixels are taken before the resize because the expected bytes are computed from
  // them.
  const TBitmap decoded = picture.Bitmap();
  ResizePicture(picture, 160, 160, {.filter = 4});
  EXPECT_EQ(picture.Type(), ptJPEG);
  picture.SaveToFile(dir.File("out.JPG"));
  const std::string resized = test::ReadFileBytes(dir.File("out.JPG"));
  // 320x240 in 160x160 fits as 160x120; the expected file is those Lanczos3 pixels encoded at
  // quality 90.
  EXPECT_EQ(resized,
            EncodeJpeg(Resampled(decoded, 160, 120, Lanczos3Filter, kLanczos3Support), 90));

  // What the picture shows is what its file holds.
  TPicture reloaded;
  reloaded.LoadFromFile(dir.File("out.JPG"));
  EXPECT_EQ(reloaded.Bitmap(), picture.Bitmap());
}

TEST(TPicture, BitmapsStayBitmaps) {
  test::TempDir dir;
  const TBitmap source = Gradient(90, 60);
  source.SaveToFile(dir.File("in.bmp"));

  TPicture picture;
  picture.LoadFromFile(dir.File("in.bmp"));
  EXPECT_EQ(picture.Type(), ptBitmap);
  // 90x60 in 45x45 fits as 45x30, and filter 6 is the triangle kernel.
  ResizePicture(picture, 45, 45, {.filter = 6});
  picture.SaveToFile(dir.File("out.bmp"));

  // The file starts with BM, so it was written as a bitmap.
  EXPECT_EQ(test::ReadFileBytes(dir.File("out.bmp")).substr(0, 2), "BM");
  TBitmap saved;
  saved.LoadFromFile(dir.File("out.bmp"));
  EXPECT_EQ(saved, Resampled(source, 45, 30, TriangleFilter, kTriangleSupport));
}

TEST(TPicture, GifAndTiffPicturesAreReadButNotWritten) {
  test::TempDir dir;
  WriteAll(dir.File("in.tif"), test::RedBlue().Bytes());
  // A 6x4 binary PPM with alternating pixels, converted to in.gif by the external convert program;
  // the assertion stops the test if that conversion fails.
  std::string ppm = "P6 6 4 255\n";
  for (int i = 0; i < 24; ++i) ppm += i % 2 ? std::string("\0\xFF\0", 3) : std::string(3, '\0');
  WriteAll(dir.File("in.ppm"), ppm);
  ASSERT_EQ(std::system(("/usr/bin/convert '" + dir.File("in.ppm") + "' '" + dir.File("in.gif") +
                         "' 2>/dev/null")
                            .c_str()),
            0);

  const std::pair<const char*, TPictureType> files[] = {{"in.tif", ptTIFF}, {"in.gif", ptGIF}};
  for (const auto& [name, type] : files) {
    TPicture picture;
    picture.LoadFromFile(dir.File(name));
    EXPECT_EQ(picture.Type(), type) << name;
    // Both types resize in memory and keep their type, but SaveToFile throws EInvalidGraphic for
    // them even to a .bmp name.
    ResizePicture(picture, 3, 3, {.filter = 0});
    EXPECT_EQ(picture.Type(), type) << name;
    EXPECT_EQ(picture.Width(), 3) << name;
    EXPECT_THROW(picture.SaveToFile(dir.File("out.bmp")), EInvalidGraphic) << name;
  }
}

TEST(TPicture, RefusesUnknownAndDamagedFilesAndKeepsWhatItHad) {
  test::TempDir dir;
  Gradient(20, 10).SaveToFile(dir.File("good.bmp"));
  const std::string jpeg = EncodeJpeg(Gradient(20, 10), 90);
  WriteAll(dir.File("cut.jpg"), jpeg.substr(0, jpeg.size() / 2));
  WriteAll(dir.File("picture.png"), "\x89PNG");
  WriteAll(dir.File("picture.jpeg"), jpeg);
  std::string tiff = test::RedBlue().Bytes();
  WriteAll(dir.File("cut.tif"), tiff.substr(0, 100));
  WriteAll(dir.File("cut.bmp"), test::ReadFileBytes(dir.File("good.bmp")).substr(0, 300));
  // Pictures of the user's that the limits refuse before they take memory.
  const std::string gif = test::GifBytes();
  std::string wide = gif;
  wide[7] = '\x20';  // a screen 8193 wide
  WriteAll(dir.File("wide.gif"), wide);
  std::string comments = gif.substr(0, gif.size() - 1);
  // 4097 blocks, one more than the 4096 the expected message names; the last byte of the file is
  // dropped above and ';' is appended after the blocks.
  for (int i = 0; i < 4097; ++i) comments += std::string("\x21\xFE\x01X\x00", 5);
  WriteAll(dir.File("comments.gif"), comments + ";");
  // A FIFO holding a whole picture and a writer, so that a read through it would end.
  ASSERT_EQ(mkfifo(dir.File("fifo.gif").c_str(), 0600), 0);
  // This descriptor stays open as the writer until the close after the loop.
  const int fifo_fd = open(dir.File("fifo.gif").c_str(), O_RDWR);
  ASSERT_EQ(write(fifo_fd, gif.data(), gif.size()), static_cast<ssize_t>(gif.size()));

  TPicture picture;
  // A link the user picked opens what it leads to.
  std::filesystem::create_symlink(dir.File("good.bmp"), dir.File("link.bmp"));
  // The picture now holds the 20x10 gradient as a bitmap, and each failed load below must leave it
  // that way.
  picture.LoadFromFile(dir.File("link.bmp"));
  // An unknown extension, .jpeg, which is not among the known ones, three files cut short, a
  // missing file, and three GIFs the limits refuse; an empty reason matches any message.
  const std::pair<const char*, const char*> files[] = {
      {"picture.png", ""},
      {"picture.jpeg", ""},
      {"cut.jpg", ""},
      {"cut.tif", ""},
      {"cut.bmp", ""},
      {"missing.bmp", ""},
      {"wide.gif", "is larger than allowed"},
      {"comments.gif", "more than 4096 extension blocks"},
      {"fifo.gif", "not a regular file"},
  };
  for (const auto& [name, why] : files) {
    try {
      picture.LoadFromFile(dir.File(name));
      ADD_FAILURE() << name << " was accepted";
    } catch (const Exception& e) {
      // Each message must name the file and, where given, the reason.
      EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(why), std::string::npos) << e.Message();
    }
    EXPECT_EQ(picture.Type(), ptBitmap) << name;
    EXPECT_EQ(picture.Bitmap(), Gradient(20, 10)) << name;
  }
  // Closed only after the loop, so the FIFO had a writer while it was loaded.
  close(fifo_fd);
  try {
    picture.LoadFromFile(dir.File("picture.png"));
  } catch (const EInvalidGraphic& e) {
    // The message is a fixed prefix followed by the full path.
    EXPECT_EQ(e.Message(), "Unknown picture file extension: " + dir.File("picture.png"));
  }
}

TEST(ColorHelpers, ChannelsConvertAndRoundHalfToEven) {
  const TRGBFloat rgb = ColorToRGBFloat(RGB(1, 2, 250));
  EXPECT_EQ(rgb.red, 1.0f);
  EXPECT_EQ(rgb.green, 2.0f);
  EXPECT_EQ(rgb.blue, 250.0f);
  // Rounding is half to even, so 0.5 gives 0 and 1.5 gives 2, while 254.6 gives 255.
  EXPECT_EQ(RGBFloatToColor({0.5f, 1.5f, 254.6f}), RGB(0, 2, 255));
  // Out-of-range values clamp, -3 to 0 and 300 to 255, and 2.5 rounds to the even 2.
  EXPECT_EQ(RGBFloatToColor({-3.0f, 300.0f, 2.5f}), RGB(0, 255, 2));
}

TEST(ColorHelpers, GradientStepsDivideTheDistance) {
  struct Case {
    bool widen;
    int steps;
    float red;
  };
  // Red and green each move 100 while blue stays put, so the step is a magnitude of 100 divided by
  // the steps. That gives 10 for 10 steps and 6.25, 100/16, when widened. Zero or negative steps
  // give the whole distance.
  const Case cases[] = {{false, 10, 10.0f},
                        {true, 10, 6.25f},
                        {false, 0, 100.0f},
                        {true, 0, 100.0f},
                        {false, -5, 100.0f}};
  for (const Case& c : cases) {
    const TRGBFloat step = ColorGradientStep(RGB(0, 100, 7), RGB(100, 0, 7), c.widen, c.steps);
    EXPECT_FLOAT_EQ(step.red, c.red) << c.widen << " " << c.steps;
    EXPECT_FLOAT_EQ(step.green, c.red) << c.widen << " " << c.steps;
    EXPECT_EQ(step.blue, 0.0f);
  }
}

TEST(ColorHelpers, ApproachWalksToTheTargetWithoutPassingIt) {
  const TRGBFloat target = ColorToRGBFloat(RGB(100, 0, 50));
  TRGBFloat current = ColorToRGBFloat(RGB(0, 100, 50));
  // Four steps of 25 reach the target, and the fifth call leaves the colour there.
  const TRGBFloat step = ColorGradientStep(RGB(0, 100, 50), RGB(100, 0, 50), false, 4);
  std::vector<TColor> walk;
  for (int i = 0; i < 5; ++i) {
    ColorApproach(current, target, step);
    walk.push_back(RGBFloatToColor(current));
  }
  EXPECT_EQ(walk, (std::vector<TColor>{RGB(25, 75, 50), RGB(50, 50, 50), RGB(75, 25, 50),
                                       RGB(100, 0, 50), RGB(100, 0, 50)}));

  TRGBFloat near{90, 10, 5};
  // Moving red 25 from 90 would pass the target 100, so the channel stays put rather than being
  // clamped onto the target. Green does the same, and blue is already at its target.
  ColorApproach(near, {100, 0, 5}, {25, 25, 25});
  EXPECT_EQ(near.red, 90.0f);
  EXPECT_EQ(near.green, 10.0f);
  EXPECT_EQ(near.blue, 5.0f);
}

}  // namespace
}  // namespace lkp
