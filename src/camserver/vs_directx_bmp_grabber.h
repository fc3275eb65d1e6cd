#pragma once
// The capture manager: finds the machine's capture devices, opens and chooses one, lists its
// formats, inputs and dialogs, and delivers its frames as bitmaps at a chosen interval.
//
// One frame's road: the frame thread arms the grabber; the device's streaming thread converts the
// next frame into the sample buffer and posts it to the manager's window; the thread that created
// the manager swaps the sample out of the grabber and writes it, as a bitmap file, into the
// device; the frame thread hands the device to the frame callback. Ten failed conversions in a
// row stop capturing.
//
// Locks: the manager's before the grabber's or the device's; the grabber's is never held while
// another is taken.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/global_memory_stream.h"
#include "platform/bitmap.h"
#include "platform/capture_backend.h"
#include "platform/capture_pixels.h"
#include "platform/critical_section.h"
#include "platform/messages.h"
#include "platform/string_list.h"
#include "platform/waitable_event.h"

class QWidget;

namespace lkp {

class TVideoDeviceManager;
class TDeviceThread;

// A text with the number it stands for (a capability index, a connector type).
struct TIndexedText {
  std::string text;
  int value = 0;
  bool operator==(const TIndexedText&) const = default;
};
using TIndexedTexts = std::vector<TIndexedText>;

struct TCapDeviceInfo {
  std::string friendly_name;
  std::string display_name;  // unique among the listed devices
  std::shared_ptr<TCaptureBackend> backend;
  std::string moniker;
};

// Dialog kinds 0..15, as bits of a set.
using TDeviceDialogs = uint16_t;
constexpr int kDialogVideoCaptureFilter = 3;
constexpr int kDialogVideoCrossbar = 4;
constexpr int kDialogVideoCapturePin = 9;
extern const std::array<const char*, 14> kDeviceDialogNames;

// "Video_Composite" and the rest of the physical connector table; empty for audio connectors.
std::string ConnectorTypeText(int connector_type);

// One opened device: its latest frame as a bitmap file, and its formats.
class TVideoDevice {
 public:
  TVideoDevice(std::string display_name, std::shared_ptr<TCaptureDevice> device);

  std::string DisplayName();
  TCaptureDevice& Device() { return *device_; }

  // Loads `bitmap` from the latest frame; false, leaving it as it is, when there is none yet.
  bool CopyFrameToBitmap(TBitmap& bitmap);
  // Replaces the latest frame with a bottom-up 24-bit DIB; raises as SaveDibToStream does.
  void StoreFrame(const TBitmapInfoHeader& header, std::span<const uint8_t> bits);

  // An interleaved (DV) device offers four fixed sizes and cannot change format.
  bool Interleaved();
  int FormatCount();
  TCaptureCapability FormatInfo(int index);
  // 0, or the device's code; an interleaved device or an index out of range gives
  // kFormatIndexRefused.
  int32_t SetFormatByIndex(int index);
  static constexpr int32_t kFormatIndexRefused = static_cast<int32_t>(0x80070057);

  int ChosenFormatIndex() const { return chosen_format_index_; }
  void SetChosenFormatIndex(int index) { chosen_format_index_ = index; }
  TDeviceDialogs OfferedDialogs() const { return offered_dialogs_; }
  void SetOfferedDialogs(TDeviceDialogs dialogs) { offered_dialogs_ = dialogs; }

 private:
  TCriticalSection lock_;  // the frame stream and the name
  TGlobalMemoryStream frame_stream_;
  std::string display_name_;
  std::shared_ptr<TCaptureDevice> device_;
  TDeviceDialogs offered_dialogs_ = 0;
  int chosen_format_index_ = -1;
};

// Takes one frame per arming from the streaming device and keeps it as a bottom-up 24-bit
// bitmap until the manager's thread draws it.
class TSampleGrabberCB : public TCaptureSink {
 public:
  explicit TSampleGrabberCB(HWND window) : window_(window) {}

  bool Wanted() override;
  bool WaitUntilWanted(uint32_t timeout_ms) override;
  void OnFrame(const TCaptureFrame& frame) override;

  // Arms unless armed already or a taken frame still waits for drawing.
  void Arm();
  void Disarm();
  // Swaps the taken frame's DIB with `bits` (whose block the next frame reuses); false when no
  // frame was taken, raises when it cannot be drawn. Either way the frame is done with and the
  // grabber may be armed again.
  bool TakeSample(TBitmapInfoHeader& header, std::vector<uint8_t>& bits);
  // Counts a failed conversion; true when the count has passed nine.
  bool CountFailure();
  void ResetErrors();
  // Frees the sample memory and forgets any taken frame.
  void FreeSample();

 private:
  const HWND window_;
  std::mutex mutex_;
  std::condition_variable armed_changed_;
  bool armed_ = false;
  bool sample_taken_ = false;  // taken and posted, not yet drawn
  int error_count_ = 0;
  TBitmapInfoHeader header_;
  std::vector<uint8_t> sample_;
  std::string sample_error_;  // why the taken frame could not be converted
  TFrameToDibConverter converter_;
};

class TVideoDeviceManager {
 public:
  using TFrameEvent = std::function<void(TVideoDeviceManager& manager, TVideoDevice& device)>;
  using TLogEvent = std::function<void(const std::string& text, int level)>;
  using TThreadEndedEvent = std::function<void(TVideoDeviceManager& manager)>;

  // The machine's devices.
  TVideoDeviceManager();
  explicit TVideoDeviceManager(TCaptureBackends backends);
  ~TVideoDeviceManager();
  TVideoDeviceManager(const TVideoDeviceManager&) = delete;
  TVideoDeviceManager& operator=(const TVideoDeviceManager&) = delete;

  // --- Devices ---
  void GetDeviceNames(TStringList& names);
  // Among the opened devices, by display name ignoring case; -1 when not opened.
  int IndexOfOpenDevice(const std::string& name);
  // Null while capturing. Raises "Video device not exists" for a name not listed.
  TVideoDevice* OpenDevice(const std::string& name);
  // Makes the opened device of that name the current one; opens it when it is not opened.
  TVideoDevice* ActivateDevice(const std::string& name);
  void CloseDevices();
  void PrepareCurrentDevice();

  // --- Formats, inputs, dialogs ---
  // The RGB24 and YUY2 formats up to 800 x 600, each with its capability index.
  void GetMediaFormats(const std::string& name, TIndexedTexts& formats);
  std::string GetCurrentFormat();
  void SetCurrentFormat(int capability_index);
  // The crossbar's inputs, each with its connector type.
  void GetVideoInputs(const std::string& name, TIndexedTexts& inputs);
  TDeviceDialogs GetDeviceDialogs(const std::string& name);
  void ShowDeviceDialog(const std::string& name, int kind, QWidget* owner);

  // --- Capturing ---
  // Interval 0 delivers every frame. Raises when the first device cannot be prepared.
  void StartCapture(int interval_ms);
  void StopCapture();
  bool IsCapturing();
  void PrepareDevice(int index, bool preview);
  // How long StartCapture lets a started device settle (1500 ms unless changed).
  void SetSettleTimeMs(uint32_t settle_ms);

  void SetOnFrame(TFrameEvent on_frame);
  void SetOnLog(TLogEvent on_log);
  void SetOnThreadEnded(TThreadEndedEvent on_thread_ended);

 private:
  friend class TDeviceThread;

  static constexpr uint32_t kMsgSample = WM_USER + 1;
  static constexpr uint32_t kMsgTooManyErrors = WM_USER + 3;
  static constexpr uint32_t kMsgThreadEnded = WM_USER + 4;

  void Enumerate();
  TVideoDevice* FindOpenDevice(const std::string& name);
  TVideoDevice& OpenDeviceOrRaise(const std::string& name);
  TDeviceDialogs ComputeDialogs(TVideoDevice& device);
  void TearDown();
  // PrepareDevice up to the settle wait, under the lock; returns how long to let the started
  // device settle (0: nothing was started).
  uint32_t StartDevice(int index, bool preview);
  void LogFormatFailure(int32_t code);
  void Log(const std::string& text, int level);
  LRESULT WindowProc(TMessage& message);
  void ConvertSample();

  // Frame-thread side.
  int FrameIntervalMs();
  void DeliverFrame(const TDeviceThread& thread);
  void FrameThreadEnded(const TDeviceThread& thread);
  static bool IsFrameThread(const TDeviceThread& thread);

  TCaptureBackends backends_;
  std::vector<TCapDeviceInfo> device_list_;
  std::vector<std::unique_ptr<TVideoDevice>> opened_devices_;
  TCriticalSection lock_;
  std::shared_ptr<TDeviceThread> frame_thread_;
  std::shared_ptr<TDeviceThread> last_thread_;  // the last one started, until the manager ends
  HWND window_ = 0;
  std::unique_ptr<TSampleGrabberCB> grabber_;
  TVideoDevice* current_device_ = nullptr;
  std::atomic<bool> frame_ready_{false};
  TEvent frame_wake_{false};  // auto-reset: a frame is ready or a stop is asked
  // The manager's thread's own: the last frame taken from the grabber.
  TBitmapInfoHeader sample_header_;
  std::vector<uint8_t> sample_;
  int current_index_ = -1;
  TFrameEvent on_frame_;
  TLogEvent on_log_;
  TThreadEndedEvent on_thread_ended_;
  int frame_interval_ms_ = 0;
  bool starting_ = false;
  bool stop_during_start_ = false;
  TEvent settle_wake_;  // ends the settle wait early when a stop is asked meanwhile
  uint32_t settle_ms_ = 1500;
};

}  // namespace lkp
