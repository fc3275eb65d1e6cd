#pragma once
// Decides for every picture of a camera whether something moved. Each picture is reduced to a
// grid of block brightness values (one 3x3 patch of every 9x9 cell), compared with the grid of the
// previous picture, and the share of changed blocks becomes a yes/no answer under three settings:
// sensitivity, colour depth and illumination level. A change of the whole scene's lighting, seen
// at the four corners, is not motion.
//
// Every operation runs under the detector's own lock; the change event is always called after the
// lock is left, so a handler may call back into the detector.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/canvas.h"
#include "platform/critical_section.h"

namespace lkp {

class TBitmap;
class TStream;

class TMotionDetector {
 public:
  // The sender is the owner value given to the constructor (the owning camera, or nullptr).
  using TChangeEvent = std::function<void(void* sender)>;

  static constexpr uint8_t kBlockGridAlgorithm = 3;
  static constexpr int kMaxSensitivity = 50;
  static constexpr int kMaxColorDepth = 100;
  static constexpr int kMaxIlluminationLevel = 255;  // also: the illumination test is off
  static constexpr int kRecordSize = 63;
  static constexpr int kRecordSizeWithRegion = 87;

  TMotionDetector(uint8_t algorithm_kind, void* owner);
  virtual ~TMotionDetector() = default;
  TMotionDetector(const TMotionDetector&) = delete;
  TMotionDetector& operator=(const TMotionDetector&) = delete;

  virtual bool IsAvailable() const { return true; }
  // The whole record, from its kind byte (IsAvailable) on: 63 bytes, or 87 with a region.
  virtual void SaveToStream(TStream& stream);
  // Reads from behind the kind byte. All or nothing: a short record raises EStreamError
  // "Stream I/O error" and leaves the settings as they were.
  virtual void LoadFromStream(TStream& stream);

  // Feeds one picture. A picture smaller than 3x3 pixels is ignored. Raises Exception
  // "MotionDetector/WriteFrame: <reason>" on failure.
  void WriteFrame(const TBitmap& picture);
  // The last picture's result, unless held off or disabled.
  bool IsMotion();
  bool IsEnabled();
  bool IsSuspended();

  // Raw settings; a value outside the raw range is ignored.
  int GetSensitivity();
  void SetSensitivity(int value);
  int GetColorDepth();
  void SetColorDepth(int value);
  int GetIlluminationLevel();
  void SetIlluminationLevel(int value);
  // Percent settings; the setters clamp to 0..100 first.
  int GetSensitivityPercent();
  void SetSensitivityPercent(int percent);
  int GetColorDepthPercent();
  void SetColorDepthPercent(int percent);
  int GetIlluminationLevelPercent();
  void SetIlluminationLevelPercent(int percent);
  // Sensitivity 98 %, colour depth 80 %, illumination level 100 %.
  void SetDefaults();
  int GetMeasuredIlluminationPercent();

  // Automatic tuning: after each picture of a still scene, CalibrateStep raises colour depth or
  // sensitivity by one step; it returns false when neither can rise further.
  void BeginCalibration();
  bool CalibrateStep();
  void EndCalibration();

  // Holds motion off for `duration_ms` on the monotonic clock; the first picture at or after the
  // end clears the hold-off. Fires the change event; 0 does nothing.
  void SuspendDetection(uint32_t duration_ms);

  void SetOnChange(TChangeEvent event);
  void DoChange();

  // The next picture becomes the new reference.
  void ResetReference();
  bool GetRegion(TRect& region, int& reference_width, int& reference_height);

  static constexpr int GetPatchWidth() { return kPatchSize; }
  static constexpr int GetPatchHeight() { return kPatchSize; }

 private:
  static constexpr int kPatchSize = 3;

  struct TBlockGrid {
    int columns = 0;
    int rows = 0;
    std::vector<uint32_t> values;  // row by row
    uint32_t corners[4] = {};      // top-left, bottom-left, top-right, bottom-right
    bool Empty() const { return values.empty(); }
  };

  // Returns true when the hold-off ended with this picture.
  bool WriteFrameLocked(const TBitmap& picture);
  static void BuildBlockGrid(const TBitmap& picture, TBlockGrid& grid);
  // The percentage of changed blocks; updates the statistics of the last comparison.
  int CompareGrids(const TBlockGrid& current);
  static bool SceneRelit(const TBlockGrid& reference, const TBlockGrid& current);
  TRect ScaledRegion(int columns, int rows) const;

  TCriticalSection lock_;
  uint8_t algorithm_kind_;
  void* owner_;
  TChangeEvent on_change_;

  TBlockGrid reference_;
  TBlockGrid current_;  // reused: swapped with the reference after each comparison

  int sensitivity_ = 8;
  int color_depth_ = 20;
  int illumination_level_ = kMaxIlluminationLevel;
  bool disabled_ = false;
  bool has_region_ = false;
  TRect region_;
  int region_reference_width_ = 0;
  int region_reference_height_ = 0;

  bool motion_ = false;
  uint32_t largest_difference_ = 0;
  int measured_illumination_ = 0;
  int strong_count_ = 0;
  bool calibrating_ = false;

  bool suspended_ = false;
  int64_t suspend_start_ms_ = 0;
  uint32_t suspend_duration_ms_ = 0;
};

}  // namespace lkp
