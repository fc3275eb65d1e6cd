/*
 * Detects motion by reducing each picture to a grid of block brightnesses and comparing it with
 * the grid of the picture before. WriteFrame builds the grid under the detector's lock.
 * CompareGrids counts the blocks whose change exceeds the colour depth, within the optional region
 * scaled from its reference size to the grid. That percentage, weighed against the sensitivity and
 * the measured illumination, sets motion_. Settings, calibration, suspension and region share the
 * one lock, and the change handler runs only after it is released.
 */
#include "surveillance/vs_motiondetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "base/stream_helpers.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp {
namespace {

constexpr int kCellSize = 9;  // each cell gives one block: the patch at its top left
// The record LoadFromStream reads: 16 fixed bytes, 24 region bytes only when its region flag is
// set, then 46 reserved bytes in every case.
constexpr int kRecordFixedPart = 16;
constexpr int kRecordRegionPart = 24;
constexpr int kRecordReserved = 46;

// numerator / denominator rounded to nearest, ties to even; denominator > 0.
int64_t RoundHalfEvenDiv(int64_t numerator, int64_t denominator) {
  // Floor division first, so the remainder lies in [0, denominator); e.g. 5/2 gives 2 (tie, even),
  // 7/2 gives 4, and -3/2 becomes quotient -2, remainder 1, a tie that stays at the even -2.
  int64_t quotient = numerator / denominator;
  int64_t remainder = numerator % denominator;
  if (remainder < 0) {
    quotient -= 1;
    remainder += denominator;
  }
  if (2 * remainder > denominator || (2 * remainder == denominator && (quotient & 1) != 0)) {
    ++quotient;
  }
  return quotient;
}

// (blue + green + red) div 3 for every sum of three bytes: a look-up is cheaper than the division.
constexpr auto kThirds = [] {
  // Indexed by a sum of three bytes, 0 to 765.
  std::array<uint8_t, 3 * 255 + 1> thirds{};
  for (size_t sum = 0; sum < thirds.size(); ++sum) thirds[sum] = static_cast<uint8_t>(sum / 3);
  return thirds;
}();

// The mean of (blue + green + red) div 3 over a patch, rounded down (as BuildBlockGrid sums).
uint32_t BlockMean(const TBitmap& picture, int x, int y, int width, int height) {
  // Expects three bytes per pixel and a patch inside the picture with a nonzero area.
  uint32_t sum = 0;
  for (int row = y; row < y + height; ++row) {
    const uint8_t* pixel = picture.ScanLine(row) + x * 3;
    for (int column = 0; column < width; ++column, pixel += 3) {
      sum += kThirds[pixel[0] + pixel[1] + pixel[2]];
    }
  }
  return sum / static_cast<uint32_t>(width * height);
}

}  // namespace

TMotionDetector::TMotionDetector(uint8_t algorithm_kind, void* owner)
    : algorithm_kind_(algorithm_kind), owner_(owner) {}

// Writes the short record, or the longer one with the region when a region is set; every byte not
// stored here stays zero.
void TMotionDetector::SaveToStream(TStream& stream) {
  std::lock_guard guard(lock_);
  uint8_t record[kRecordSizeWithRegion] = {};
  record[0] = IsAvailable() ? 1 : 0;
  record[1] = algorithm_kind_;
  StoreLittleEndian<int32_t>(record + 2, sensitivity_);
  StoreLittleEndian<int32_t>(record + 6, color_depth_);
  StoreLittleEndian<int32_t>(record + 10, illumination_level_);
  record[14] = disabled_ ? 1 : 0;
  int size = kRecordSize;
  if (has_region_) {
    // Both bytes are set as the region marker ahead of the region's coordinates and reference
    // size.
    record[15] = record[16] = 0xFF;
    StoreLittleEndian<int32_t>(record + 17, region_.left);
    StoreLittleEndian<int32_t>(record + 21, region_.top);
    StoreLittleEndian<int32_t>(record + 25, region_.right);
    StoreLittleEndian<int32_t>(record + 29, region_.bottom);
    StoreLittleEndian<int32_t>(record + 33, region_reference_width_);
    StoreLittleEndian<int32_t>(record + 37, region_reference_height_);
    size = kRecordSizeWithRegion;
  }
  CheckStreamCount(stream.Write(record, size), size);
}

// All bytes are read before the lock is taken, so nothing is assigned until the whole record has
// been read.
void TMotionDetector::LoadFromStream(TStream& stream) {
  uint8_t fixed[kRecordFixedPart];
  CheckStreamCount(stream.Read(fixed, kRecordFixedPart), kRecordFixedPart);
  // Either flag byte being nonzero means a region part follows; without it the region stays all
  // zero.
  const bool region_flag = (fixed[14] | fixed[15]) != 0;
  uint8_t region[kRecordRegionPart] = {};
  if (region_flag) {
    CheckStreamCount(stream.Read(region, kRecordRegionPart), kRecordRegionPart);
  }
  uint8_t reserved[kRecordReserved];
  CheckStreamCount(stream.Read(reserved, kRecordReserved), kRecordReserved);

  std::lock_guard guard(lock_);
  algorithm_kind_ = fixed[0];
  // Clamped so that a damaged record cannot drive the arithmetic out of range.
  sensitivity_ = std::clamp(LoadLittleEndian<int32_t>(fixed + 1), 0, kMaxSensitivity);
  color_depth_ = std::clamp(LoadLittleEndian<int32_t>(fixed + 5), 0, kMaxColorDepth);
  illumination_level_ = std::clamp(LoadLittleEndian<int32_t>(fixed + 9), 0, kMaxIlluminationLevel);
  disabled_ = fixed[13] != 0;
  region_ = {LoadLittleEndian<int32_t>(region), LoadLittleEndian<int32_t>(region + 4),
             LoadLittleEndian<int32_t>(region + 8), LoadLittleEndian<int32_t>(region + 12)};
  region_reference_width_ = LoadLittleEndian<int32_t>(region + 16);
  region_reference_height_ = LoadLittleEndian<int32_t>(region + 20);
  // A region without a reference size cannot be scaled to a picture.
  has_region_ = region_flag && region_reference_width_ > 0 && region_reference_height_ > 0;
}

// Pictures narrower or lower than a patch are ignored, since the corner patches would not fit.
void TMotionDetector::WriteFrame(const TBitmap& picture) {
  if (picture.Width() < kPatchSize || picture.Height() < kPatchSize) return;
  bool hold_off_ended = false;
  {
    std::lock_guard guard(lock_);
    try {
      hold_off_ended = WriteFrameLocked(picture);
    } catch (const std::exception& error) {
      throw Exception("MotionDetector/WriteFrame: " + std::string(error.what()));
    }
  }
  // Called after the lock is released: DoChange takes the lock itself to copy the handler.
  if (hold_off_ended) DoChange();
}

// Returns true only on the frame at which a running suspension has run out. The first frame after
// a reset only becomes the reference.
bool TMotionDetector::WriteFrameLocked(const TBitmap& picture) {
  largest_difference_ = 0;
  if (reference_.Empty()) {
    motion_ = false;
    BuildBlockGrid(picture, reference_);
  } else if (algorithm_kind_ == kBlockGridAlgorithm) {
    BuildBlockGrid(picture, current_);
    const int percentage = CompareGrids(current_);
    motion_ = percentage * 10 >= sensitivity_ && (illumination_level_ == kMaxIlluminationLevel ||
                                                  measured_illumination_ >= illumination_level_);
    // The compared grid becomes the next reference; the old reference's storage is reused for the
    // next picture's grid.
    std::swap(reference_, current_);
  } else {
    // The other kinds keep their first reference and measure nothing.
    motion_ = false;
  }
  if (!suspended_) return false;
  // Measured against the monotonic clock, so wall clock changes do not shorten or lengthen the
  // hold-off.
  suspended_ = suspend_start_ms_ + suspend_duration_ms_ > MonotonicMs();
  return !suspended_;
}

// One value per 9×9 cell: the floored mean of the 3×3 patch at its top left, clipped where the
// picture ends, plus the four corner patches of the whole picture.
void TMotionDetector::BuildBlockGrid(const TBitmap& picture, TBlockGrid& grid) {
  const int width = picture.Width();
  const int height = picture.Height();
  grid.columns = (width + kCellSize - 1) / kCellSize;
  grid.rows = (height + kCellSize - 1) / kCellSize;
  grid.values.resize(static_cast<size_t>(grid.columns) * grid.rows);
  // Row by row through memory: the patches of a grid row are summed along each of their lines.
  static_assert(kPatchSize == 3, "a whole patch line is summed as three pixels");
  // Cells whose patch is three pixels wide; e.g. width 20 gives 3 columns, 2 whole ones and a last
  // patch 2 wide, while width 21 gives 3 whole ones.
  const int whole_columns = width / kCellSize + (width % kCellSize >= kPatchSize ? 1 : 0);
  const int last_width = std::min(kPatchSize, width - (grid.columns - 1) * kCellSize);
  uint32_t* values = grid.values.data();
  for (int y = 0; y < height; y += kCellSize, values += grid.columns) {
    const int patch_height = std::min(kPatchSize, height - y);
    std::fill(values, values + grid.columns, 0u);
    for (int row = y; row < y + patch_height; ++row) {
      const uint8_t* pixel = picture.ScanLine(row);
      int column = 0;
      for (; column < whole_columns; ++column, pixel += kCellSize * 3) {
        values[column] += kThirds[pixel[0] + pixel[1] + pixel[2]] +
                          kThirds[pixel[3] + pixel[4] + pixel[5]] +
                          kThirds[pixel[6] + pixel[7] + pixel[8]];
      }
      if (column < grid.columns) {
        for (int i = 0; i < last_width; ++i, pixel += 3)
          values[column] += kThirds[pixel[0] + pixel[1] + pixel[2]];
      }
    }
    // Each value is divided by its own patch's pixel count, so clipped patches at the right or
    // bottom edge are still means.
    const uint32_t area = static_cast<uint32_t>(kPatchSize * patch_height);
    for (int column = 0; column < whole_columns; ++column) values[column] /= area;
    if (whole_columns < grid.columns)
      values[whole_columns] /= static_cast<uint32_t>(last_width * patch_height);
  }
  const int right = width - kPatchSize;
  const int bottom = height - kPatchSize;
  // Order: top left, bottom left, top right, bottom right.
  grid.corners[0] = BlockMean(picture, 0, 0, kPatchSize, kPatchSize);
  grid.corners[1] = BlockMean(picture, 0, bottom, kPatchSize, kPatchSize);
  grid.corners[2] = BlockMean(picture, right, 0, kPatchSize, kPatchSize);
  grid.corners[3] = BlockMean(picture, right, bottom, kPatchSize, kPatchSize);
}

// A corner's change is weighted by its brighter value; e.g. 200→190 gives 20, but 20→10 gives only
// 2.
bool TMotionDetector::SceneRelit(const TBlockGrid& reference, const TBlockGrid& current) {
  int64_t d[4];
  for (int i = 0; i < 4; ++i) {
    const int64_t before = reference.corners[i];
    const int64_t now = current.corners[i];
    // Weighted by the brighter value: a step in a dark corner counts for less.
    d[i] = std::max(before, now) * (before - now) / 100;
  }
  // All four corners changing strongly, in either direction, counts as relit.
  if (std::all_of(d, d + 4, [](int64_t v) { return std::abs(v) > 5; })) return true;
  // Otherwise relit only when every other corner changed by at least 2 and within 3 of the top
  // left corner's change: an even brightening or darkening.
  for (int i = 1; i < 4; ++i) {
    if (std::abs(d[i]) < 2 || std::abs(d[i] - d[0]) > 3) return false;
  }
  return true;
}

// Maps the region from its reference picture size onto grid cells; e.g. left 320 of width 640 on
// 80 columns gives 40.
TRect TMotionDetector::ScaledRegion(int columns, int rows) const {
  const auto scale = [](int value, int grid_size, int reference_size) {
    return static_cast<int>(
        RoundHalfEvenDiv(static_cast<int64_t>(value) * grid_size, reference_size));
  };
  return {scale(region_.left, columns, region_reference_width_),
          scale(region_.top, rows, region_reference_height_),
          scale(region_.right, columns, region_reference_width_),
          scale(region_.bottom, rows, region_reference_height_)};
}

int TMotionDetector::CompareGrids(const TBlockGrid& current) {
  // A change in picture size counts as full motion, since the grids cannot be matched.
  if (current.columns != reference_.columns || current.rows != reference_.rows) return 100;
  if (SceneRelit(reference_, current)) return 0;

  // Percentages below are taken of all blocks, even when a region limits which blocks are counted.
  const int64_t total = static_cast<int64_t>(current.columns) * current.rows;
  const TRect area = has_region_ ? ScaledRegion(current.columns, current.rows)
                                 : TRect{0, 0, current.columns - 1, current.rows - 1};
  const int first_row = std::max(area.top, 0);
  const int last_row = std::min(area.bottom, current.rows - 1);
  const int first_column = std::max(area.left, 0);
  const int last_column = std::min(area.right, current.columns - 1);

  // A block counts as changed above the colour depth and as strong above 1.1 times it. E.g. at
  // sensitivity 49 the strong test below needs more than 0.2% of all blocks: 10 of 4800.
  int64_t changed = 0;
  int64_t strong = 0;
  uint32_t largest = 0;
  double brightness = 0;
  const uint32_t depth = static_cast<uint32_t>(color_depth_);
  for (int row = first_row; row <= last_row; ++row) {
    const size_t offset = static_cast<size_t>(row) * current.columns;
    const uint32_t* before = reference_.values.data() + offset;
    const uint32_t* now = current.values.data() + offset;
    for (int column = first_column; column <= last_column; ++column) {
      const uint32_t diff = before[column] > now[column] ? before[column] - now[column]
                                                         : now[column] - before[column];
      if (diff > depth) {
        ++changed;
        largest = std::max(largest, diff);
        if (10 * diff > 11 * depth) ++strong;
      }
      // A running average that halves the weight of earlier blocks, so the last blocks scanned
      // dominate the measured illumination.
      brightness = (now[column] + brightness) / 2;
    }
  }
  largest_difference_ = largest;
  strong_count_ = static_cast<int>(strong);
  measured_illumination_ = static_cast<int>(std::nearbyint(brightness));

  // Most of the picture changing at once is a scene change, not motion.
  if (strong * 10 > total * 8) return 0;
  // More strongly changed blocks than noise explains.
  if (strong * 1000 > total * (100 - 2 * sensitivity_)) return 100;
  // E.g. 30 changed blocks of 4800 is 0.625%, rounded to 1.
  return static_cast<int>(RoundHalfEvenDiv(changed * 100, total));
}

bool TMotionDetector::IsMotion() {
  std::lock_guard guard(lock_);
  return motion_ && !suspended_ && !disabled_;
}

bool TMotionDetector::IsEnabled() {
  std::lock_guard guard(lock_);
  return !disabled_;
}

bool TMotionDetector::IsSuspended() {
  std::lock_guard guard(lock_);
  return suspended_;
}

int TMotionDetector::GetSensitivity() {
  std::lock_guard guard(lock_);
  return sensitivity_;
}

void TMotionDetector::SetSensitivity(int value) {
  std::lock_guard guard(lock_);
  if (value >= 0 && value <= kMaxSensitivity) sensitivity_ = value;
}

int TMotionDetector::GetColorDepth() {
  std::lock_guard guard(lock_);
  return color_depth_;
}

void TMotionDetector::SetColorDepth(int value) {
  std::lock_guard guard(lock_);
  if (value >= 0 && value <= kMaxColorDepth) color_depth_ = value;
}

int TMotionDetector::GetIlluminationLevel() {
  std::lock_guard guard(lock_);
  return illumination_level_;
}

void TMotionDetector::SetIlluminationLevel(int value) {
  std::lock_guard guard(lock_);
  if (value >= 0 && value <= kMaxIlluminationLevel) illumination_level_ = value;
}

int TMotionDetector::GetSensitivityPercent() {
  std::lock_guard guard(lock_);
  return 2 * sensitivity_;
}

void TMotionDetector::SetSensitivityPercent(int percent) {
  std::lock_guard guard(lock_);
  // Stored as half the percent: 98 gives 49, and 99 (a tie on odd 49) gives 50.
  sensitivity_ = static_cast<int>(RoundHalfEvenDiv(std::clamp(percent, 0, 100), 2));
}

int TMotionDetector::GetColorDepthPercent() {
  return GetColorDepth();
}

void TMotionDetector::SetColorDepthPercent(int percent) {
  std::lock_guard guard(lock_);
  color_depth_ = std::clamp(percent, 0, 100);
}

int TMotionDetector::GetIlluminationLevelPercent() {
  std::lock_guard guard(lock_);
  // Scales the stored level to 0–100 against its maximum, rounded half to even.
  return static_cast<int>(RoundHalfEvenDiv(illumination_level_ * 100, kMaxIlluminationLevel));
}

void TMotionDetector::SetIlluminationLevelPercent(int percent) {
  std::lock_guard guard(lock_);
  illumination_level_ =
      static_cast<int>(RoundHalfEvenDiv(std::clamp(percent, 0, 100) * kMaxIlluminationLevel, 100));
}

// Defaults: sensitivity 49, colour depth 80, illumination at its maximum, where the illumination
// test in WriteFrameLocked is skipped.
void TMotionDetector::SetDefaults() {
  std::lock_guard guard(lock_);
  SetSensitivityPercent(98);
  SetColorDepthPercent(80);
  SetIlluminationLevelPercent(100);
}

int TMotionDetector::GetMeasuredIlluminationPercent() {
  std::lock_guard guard(lock_);
  return static_cast<int>(RoundHalfEvenDiv(measured_illumination_ * 100, kMaxIlluminationLevel));
}

// A second call while calibrating keeps the measurements gathered so far.
void TMotionDetector::BeginCalibration() {
  std::lock_guard guard(lock_);
  if (calibrating_) return;
  calibrating_ = true;
  largest_difference_ = 0;
  measured_illumination_ = 0;
  strong_count_ = 0;
}

// Reads the largest difference from the last compared frame. Returns false only once the colour
// depth is at its maximum and can rise no further.
bool TMotionDetector::CalibrateStep() {
  std::lock_guard guard(lock_);
  // Raise the colour depth until still blocks stop counting as changed, then the sensitivity.
  if (largest_difference_ > static_cast<uint32_t>(color_depth_) ||
      sensitivity_ >= kMaxSensitivity) {
    if (color_depth_ >= kMaxColorDepth) return false;
    ++color_depth_;
    return true;
  }
  ++sensitivity_;
  return true;
}

void TMotionDetector::EndCalibration() {
  std::lock_guard guard(lock_);
  calibrating_ = false;
}

// A zero duration leaves any running suspension unchanged and fires no change.
void TMotionDetector::SuspendDetection(uint32_t duration_ms) {
  if (duration_ms == 0) return;
  {
    std::lock_guard guard(lock_);
    suspended_ = true;
    suspend_start_ms_ = MonotonicMs();
    suspend_duration_ms_ = duration_ms;
  }
  DoChange();
}

void TMotionDetector::SetOnChange(TChangeEvent event) {
  std::lock_guard guard(lock_);
  on_change_ = std::move(event);
}

// The handler is copied under the lock and called without it, so it may call the detector's other
// methods.
void TMotionDetector::DoChange() {
  TChangeEvent event;
  {
    std::lock_guard guard(lock_);
    event = on_change_;
  }
  if (event) event(owner_);
}

// An empty reference makes the next frame the new reference, with no motion reported for it.
void TMotionDetector::ResetReference() {
  std::lock_guard guard(lock_);
  reference_ = TBlockGrid();
}

// The stored coordinates are returned even when the result is false.
bool TMotionDetector::GetRegion(TRect& region, int& reference_width, int& reference_height) {
  std::lock_guard guard(lock_);
  region = region_;
  reference_width = region_reference_width_;
  reference_height = region_reference_height_;
  return has_region_;
}

}  // namespace lkp
