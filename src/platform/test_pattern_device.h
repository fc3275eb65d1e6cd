#pragma once
// The synthetic capture device "Test pattern": a still background with a red marker at the top
// left, a moving object and the frame counter drawn large, at the chosen size and rate, so that
// motion detection and JPEG round trips can be checked without a camera. Tests configure it:
// names, capabilities, refused formats, inputs, controls, failures, and a step mode where each
// frame is pushed by the test.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bitmap.h"
#include "platform/capture_backend.h"

namespace lkp {

enum class TTestFrameFault { kNone, kShort };

// The control that switches the moving object on and off.
constexpr uint32_t kTestPatternMotionControl = 1;

struct TTestPatternDeviceConfig {
  std::string name = "Test pattern";
  std::vector<TCaptureCapability> capabilities = DefaultCapabilities();
  std::map<int, int32_t> refused_formats;  // capability index -> the code SetFormat returns
  std::vector<TVideoInput> inputs;
  std::vector<TCaptureControl> controls = DefaultControls();
  int frames_per_second = 25;  // 0: a frame as soon as one is wanted
  bool step_mode = false;      // frames only through PushFrame
  bool fail_open = false;
  bool fail_start = false;
  bool short_frames = false;  // every frame cut to half its size

  // 320x240, 640x480 and 800x600, each in RGB24 and YUY2.
  static std::vector<TCaptureCapability> DefaultCapabilities();
  // The moving object's switch.
  static std::vector<TCaptureControl> DefaultControls();
};

struct TTestPatternConfig {
  std::vector<TTestPatternDeviceConfig> devices;
  static TTestPatternConfig Default() { return {{TTestPatternDeviceConfig{}}}; }
};

class TTestPatternDevice : public TCaptureDevice {
 public:
  explicit TTestPatternDevice(TTestPatternDeviceConfig config);
  ~TTestPatternDevice() override;

  int CapabilityCount() override;
  TCaptureCapability Capability(int index) override;
  TCaptureCapability CurrentFormat() override;
  int32_t SetFormat(int index) override;
  std::vector<TVideoInput> VideoInputs() override;
  int CurrentInput() override;
  void SetInput(int index) override;
  std::vector<TCaptureControl> Controls() override;
  void SetControl(uint32_t id, int32_t value) override;
  void Start(TCaptureSink& sink) override;
  void Stop() override;
  TCaptureState State() override;

  // Step mode: queues one frame; the streaming thread hands it over once the sink wants one.
  void PushFrame(TTestFrameFault fault = TTestFrameFault::kNone);
  // Frames the sink has received since the device was opened.
  int64_t FramesDelivered();

 private:
  void Stream();
  void Deliver(TTestFrameFault fault);
  // Draws the background of a new picture size and finds the rows frames draw over.
  void Prepare(int width, int height);
  // The background with the moving object and the counter drawn over it, in `picture_`.
  void Render(int width, int height, int64_t frame_number, bool motion);

  const TTestPatternDeviceConfig config_;
  std::mutex mutex_;  // guards everything below but the streaming thread's own buffers
  std::condition_variable changed_;
  int format_index_ = 0;
  int input_index_ = 0;
  std::vector<TCaptureControl> controls_;
  std::deque<TTestFrameFault> pushed_;
  TCaptureSink* sink_ = nullptr;
  bool stopping_ = false;
  int64_t frame_number_ = 0;
  int64_t frames_delivered_ = 0;
  std::thread thread_;

  // The streaming thread's own.
  TBitmap background_;
  TBitmap picture_;
  std::vector<uint8_t> packed_;  // `picture_` as YUY2; empty until a YUY2 frame of its size
  int first_drawn_row_ = 0;
  int end_drawn_row_ = 0;
};

class TTestPatternBackend : public TCaptureBackend {
 public:
  explicit TTestPatternBackend(TTestPatternConfig config);

  std::vector<TCaptureDeviceEntry> Enumerate() override;
  std::shared_ptr<TCaptureDevice> Open(const std::string& moniker) override;

  // The device last opened from configuration entry `index`, while it lives (tests).
  std::shared_ptr<TTestPatternDevice> OpenedDevice(size_t index);

 private:
  const TTestPatternConfig config_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<TTestPatternDevice>> opened_;
};

}  // namespace lkp
