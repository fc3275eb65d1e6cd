/*
 * Simulates a video capture device for tests. Each frame is a checkered background with a bouncing
 * square and a frame counter, handed to a sink from a worker thread as RGB24 or as packed YUY2.
 * TTestPatternBackend lists the configured devices under monikers built from their index, and
 * keeps weak references to the devices it opened so that tests can reach them. One mutex guards
 * the format, input, controls, counters, pushed faults and stop flag. The drawing buffers are used
 * only inside Deliver, which only the worker thread calls. Start replaces any running thread, and
 * Stop joins the thread before it drops the sink.
 */
#include "platform/test_pattern_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/canvas.h"
#include "platform/exceptions.h"

namespace lkp {

namespace {

constexpr char kMonikerPrefix[] = "testpattern:";
// How long the on-demand modes wait for a wanted frame before they look at a stop request.
constexpr uint32_t kWantedWaitMs = 20;

// The inverse of the cameras' BT.601 studio range, for rows [first_row, end_row) of `picture`;
// `packed` is sized to the whole picture and its other rows are left as they are.
void BgrToYuy2(const TBitmap& picture, int first_row, int end_row, std::vector<uint8_t>& packed) {
  const int width = picture.Width();
  // Two pixels share four bytes (Y0 U Y1 V), so an odd width rounds up: width 5 gives 3 pairs,
  // which is 12 bytes per row.
  const int row_bytes = (width + 1) / 2 * 4;
  packed.resize(static_cast<size_t>(row_bytes) * picture.Height());
  for (int y = first_row; y < end_row; ++y) {
    const uint8_t* source = picture.ScanLine(y);
    uint8_t* dest = packed.data() + static_cast<size_t>(y) * row_bytes;
    for (int x = 0; x < width; x += 2, dest += 4) {
      const uint8_t* p0 = source + x * 3;
      // The last pixel of an odd-width row is paired with itself.
      const uint8_t* p1 = x + 1 < width ? p0 + 3 : p0;
      auto luma = [](const uint8_t* p) {
        // Reads B, G, R in the bitmap's byte order. White gives (220 * 255 + 128) / 256 + 16 =
        // 235, and black gives 16.
        return static_cast<uint8_t>((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) / 256 + 16);
      };
      // Chroma is computed once per pair, from the average of the pair's two pixels.
      const int b = (p0[0] + p1[0]) / 2;
      const int g = (p0[1] + p1[1]) / 2;
      const int r = (p0[2] + p1[2]) / 2;
      dest[0] = luma(p0);
      // The coefficients of U and V each sum to 0, so any gray (r = g = b) gives U = V = 128.
      dest[1] = static_cast<uint8_t>((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
      dest[2] = luma(p1);
      dest[3] = static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
    }
  }
}

int ObjectSize(int height) {
  // The square is at least 16 pixels. At height 240 it is 48 pixels, its top is 120 - 24 = 96, and
  // the counter starts at row 160.
  return std::max(16, height / 5);
}

int ObjectTop(int height) {
  return height / 2 - ObjectSize(height) / 2;
}

int CounterTop(int height) {
  return height * 2 / 3;
}

TFont CounterFont(int height) {
  TFont font;
  font.size = std::max(8, height / 8);
  font.bold = true;
  font.color = RGB(255, 255, 255);
  return font;
}

void DrawBackground(TBitmap& background) {
  const int width = background.Width();
  const int height = background.Height();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = background.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // The checkers are 40-pixel squares. Blue and red change between light and dark squares, and
      // green ramps from 60 at the top toward 180 at the bottom.
      const bool light = ((x / 40) + (y / 40)) % 2 == 0;
      row[x * 3 + 0] = static_cast<uint8_t>(light ? 150 : 110);
      row[x * 3 + 1] = static_cast<uint8_t>(60 + 120 * y / std::max(height, 1));
      row[x * 3 + 2] = static_cast<uint8_t>(light ? 70 : 40);
    }
  }
  TCanvas canvas(background);
  canvas.SetBrush(RGB(255, 0, 0));
  // A red square in the top-left corner, width / 20 pixels on a side and at least 8: width 320
  // gives 16.
  const int marker = std::max(8, width / 20);
  canvas.FillRect({0, 0, marker, marker});
}

}  // namespace

std::vector<TCaptureCapability> TTestPatternDeviceConfig::DefaultCapabilities() {
  std::vector<TCaptureCapability> capabilities;
  // Three sizes times two subtypes give six capabilities, ordered by size, with RGB24 before YUY2
  // at each size.
  for (auto [width, height] : {std::pair{320, 240}, {640, 480}, {800, 600}}) {
    for (TCaptureSubtype subtype : {TCaptureSubtype::kRGB24, TCaptureSubtype::kYUY2}) {
      capabilities.push_back(
          {TCaptureMajorType::kVideo, subtype, width, height, SubtypeBitCount(subtype)});
    }
  }
  return capabilities;
}

std::vector<TCaptureControl> TTestPatternDeviceConfig::DefaultControls() {
  return {{kTestPatternMotionControl,
           "Moving object",
           TCaptureControlKind::kBoolean,
           0,
           1,
           1,
           1,
           1,
           {}}};
}

TTestPatternDevice::TTestPatternDevice(TTestPatternDeviceConfig config)
    : config_(std::move(config)), controls_(config_.controls) {}

TTestPatternDevice::~TTestPatternDevice() {
  Stop();
}

int TTestPatternDevice::CapabilityCount() {
  return static_cast<int>(config_.capabilities.size());
}

TCaptureCapability TTestPatternDevice::Capability(int index) {
  if (index < 0 || index >= CapabilityCount()) throw EListError("Capability index out of range");
  return config_.capabilities[index];
}

TCaptureCapability TTestPatternDevice::CurrentFormat() {
  std::lock_guard lock(mutex_);
  if (config_.capabilities.empty()) return {};
  return config_.capabilities[format_index_];
}

int32_t TTestPatternDevice::SetFormat(int index) {
  constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);
  // An index out of range gives kInvalidArgument, and a format listed in refused_formats gives its
  // configured code. Only success changes format_index_.
  if (index < 0 || index >= CapabilityCount()) return kInvalidArgument;
  if (auto refused = config_.refused_formats.find(index); refused != config_.refused_formats.end())
    return refused->second;
  std::lock_guard lock(mutex_);
  format_index_ = index;
  return 0;
}

std::vector<TVideoInput> TTestPatternDevice::VideoInputs() {
  return config_.inputs;
}

int TTestPatternDevice::CurrentInput() {
  std::lock_guard lock(mutex_);
  return input_index_;
}

void TTestPatternDevice::SetInput(int index) {
  if (index < 0 || index >= static_cast<int>(config_.inputs.size()))
    throw EListError("Video input index out of range");
  std::lock_guard lock(mutex_);
  input_index_ = index;
}

std::vector<TCaptureControl> TTestPatternDevice::Controls() {
  std::lock_guard lock(mutex_);
  return controls_;
}

void TTestPatternDevice::SetControl(uint32_t id, int32_t value) {
  std::lock_guard lock(mutex_);
  for (TCaptureControl& control : controls_) {
    // The value is clamped into the control's range. An unknown id changes nothing, and every
    // control carrying the id is set.
    if (control.id == id) control.value = std::clamp(value, control.minimum, control.maximum);
  }
}

void TTestPatternDevice::Start(TCaptureSink& sink) {
  if (config_.fail_start) throw Exception(config_.name + " cannot start streaming");
  // Stop runs before the lock is taken, because it locks mutex_ itself and joins a thread that
  // needs the lock. So at most one worker uses the sink.
  Stop();
  std::lock_guard lock(mutex_);
  sink_ = &sink;
  stopping_ = false;
  thread_ = std::thread([this] { Stream(); });
}

void TTestPatternDevice::Stop() {
  {
    std::lock_guard lock(mutex_);
    // When no thread runs there is nothing to stop, and sink_ is left as it is.
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  // Wakes a step-mode wait or a timed wait, so the thread sees stopping_ at once.
  changed_.notify_all();
  thread_.join();
  std::lock_guard lock(mutex_);
  // sink_ is cleared only after the join, when no frame can still be on its way to it.
  sink_ = nullptr;
}

TCaptureState TTestPatternDevice::State() {
  std::lock_guard lock(mutex_);
  return thread_.joinable() ? TCaptureState::kRunning : TCaptureState::kStopped;
}

void TTestPatternDevice::PushFrame(TTestFrameFault fault) {
  {
    std::lock_guard lock(mutex_);
    pushed_.push_back(fault);
  }
  changed_.notify_all();
}

int64_t TTestPatternDevice::FramesDelivered() {
  std::lock_guard lock(mutex_);
  return frames_delivered_;
}

void TTestPatternDevice::Stream() {
  using Clock = std::chrono::steady_clock;
  const TTestFrameFault usual =
      config_.short_frames ? TTestFrameFault::kShort : TTestFrameFault::kNone;
  // At 30 frames per second the period is 33333 microseconds. A rate of 0 selects the on-demand
  // branch below.
  const auto period = std::chrono::microseconds(
      config_.frames_per_second > 0 ? 1000000 / config_.frames_per_second : 0);
  auto next_frame = Clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Both step mode and a rate of 0 deliver only when the sink wants a frame. Step mode also
    // needs a pushed fault and uses up one per frame.
    if (config_.step_mode || config_.frames_per_second == 0) {
      if (config_.step_mode && pushed_.empty()) {
        changed_.wait(lock);
        continue;
      }
      // The lock is dropped around the sink call so that PushFrame, Stop and the setters are not
      // held up. The bounded wait returns control to the loop, which then rechecks stopping_.
      lock.unlock();
      const bool wanted = sink_->WaitUntilWanted(kWantedWaitMs);
      lock.lock();
      // stopping_ is checked again after relocking, because Stop may have come during the wait.
      if (!wanted || stopping_) continue;
      TTestFrameFault fault = usual;
      if (config_.step_mode) {
        fault = pushed_.front();
        pushed_.pop_front();
      }
      ++frame_number_;
      lock.unlock();
      Deliver(fault);
      lock.lock();
      continue;
    }
    // Sleeps until the frame is due. A Stop notification ends both the wait and the loop.
    if (changed_.wait_until(lock, next_frame, [this] { return stopping_; })) break;
    next_frame += period;
    // A late thread catches up by dropping frames, as a camera does.
    if (next_frame < Clock::now()) next_frame = Clock::now() + period;
    // The counter advances even when the sink does not take the frame, so the drawn numbers show
    // the frames that were skipped.
    ++frame_number_;
    lock.unlock();
    if (sink_->Wanted()) Deliver(usual);
    lock.lock();
  }
}

void TTestPatternDevice::Deliver(TTestFrameFault fault) {
  TCaptureCapability format;
  int64_t frame_number = 0;
  bool motion = true;
  {
    // The format, frame number and motion setting are read together under the lock, so drawing
    // runs unlocked on one consistent set of values. Motion stays on when no such control exists.
    std::lock_guard lock(mutex_);
    if (!config_.capabilities.empty()) format = config_.capabilities[format_index_];
    frame_number = frame_number_;
    for (const TCaptureControl& control : controls_) {
      if (control.id == kTestPatternMotionControl) motion = control.value != 0;
    }
  }
  if (format.width <= 0 || format.height <= 0) return;
  const bool new_size =
      background_.Width() != format.width || background_.Height() != format.height;
  // Only a size change redraws the background and recomputes the rows that Render touches.
  if (new_size) Prepare(format.width, format.height);
  Render(format.width, format.height, frame_number, motion);

  // The frame points into the device's own buffers, which the next Render overwrites.
  TCaptureFrame frame{TCaptureSubtype::kRGB24,
                      format.width,
                      format.height,
                      picture_.Stride(),
                      {picture_.Bits(), static_cast<size_t>(picture_.BitsSize())}};
  if (format.subtype == TCaptureSubtype::kYUY2) {
    // The other rows were packed when a frame of this size first went out as YUY2.
    const bool whole = new_size || packed_.empty();
    BgrToYuy2(picture_, whole ? 0 : first_drawn_row_, whole ? format.height : end_drawn_row_,
              packed_);
    frame.subtype = TCaptureSubtype::kYUY2;
    frame.stride = (format.width + 1) / 2 * 4;
    frame.data = packed_;
  }
  // Example: a 320x240 YUY2 frame has 640 * 240 = 153600 bytes, of which a short frame hands over
  // 76800.
  if (fault == TTestFrameFault::kShort) frame.data = frame.data.first(frame.data.size() / 2);
  sink_->OnFrame(frame);
  std::lock_guard lock(mutex_);
  // The frame is counted only after OnFrame has returned.
  ++frames_delivered_;
}

void TTestPatternDevice::Prepare(int width, int height) {
  background_.SetSize(width, height);
  DrawBackground(background_);
  picture_ = background_;
  // Emptying packed_ makes the next YUY2 frame convert every row.
  packed_.clear();
  TCanvas canvas(picture_);
  canvas.SetFont(CounterFont(height));
  // Room above and below the counter's line for anti-aliased edges.
  const int line_height = canvas.TextExtent("0").cy;
  const int margin = line_height / 4 + 2;
  // Example at height 240 with text 36 pixels tall: margin = 36 / 4 + 2 = 11, the first row is
  // min(96, 160 - 11) = 96, and the end row is min(240, max(144, 160 + 36 + 11)) = 207.
  first_drawn_row_ = std::max(0, std::min(ObjectTop(height), CounterTop(height) - margin));
  end_drawn_row_ = std::min(height, std::max(ObjectTop(height) + ObjectSize(height),
                                             CounterTop(height) + line_height + margin));
}

void TTestPatternDevice::Render(int width, int height, int64_t frame_number, bool motion) {
  // Only the drawn rows differ from the background: put them back rather than the whole picture.
  for (int y = first_drawn_row_; y < end_drawn_row_; ++y) {
    std::memcpy(picture_.ScanLine(y), background_.ScanLine(y), picture_.Stride());
  }
  TCanvas canvas(picture_);
  if (motion) {
    const int size = ObjectSize(height);
    const int travel = std::max(1, width - size);
    // The square moves 8 pixels per frame, out and then back. At width 320 and height 240, travel
    // is 320 - 48 = 272, so frame 40 gives step 320 % 544 = 320, which is past travel, so x = 544
    // - 320 = 224.
    const int step = static_cast<int>(frame_number * 8 % (2 * travel));
    const int x = step < travel ? step : 2 * travel - step;
    const int y = ObjectTop(height);
    canvas.SetBrush(RGB(255, 230, 0));
    canvas.FillRect({x, y, x + size, y + size});
  }
  canvas.SetFont(CounterFont(height));
  // A clear brush leaves the pattern visible behind the digits.
  canvas.SetBrush(0, TBrushStyle::bsClear);
  canvas.TextOut(width / 10, CounterTop(height), std::to_string(frame_number));
}

TTestPatternBackend::TTestPatternBackend(TTestPatternConfig config)
    : config_(std::move(config)), opened_(config_.devices.size()) {}

std::vector<TCaptureDeviceEntry> TTestPatternBackend::Enumerate() {
  std::vector<TCaptureDeviceEntry> entries;
  for (size_t i = 0; i < config_.devices.size(); ++i) {
    // The second device, for instance, gets the moniker "testpattern:1".
    entries.push_back({config_.devices[i].name, kMonikerPrefix + std::to_string(i)});
  }
  return entries;
}

std::shared_ptr<TCaptureDevice> TTestPatternBackend::Open(const std::string& moniker) {
  const std::string prefix = kMonikerPrefix;
  size_t index = config_.devices.size();
  // Any other moniker keeps index at the device count, which is out of range and raises below.
  if (moniker.starts_with(prefix)) index = std::stoul(moniker.substr(prefix.size()));
  if (index >= config_.devices.size()) throw Exception("No test pattern device " + moniker);
  const TTestPatternDeviceConfig& config = config_.devices[index];
  if (config.fail_open) throw Exception(config.name + " cannot be opened");
  // Each Open builds a new device from a copy of the configuration, and opened_ keeps only the
  // latest one for that index.
  auto device = std::make_shared<TTestPatternDevice>(config);
  std::lock_guard lock(mutex_);
  opened_[index] = device;
  return device;
}

std::shared_ptr<TTestPatternDevice> TTestPatternBackend::OpenedDevice(size_t index) {
  std::lock_guard lock(mutex_);
  // An index out of range, or a device that has already been destroyed, gives null.
  return index < opened_.size() ? opened_[index].lock() : nullptr;
}

}  // namespace lkp
