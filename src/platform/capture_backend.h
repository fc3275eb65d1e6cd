#pragma once
// The capture backend interface: what the capture manager needs of a driver. A backend lists its
// devices (a friendly name and an opaque moniker each) and opens them; a device describes its
// formats, video inputs and controls and streams frames to a sink on a thread of its own.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lkp {

enum class TCaptureMajorType { kVideo, kInterleaved, kUnknown };

// The named subtypes in the order of the manager's name table, then the ones it does not list.
enum class TCaptureSubtype {
  kNone,
  kYVU9,
  kY411,
  kY41P,
  kYUY2,
  kYVYU,
  kUYVY,
  kY211,
  kRGB24,  // B, G, R bytes
  kRGB32,  // B, G, R, unused
  kRGB565,
  kRGB555,
  kARGB32,
  kMJPG,
  kOther,
};

struct TCaptureCapability {
  TCaptureMajorType major_type = TCaptureMajorType::kVideo;
  TCaptureSubtype subtype = TCaptureSubtype::kNone;
  int width = 0;
  int height = 0;
  int bit_count = 0;
  bool operator==(const TCaptureCapability&) const = default;
};

// The bits per pixel a subtype has (24 for MJPEG, the size it decodes to; 0 when unknown).
int SubtypeBitCount(TCaptureSubtype subtype);

// "Video 640x480x24b (RGB24)": major type, size and bit count, then the subtype's name when the
// name table has it.
std::string CaptureFormatText(const TCaptureCapability& capability);

// An input of the device's crossbar; the connector type numbers are those of the physical
// connector table (2 composite, 3 S-Video, 11 USB...).
struct TVideoInput {
  int connector_type = 0;
  std::string name;  // the driver's own name, for the input chooser
};

enum class TCaptureControlKind { kInteger, kBoolean, kMenu };

struct TCaptureControl {
  uint32_t id = 0;
  std::string name;
  TCaptureControlKind kind = TCaptureControlKind::kInteger;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 1;
  int32_t default_value = 0;
  int32_t value = 0;
  std::vector<std::string> menu_items;  // kMenu: the text of value minimum + i
};

// One frame as the device made it: rows top-down, `stride` bytes apart (packed formats); MJPEG
// frames are one compressed picture.
struct TCaptureFrame {
  TCaptureSubtype subtype = TCaptureSubtype::kNone;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::span<const uint8_t> data;
};

// Receives the frames of a streaming device, on the device's streaming thread.
class TCaptureSink {
 public:
  virtual ~TCaptureSink() = default;
  // False while no frame is wanted; a device may then skip decoding and drawing.
  virtual bool Wanted() = 0;
  // For devices that make frames on demand: waits up to `timeout_ms` for a frame to be wanted.
  virtual bool WaitUntilWanted(uint32_t timeout_ms) = 0;
  virtual void OnFrame(const TCaptureFrame& frame) = 0;
};

enum class TCaptureState { kStopped, kRunning };

class TCaptureDevice {
 public:
  virtual ~TCaptureDevice() = default;

  // Capabilities by stable index.
  virtual int CapabilityCount() = 0;
  virtual TCaptureCapability Capability(int index) = 0;
  virtual TCaptureCapability CurrentFormat() = 0;
  // 0, or the device's error code; also while streaming.
  virtual int32_t SetFormat(int index) = 0;

  // Empty when the device has no crossbar.
  virtual std::vector<TVideoInput> VideoInputs() = 0;
  virtual int CurrentInput() = 0;
  virtual void SetInput(int index) = 0;

  virtual std::vector<TCaptureControl> Controls() = 0;
  virtual void SetControl(uint32_t id, int32_t value) = 0;

  // Streams to `sink` until Stop; raises when the device cannot start. The sink must outlive
  // the stream.
  virtual void Start(TCaptureSink& sink) = 0;
  // After it returns the sink is called no more. Stopping a stopped device does nothing.
  virtual void Stop() = 0;
  virtual TCaptureState State() = 0;
};

struct TCaptureDeviceEntry {
  std::string friendly_name;
  std::string moniker;
};

class TCaptureBackend {
 public:
  virtual ~TCaptureBackend() = default;
  virtual std::vector<TCaptureDeviceEntry> Enumerate() = 0;
  // Raises when the device cannot be opened.
  virtual std::shared_ptr<TCaptureDevice> Open(const std::string& moniker) = 0;
};

using TCaptureBackends = std::vector<std::shared_ptr<TCaptureBackend>>;

// The machine's backends: its V4L2 devices, then the synthetic "Test pattern".
TCaptureBackends SystemCaptureBackends();

}  // namespace lkp
