/*
 * Tests the block-grid motion detector by feeding it synthetic gray pictures and checking its
 * verdict, its raw and percent settings, its hold-off timing, its calibration and its saved
 * settings record. Helpers build a uniform scene on a 10 x 10 grid of 9-pixel cells, paint chosen
 * cells or corners, and assemble the settings record byte by byte, so saved and loaded forms
 * compare exactly. Each case makes a fresh detector, applies an optional setup, writes its
 * pictures in order and reads IsMotion after the last. Timed tests install a FakeClock, so time
 * moves only when a test advances it.
 */
#include "surveillance/vs_motiondetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/fake_clock.h"

namespace lkp {
namespace {

// A 90 x 90 picture is a 10 x 10 grid: one 9 x 9 cell per block.
constexpr int kSide = 90;
// 90 / 9 gives the 10 cells per side that the row and column indexes below assume.
constexpr int kCell = 9;

// Every pixel gets the same gray, so two Scene calls with equal arguments differ nowhere.
TBitmap Scene(int width = kSide, int height = kSide, int gray = 100) {
  TBitmap picture(width, height);
  picture.Fill(RGB(gray, gray, gray));
  return picture;
}

void PaintCell(TBitmap& picture, int row, int column, int gray) {
  // Both loops stop at the picture's edge, so a cell on a picture smaller than 90 x 90 is painted
  // only where it lies inside.
  for (int y = row * kCell; y < (row + 1) * kCell && y < picture.Height(); ++y) {
    for (int x = column * kCell; x < (column + 1) * kCell && x < picture.Width(); ++x) {
      picture.SetPixel(x, y, RGB(gray, gray, gray));
    }
  }
}

bool IsCorner(int row, int column) {
  // Only the four cells (0,0), (0,9), (9,0) and (9,9) count; the relighting cases paint exactly
  // these.
  return (row == 0 || row == 9) && (column == 0 || column == 9);
}

// The scene with `count` blocks, none of them a corner, changed to `gray`.
TBitmap Changed(int count, int gray, int background = 100) {
  TBitmap picture = Scene(kSide, kSide, background);
  // Walks the cells in row-major order, i = row * 10 + column, skipping corners. For count 10: i =
  // 0 is a corner, i = 1..8 paint eight, i = 9 is a corner, i = 10 and 11 paint the last two.
  for (int i = 0, painted = 0; painted < count; ++i) {
    if (IsCorner(i / 10, i % 10)) continue;
    PaintCell(picture, i / 10, i % 10, gray);
    ++painted;
  }
  return picture;
}

// Takes the picture by value and paints all four corners, leaving the caller's copy unchanged.
TBitmap WithCorners(TBitmap picture, int gray) {
  for (int row : {0, 9}) {
    for (int column : {0, 9}) PaintCell(picture, row, column, gray);
  }
  return picture;
}

// A one-pixel-wide vertical line; the 100 x 100 cases use it to find which pixel columns the
// detector samples.
TBitmap WithPixelColumn(TBitmap picture, int x, int gray) {
  for (int y = 0; y < picture.Height(); ++y) picture.SetPixel(x, y, RGB(gray, gray, gray));
  return picture;
}

// The saved form of a detector: kind, algorithm, sensitivity, colour depth, illumination level,
// disabled, region flag, [region, reference size], 46 reserved bytes.
std::string Record(int sensitivity, int color_depth, int illumination, bool with_region,
                   std::vector<int32_t> region = {}, uint16_t region_flag = 0xFFFF) {
  std::string bytes;
  // Writes the value low byte first: 255 becomes FF 00 00 00.
  const auto put32 = [&bytes](int32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  };
  // Kind byte, then algorithm byte; LoadRecord strips the kind byte before loading.
  bytes += '\x01';
  bytes += '\x03';
  put32(sensitivity);
  put32(color_depth);
  put32(illumination);
  bytes += '\x00';
  // Without a region the record is 1 + 1 + 12 + 1 + 2 + 46 = 63 bytes; six region values add 24,
  // giving the 87 checked by SavesTheSettingsRecord.
  if (with_region) {
    // The 16-bit region flag is stored low byte first.
    bytes += static_cast<char>(region_flag & 0xFF);
    bytes += static_cast<char>(region_flag >> 8);
    for (int32_t value : region) put32(value);
  } else {
    bytes += std::string(2, '\0');
  }
  bytes += std::string(46, '\0');
  return bytes;
}

void LoadRecord(TMotionDetector& detector, const std::string& record) {
  // The detector reads the record from the algorithm byte on, so the leading kind byte is dropped
  // here.
  TStringStream stream(record.substr(1));
  detector.LoadFromStream(stream);
}

// An empty setup keeps the constructor's settings; motion is the verdict expected after the last
// picture.
struct MotionCase {
  const char* name;
  std::function<void(TMotionDetector&)> setup;
  std::vector<TBitmap> pictures;
  bool motion;
};

void Sensitivity(TMotionDetector& detector, int raw) {
  detector.SetSensitivity(raw);
}

TEST(MotionDetector, DecidesEachPicturePair) {
  // Raw sensitivity 50 is 100 percent, the top of the range in ConvertsBetweenRawAndPercent.
  const auto most_sensitive = [](TMotionDetector& d) { Sensitivity(d, 50); };
  const auto region = [](int32_t reference_width) {
    // Columns 0..4.5 of a 20-wide reference: rounds to 0..4 on the 10-column grid.
    return [reference_width](TMotionDetector& d) {
      LoadRecord(d, Record(50, 20, 255, true, {0, 0, 9, 19, reference_width, 20}));
    };
  };
  const std::vector<MotionCase> cases = {
      {"first picture", [](TMotionDetector& d) { Sensitivity(d, 0); }, {Scene()}, false},
      {"first picture after a too small one",
       [](TMotionDetector& d) { Sensitivity(d, 0); },
       {Scene(2, 2), Scene()},
       false},
      {"still scene", {}, {Scene(), Scene()}, false},
      {"sensitivity 0 passes a still scene",
       [](TMotionDetector& d) { Sensitivity(d, 0); },
       {Scene(), Scene()},
       true},
      {"moving object", {}, {Scene(), Changed(10, 160)}, true},
      {"brighter scene with corners: relit",
       most_sensitive,
       {Scene(), WithCorners(Changed(50, 140), 140)},
       false},
      {"slightly darker corners, same step: relit",
       most_sensitive,
       {Scene(), WithCorners(Changed(30, 160), 97)},
       false},
      {"three slightly darker corners: not relit", most_sensitive,
       [] {
         TBitmap changed = Changed(30, 160);
         // Only three corners change, so the relighting check does not apply and the 30 bright
         // blocks count as motion.
         PaintCell(changed, 0, 0, 97);
         PaintCell(changed, 0, 9, 97);
         PaintCell(changed, 9, 0, 97);
         return std::vector<TBitmap>{Scene(), changed};
       }(),
       true},
      {"over 80 % strongly changed: scene change",
       most_sensitive,
       {Scene(), Changed(85, 160)},
       false},
      {"80 % strongly changed: motion", most_sensitive, {Scene(), Changed(80, 160)}, true},
      {"4 % weakly changed below 5 %", most_sensitive, {Scene(), Changed(4, 121)}, false},
      {"5 % weakly changed reaches 5 %", most_sensitive, {Scene(), Changed(5, 121)}, true},
      {"one strong block at 100 % sensitivity", most_sensitive, {Scene(), Changed(1, 123)}, true},
      {"2 strong blocks within the noise share of 80 %",
       [](TMotionDetector& d) { Sensitivity(d, 40); },
       {Scene(), Changed(2, 123)},
       false},
      {"3 strong blocks beyond the noise share of 80 %",
       [](TMotionDetector& d) { Sensitivity(d, 40); },
       {Scene(), Changed(3, 123)},
       true},
      {"too dark for the illumination level",
       [](TMotionDetector& d) { d.SetIlluminationLevel(101); },
       {Scene(), Changed(10, 160)},
       false},
      {"bright enough for the illumination level",
       [](TMotionDetector& d) { d.SetIlluminationLevel(100); },
       {Scene(), Changed(10, 160)},
       true},
      {"size change", most_sensitive, {Scene(), Scene(99, 90)}, true},
      {"next picture of the new size",
       most_sensitive,
       {Scene(), Scene(99, 90), Scene(99, 90)},
       false},
      {"100 x 100: the 1-pixel last column is read",
       most_sensitive,
       {Scene(100, 100), WithPixelColumn(Scene(100, 100), 99, 200)},
       true},
      {"100 x 100: pixels between patches are not read",
       most_sensitive,
       {Scene(100, 100), WithPixelColumn(Scene(100, 100), 98, 200)},
       false},
      {"change inside the scaled region", region(20),
       [] {
         TBitmap changed = Scene();
         PaintCell(changed, 5, 4, 200);
         return std::vector<TBitmap>{Scene(), changed};
       }(),
       true},
      {"change just outside the scaled region (4.5 rounds to 4)", region(20),
       [] {
         TBitmap changed = Scene();
         PaintCell(changed, 5, 5, 200);
         return std::vector<TBitmap>{Scene(), changed};
       }(),
       false},
      {"region without a reference width is ignored", region(0),
       [] {
         TBitmap changed = Scene();
         PaintCell(changed, 5, 5, 200);
         return std::vector<TBitmap>{Scene(), changed};
       }(),
       true},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A null owner is passed; HoldOffRunsOnTheMonotonicClock shows the owner is what OnChange
    // receives as sender.
    TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, nullptr);
    if (c.setup) c.setup(detector);
    for (const TBitmap& picture : c.pictures) detector.WriteFrame(picture);
    EXPECT_EQ(detector.IsMotion(), c.motion);
  }
}

TEST(MotionDetector, ResetReferenceAndPlaceholderKinds) {
  TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, nullptr);
  detector.SetSensitivity(0);
  detector.WriteFrame(Scene());
  detector.WriteFrame(Scene());
  EXPECT_TRUE(detector.IsMotion());
  // After a reset the next picture is taken as a first one and gives no motion, even at
  // sensitivity 0.
  detector.ResetReference();
  detector.WriteFrame(Scene());
  EXPECT_FALSE(detector.IsMotion());

  // Kind 0 is not the block-grid algorithm; even 50 blocks changed by 100 gray steps give no
  // motion.
  TMotionDetector placeholder(0, nullptr);
  placeholder.SetSensitivity(0);
  placeholder.WriteFrame(Scene());
  placeholder.WriteFrame(Changed(50, 200));
  EXPECT_FALSE(placeholder.IsMotion());
}

TEST(MotionDetector, MeasuresTheBrightnessOfTheComparedBlocks) {
  TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, nullptr);
  detector.WriteFrame(Scene(kSide, kSide, 100));
  detector.WriteFrame(Scene(kSide, kSide, 100));
  // 100 / 255 = 39.2 percent, truncated to 39.
  EXPECT_EQ(detector.GetMeasuredIlluminationPercent(), 39);  // 100 of 255
}

TEST(MotionDetector, ConvertsBetweenRawAndPercent) {
  struct Conversion {
    int percent;
    int sensitivity_raw;
    int illumination_raw;
  };
  // Ties go to the even value: 1.5 -> 2, 2.5 -> 2, 76.5 -> 76, 127.5 -> 128, 178.5 -> 178.
  const Conversion table[] = {
      {-5, 0, 0},    {0, 0, 0},      {1, 0, 3},      {3, 2, 8},     {5, 2, 13},
      {10, 5, 26},   {30, 15, 76},   {50, 25, 128},  {70, 35, 178}, {90, 45, 230},
      {98, 49, 250}, {100, 50, 255}, {150, 50, 255},
  };
  TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, nullptr);
  for (const Conversion& c : table) {
    SCOPED_TRACE(c.percent);
    // Sensitivity raw is percent / 2 and illumination raw is percent * 255 / 100, both rounded
    // half to even; for example 30 % gives 76.5, which becomes 76. Percent is clamped to 0..100
    // first.
    detector.SetSensitivityPercent(c.percent);
    detector.SetIlluminationLevelPercent(c.percent);
    detector.SetColorDepthPercent(c.percent);
    EXPECT_EQ(detector.GetSensitivity(), c.sensitivity_raw);
    EXPECT_EQ(detector.GetIlluminationLevel(), c.illumination_raw);
    EXPECT_EQ(detector.GetColorDepth(), std::clamp(c.percent, 0, 100));
    // Reading percent back doubles the raw value, so 3 % gives raw 2 and reads back as 4 %.
    EXPECT_EQ(detector.GetSensitivityPercent(), 2 * c.sensitivity_raw);
  }
  const std::pair<int, int> illumination_back[] = {{26, 10}, {128, 50}, {230, 90}, {250, 98}};
  // Back conversion is raw * 100 / 255 rounded: 26 gives 10.2, which becomes 10.
  for (auto [raw, percent] : illumination_back) {
    detector.SetIlluminationLevel(raw);
    EXPECT_EQ(detector.GetIlluminationLevelPercent(), percent) << raw;
  }

  // These defaults differ from the constructor's, which SavesTheSettingsRecord shows as
  // sensitivity 8 and colour depth 20.
  detector.SetDefaults();
  EXPECT_EQ(detector.GetSensitivity(), 49);
  EXPECT_EQ(detector.GetColorDepth(), 80);
  EXPECT_EQ(detector.GetIlluminationLevel(), 255);
  // Each value lies one past its range, and each setter leaves the previous value in place.
  detector.SetSensitivity(51);
  detector.SetColorDepth(-1);
  detector.SetIlluminationLevel(256);
  EXPECT_EQ(detector.GetSensitivity(), 49);
  EXPECT_EQ(detector.GetColorDepth(), 80);
  EXPECT_EQ(detector.GetIlluminationLevel(), 255);
}

TEST(MotionDetector, HoldOffRunsOnTheMonotonicClock) {
  test::FakeClock clock;
  int owner = 0;
  TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, &owner);
  detector.SetSensitivity(0);
  std::vector<void*> senders;
  // The handler calls back into the detector, so OnChange must run where reentry is allowed.
  detector.SetOnChange([&](void* sender) {
    senders.push_back(sender);
    detector.IsSuspended();  // a handler may call back
  });

  // A zero hold-off neither suspends the detector nor fires OnChange.
  detector.SuspendDetection(0);
  EXPECT_TRUE(senders.empty());
  detector.WriteFrame(Scene());
  detector.SuspendDetection(5000);
  EXPECT_TRUE(detector.IsSuspended());
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], &owner);

  detector.WriteFrame(Scene());
  EXPECT_FALSE(detector.IsMotion());
  // Wall clock steps neither end nor stretch the hold-off.
  clock.SetNow(clock.Now() - 1.0);
  clock.Advance(4999);
  detector.WriteFrame(Scene());
  EXPECT_TRUE(detector.IsSuspended());
  clock.SetNow(clock.Now() + 2.0);
  detector.WriteFrame(Scene());
  EXPECT_TRUE(detector.IsSuspended());
  EXPECT_EQ(senders.size(), 1u);

  // The full 5000 ms have now passed, yet the suspension ends only when the next picture arrives,
  // which also fires OnChange a second time.
  clock.Advance(1);
  EXPECT_TRUE(detector.IsSuspended());  // cleared only by a picture
  detector.WriteFrame(Scene());
  EXPECT_FALSE(detector.IsSuspended());
  EXPECT_TRUE(detector.IsMotion());
  EXPECT_EQ(senders.size(), 2u);
}

TEST(MotionDetector, CalibrationRaisesColorDepthThenSensitivity) {
  TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, nullptr);
  detector.SetSensitivityPercent(0);
  detector.SetColorDepthPercent(0);
  detector.BeginCalibration();
  const TBitmap still = Scene();
  // Three blocks three gray steps above the background stand for sensor noise.
  const TBitmap noisy = Changed(3, 103);
  detector.WriteFrame(still);
  int steps = 0;
  while (detector.GetSensitivity() == 0) {
    // Alternating noisy and still pictures keeps a difference of 3 in every step, so each step
    // sees the noise.
    detector.WriteFrame(steps % 2 == 0 ? noisy : still);
    ASSERT_TRUE(detector.CalibrateStep());
    ++steps;
  }
  EXPECT_EQ(detector.GetColorDepth(), 3);  // just above the noise of 3
  EXPECT_EQ(steps, 4);
  detector.SetSensitivity(TMotionDetector::kMaxSensitivity);
  detector.SetColorDepth(TMotionDetector::kMaxColorDepth);
  // With both values at their maximum, nothing is left to raise, so the step reports false.
  EXPECT_FALSE(detector.CalibrateStep());
  detector.EndCalibration();
}

TEST(MotionDetector, SavesTheSettingsRecord) {
  TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, nullptr);
  TStringStream saved;
  // A freshly constructed detector saves sensitivity 8, colour depth 20, illumination 255 and no
  // region.
  detector.SaveToStream(saved);
  ASSERT_EQ(saved.DataString().size(), 63u);
  EXPECT_EQ(saved.DataString(), Record(8, 20, 255, false));

  // Any non-zero region flag reads as present; it is saved as 0xFFFF.
  const std::vector<int32_t> region = {2, 3, -4, 70000, 640, 480};
  TMotionDetector loaded(0, nullptr);
  LoadRecord(loaded, Record(49, 80, 230, true, region, 0x0001));
  TStringStream resaved;
  loaded.SaveToStream(resaved);
  ASSERT_EQ(resaved.DataString().size(), 87u);
  EXPECT_EQ(resaved.DataString(), Record(49, 80, 230, true, region));
  TRect rect;
  int width = 0;
  int height = 0;
  EXPECT_TRUE(loaded.GetRegion(rect, width, height));
  EXPECT_EQ(rect.right, -4);
  EXPECT_EQ(rect.bottom, 70000);
  EXPECT_EQ(height, 480);
}

TEST(MotionDetector, ShortRecordChangesNothing) {
  // Lengths exclude the kind byte: 15 cuts inside the region flag, 20 inside the region, 62 and 85
  // inside the reserved bytes, 85 being one byte short of the full 86.
  for (size_t length : {0u, 15u, 20u, 62u, 85u}) {
    SCOPED_TRACE(length);
    TMotionDetector detector(TMotionDetector::kBlockGridAlgorithm, nullptr);
    try {
      LoadRecord(detector, Record(1, 2, 3, true, {1, 1, 2, 2, 4, 4}).substr(0, length + 1));
      FAIL();
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), "Stream I/O error");
    }
    // A failed load leaves every setting and the absent region as they were, so loading applies
    // nothing until the whole record has been read.
    EXPECT_EQ(detector.GetSensitivity(), 8);
    EXPECT_EQ(detector.GetColorDepth(), 20);
    TRect rect;
    int width = 0;
    int height = 0;
    EXPECT_FALSE(detector.GetRegion(rect, width, height));
  }
}

}  // namespace
}  // namespace lkp
