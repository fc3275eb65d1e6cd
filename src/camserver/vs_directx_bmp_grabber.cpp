// The device side of the capture manager: the device list, opening and choosing devices, formats,
// inputs and dialogs.

#include "camserver/vs_directx_bmp_grabber.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>

#include "platform/capture_device_dialog.h"
#include "platform/exceptions.h"

namespace lkp {

const std::array<const char*, 14> kDeviceDialogNames = {
    "Video Format",     "Video Source",      "Video Display",        "Video Capture Filter",
    "Video Crossbar",   "TV Tuner",          "Audio Capture Filter", "Audio Crossbar",
    "TV Audio",         "Video Capture Pin", "Video Preview Pin",    "Audio Capture Pin",
    "Video Compressor", "Audio Compressor"};

namespace {

// The text raised when a name matches neither a listed device nor an opened one.
constexpr const char* kDeviceNotExists = "Video device not exists";

bool IsBlank(const std::string& text) {
  // True when every character is a space or a control character, and for an empty name too;
  // Enumerate leaves such devices out.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  // The lengths are compared first, so strncasecmp over a.size() covers both whole strings; "cam"
  // and "camera" do not match.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The exact name first, so that "Cam" and "CAM" each find their own entry; then ignoring case.
template <class List, class NameOf>
int IndexOfName(const List& list, const std::string& name, NameOf name_of) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (name_of(list[i]) == name) return static_cast<int>(i);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (SameTextIgnoringCase(name_of(list[i]), name)) return static_cast<int>(i);
  }
  // -1 when neither the exact pass nor the case-ignoring pass finds the name.
  return -1;
}

}  // namespace

std::string ConnectorTypeText(int connector_type) {
  static const std::array<const char*, 15> kVideoConnectors = {
      "Video_Tuner",         "Video_Composite",       "Video_SVideo", "Video_RGB",   "Video_YRYBY",
      "Video_SerialDigital", "Video_ParallelDigital", "Video_SCSI",   "Video_AUX",   "Video_1394",
      "Video_USB",           "VideoDecoder",          "VideoEncoder", "Video_SCART", "Video_Black"};
  // Types 1 to 15 index the table, so 3 gives "Video_SVideo"; 4096 to 4105 give an empty text, and
  // any other value gives "Unknown".
  if (connector_type >= 1 && connector_type <= 15) return kVideoConnectors[connector_type - 1];
  if (connector_type >= 4096 && connector_type <= 4105) return "";
  return "Unknown";
}

// --- TVideoDevice ---

TVideoDevice::TVideoDevice(std::string display_name, std::shared_ptr<TCaptureDevice> device)
    : display_name_(std::move(display_name)), device_(std::move(device)) {}

std::string TVideoDevice::DisplayName() {
  std::lock_guard lock(lock_);
  return display_name_;
}

bool TVideoDevice::CopyFrameToBitmap(TBitmap& bitmap) {
  std::lock_guard lock(lock_);
  // No frame has been stored yet: returns false and leaves the bitmap untouched.
  if (frame_stream_.Size() == 0) return false;
  // Rewinds so the bitmap loads from the start, whatever position the stream was left at.
  frame_stream_.Seek(0, TSeekOrigin::soBeginning);
  bitmap.LoadFromStream(frame_stream_);
  return true;
}

void TVideoDevice::StoreFrame(const TBitmapInfoHeader& header, std::span<const uint8_t> bits) {
  std::lock_guard lock(lock_);
  // Cleared first so that a smaller frame leaves no tail of a larger earlier one.
  frame_stream_.Clear();
  SaveDibToStream(header, bits, frame_stream_);
}

bool TVideoDevice::Interleaved() {
  std::lock_guard lock(lock_);
  return device_->CurrentFormat().major_type == TCaptureMajorType::kInterleaved;
}

int TVideoDevice::FormatCount() {
  std::lock_guard lock(lock_);
  // An interleaved device offers four fixed sizes in place of its own capability list.
  return Interleaved() ? 4 : device_->CapabilityCount();
}

TCaptureCapability TVideoDevice::FormatInfo(int index) {
  static constexpr std::array<std::pair<int, int>, 4> kInterleavedSizes = {
      {{720, 576}, {360, 288}, {180, 144}, {88, 72}}};
  std::lock_guard lock(lock_);
  if (Interleaved()) {
    // at() raises std::out_of_range for an index outside 0 to 3; index 1 gives 360x288 at 24 bits.
    const auto [width, height] = kInterleavedSizes.at(index);
    return {TCaptureMajorType::kUnknown, TCaptureSubtype::kNone, width, height, 24};
  }
  TCaptureCapability capability = device_->Capability(index);
  // A negative width or height is reported as its magnitude, so -480 becomes 480.
  capability.width = std::abs(capability.width);
  capability.height = std::abs(capability.height);
  return capability;
}

int32_t TVideoDevice::SetFormatByIndex(int index) {
  std::lock_guard lock(lock_);
  // Refused for an interleaved device or an index out of range; otherwise the device's own result
  // is returned, and SetCurrentFormat logs any nonzero value.
  if (Interleaved() || index < 0 || index >= device_->CapabilityCount()) return kFormatIndexRefused;
  return device_->SetFormat(index);
}

// --- TVideoDeviceManager: devices ---

TVideoDeviceManager::TVideoDeviceManager() : TVideoDeviceManager(SystemCaptureBackends()) {}

TVideoDeviceManager::TVideoDeviceManager(TCaptureBackends backends)
    : backends_(std::move(backends)) {
  // The hidden window's messages go to WindowProc, and the window is created before the grabber
  // that is given it; the device list is filled at once so names are ready after construction.
  window_ = AllocateHWnd([this](TMessage& message) { return WindowProc(message); });
  grabber_ = std::make_unique<TSampleGrabberCB>(window_);
  Enumerate();
}

void TVideoDeviceManager::Enumerate() {
  // The list is rebuilt from scratch on each call, across every backend in order.
  device_list_.clear();
  for (const std::shared_ptr<TCaptureBackend>& backend : backends_) {
    for (TCaptureDeviceEntry& entry : backend->Enumerate()) {
      if (IsBlank(entry.friendly_name)) continue;
      // Counts earlier entries with the same friendly name: the first keeps the plain name, the
      // second gets " (2)", the third " (3)".
      const auto same = std::count_if(device_list_.begin(), device_list_.end(),
                                      [&](const TCapDeviceInfo& listed) {
                                        return listed.friendly_name == entry.friendly_name;
                                      });
      std::string display_name = entry.friendly_name;
      if (same > 0) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, " (%d)", static_cast<int>(same + 1));
        display_name += suffix;
      }
      // Keeps the backend and moniker so that OpenDevice can open the entry later.
      device_list_.push_back(
          {entry.friendly_name, std::move(display_name), backend, std::move(entry.moniker)});
    }
  }
}

void TVideoDeviceManager::GetDeviceNames(TStringList& names) {
  std::lock_guard lock(lock_);
  names.Clear();
  // Adds display names, suffixes included, in list order.
  for (const TCapDeviceInfo& info : device_list_) names.Add(info.display_name);
}

int TVideoDeviceManager::IndexOfOpenDevice(const std::string& name) {
  std::lock_guard lock(lock_);
  // A listed name stands for its own device, whatever the case of the others.
  const int listed =
      IndexOfName(device_list_, name, [](const TCapDeviceInfo& info) { return info.display_name; });
  auto name_of = [](const std::unique_ptr<TVideoDevice>& device) { return device->DisplayName(); };
  // The name matches no listed device: search the opened devices by name, exact first, then
  // ignoring case.
  if (listed < 0) return IndexOfName(opened_devices_, name, name_of);
  // For a listed name, only an exact match with that entry's display name counts, so "Cam" never
  // picks the device opened as "CAM".
  for (size_t i = 0; i < opened_devices_.size(); ++i) {
    if (name_of(opened_devices_[i]) == device_list_[listed].display_name)
      return static_cast<int>(i);
  }
  return -1;
}

TVideoDevice* TVideoDeviceManager::FindOpenDevice(const std::string& name) {
  const int index = IndexOfOpenDevice(name);
  // The devices are held by unique_ptr, so the pointer survives later opens, but not CloseDevices.
  return index >= 0 ? opened_devices_[index].get() : nullptr;
}

TVideoDevice& TVideoDeviceManager::OpenDeviceOrRaise(const std::string& name) {
  TVideoDevice* device = FindOpenDevice(name);
  if (!device) throw Exception(kDeviceNotExists);
  return *device;
}

TVideoDevice* TVideoDeviceManager::OpenDevice(const std::string& name) {
  std::lock_guard lock(lock_);
  // While the frame thread runs, nothing is opened or torn down and the result is nullptr.
  if (frame_thread_) return nullptr;
  // A device already open is returned as it is, without TearDown.
  if (TVideoDevice* opened = FindOpenDevice(name)) return opened;
  // TearDown runs before the name is looked up, so it happens even when the name then raises.
  TearDown();
  const int listed =
      IndexOfName(device_list_, name, [](const TCapDeviceInfo& info) { return info.display_name; });
  if (listed < 0) throw Exception(kDeviceNotExists);
  const TCapDeviceInfo& info = device_list_[listed];
  // The backend opens the device by its moniker; the dialogs it offers are worked out once, here,
  // and cached on the device.
  auto device = std::make_unique<TVideoDevice>(info.display_name, info.backend->Open(info.moniker));
  device->SetOfferedDialogs(ComputeDialogs(*device));
  opened_devices_.push_back(std::move(device));
  return opened_devices_.back().get();
}

TVideoDevice* TVideoDeviceManager::ActivateDevice(const std::string& name) {
  std::lock_guard lock(lock_);
  // Unlike OpenDevice, which returns nullptr during capture, this raises.
  if (frame_thread_) throw Exception("Video engine is running - cannot activate device");
  current_index_ = IndexOfOpenDevice(name);
  // A device that is already open becomes current by its index.
  if (current_index_ >= 0) return opened_devices_[current_index_].get();
  return OpenDevice(name);
}

void TVideoDeviceManager::CloseDevices() {
  // Capture is stopped outside the lock; then the stream is torn down and every opened device is
  // released.
  StopCapture();
  std::lock_guard lock(lock_);
  TearDown();
  opened_devices_.clear();
}

void TVideoDeviceManager::PrepareCurrentDevice() {
  std::lock_guard lock(lock_);
  // Does nothing when no device is current.
  if (current_index_ >= 0) PrepareDevice(current_index_, false);
}

// --- Formats, inputs, dialogs ---

void TVideoDeviceManager::GetMediaFormats(const std::string& name, TIndexedTexts& formats) {
  std::lock_guard lock(lock_);
  // The list is cleared first, so it stays empty when the name raises.
  formats.clear();
  TVideoDevice& device = OpenDeviceOrRaise(name);
  for (int i = 0; i < device.FormatCount(); ++i) {
    const TCaptureCapability info = device.FormatInfo(i);
    const bool listed_subtype =
        info.subtype == TCaptureSubtype::kRGB24 || info.subtype == TCaptureSubtype::kYUY2;
    // Only RGB24 or YUY2 formats up to 800x800 are listed, with their capability index so a choice
    // maps back; 640x480 YUY2 is listed, 1280x720 is not.
    if (listed_subtype && info.width <= 800 && info.height <= 800) {
      formats.push_back({CaptureFormatText(info), i});
    }
  }
}

std::string TVideoDeviceManager::GetCurrentFormat() {
  std::lock_guard lock(lock_);
  // An empty text when no device is current.
  if (!current_device_) return "";
  return CaptureFormatText(current_device_->Device().CurrentFormat());
}

void TVideoDeviceManager::SetCurrentFormat(int capability_index) {
  std::lock_guard lock(lock_);
  if (!current_device_) return;
  // The chosen index is recorded before the attempt, so it stays recorded even when the device
  // refuses it.
  current_device_->SetChosenFormatIndex(capability_index);
  if (const int32_t code = current_device_->SetFormatByIndex(capability_index)) {
    LogFormatFailure(code);
  }
}

void TVideoDeviceManager::LogFormatFailure(int32_t code) {
  char hex[16];
  // The code as eight uppercase hex digits, so -1 shows as FFFFFFFF.
  std::snprintf(hex, sizeof hex, "%.8X", static_cast<uint32_t>(code));
  Log(std::string("Not possible to change media format - capture error ") + hex, 0);
}

void TVideoDeviceManager::GetVideoInputs(const std::string& name, TIndexedTexts& inputs) {
  std::lock_guard lock(lock_);
  inputs.clear();
  for (const TVideoInput& input : OpenDeviceOrRaise(name).Device().VideoInputs()) {
    // Each input is paired with its connector type number, which gives its text.
    inputs.push_back({ConnectorTypeText(input.connector_type), input.connector_type});
  }
}

TDeviceDialogs TVideoDeviceManager::GetDeviceDialogs(const std::string& name) {
  std::lock_guard lock(lock_);
  // Returns the mask cached when the device was opened.
  return OpenDeviceOrRaise(name).OfferedDialogs();
}

// Sets one bit per page the device has, at the position of that dialog kind.
TDeviceDialogs TVideoDeviceManager::ComputeDialogs(TVideoDevice& device) {
  TDeviceDialogs dialogs = 0;
  TCaptureDevice& capture = device.Device();
  if (HasCaptureDialogPage(capture, TCaptureDialogPage::kProperties))
    dialogs |= 1u << kDialogVideoCaptureFilter;
  if (HasCaptureDialogPage(capture, TCaptureDialogPage::kCrossbar))
    dialogs |= 1u << kDialogVideoCrossbar;
  if (HasCaptureDialogPage(capture, TCaptureDialogPage::kPin))
    dialogs |= 1u << kDialogVideoCapturePin;
  return dialogs;
}

void TVideoDeviceManager::ShowDeviceDialog(const std::string& name, int kind, QWidget* owner) {
  std::lock_guard lock(lock_);
  if (frame_thread_) return;
  TVideoDevice* device = &OpenDeviceOrRaise(name);
  // The current, prepared device keeps streaming under its dialog; another device's dialog
  // takes the stream down and builds it again afterwards.
  int rebuild_index = -1;
  if (device != current_device_) {
    // current_index_ may be -1, and then nothing is rebuilt.
    rebuild_index = current_index_;
    TearDown();
  }
  // Kinds outside 0 to 15, or ones whose bit is clear, show nothing, but the teardown and rebuild
  // around them still happen.
  const bool offered = kind >= 0 && kind <= 15 && (device->OfferedDialogs() >> kind) & 1u;
  try {
    if (offered) {
      // Any offered kind other than the filter and crossbar kinds opens the pin page.
      const TCaptureDialogPage page = kind == kDialogVideoCaptureFilter
                                          ? TCaptureDialogPage::kProperties
                                      : kind == kDialogVideoCrossbar ? TCaptureDialogPage::kCrossbar
                                                                     : TCaptureDialogPage::kPin;
      ShowCaptureDeviceDialog(device->Device(), page, owner);
    }
  } catch (...) {
    // Rebuilds also when the dialog raises, then passes the exception on.
    if (rebuild_index >= 0) PrepareDevice(rebuild_index, false);
    throw;
  }
  if (rebuild_index >= 0) PrepareDevice(rebuild_index, false);
}

void TVideoDeviceManager::Log(const std::string& text, int level) {
  TLogEvent on_log;
  {
    std::lock_guard lock(lock_);
    on_log = on_log_;
  }
  // The handler is copied under the lock and called outside it; without a handler the message is
  // raised as an Exception.
  if (!on_log) throw Exception(text);
  on_log(text, level);
}

void TVideoDeviceManager::SetOnFrame(TFrameEvent on_frame) {
  std::lock_guard lock(lock_);
  on_frame_ = std::move(on_frame);
}

void TVideoDeviceManager::SetOnLog(TLogEvent on_log) {
  std::lock_guard lock(lock_);
  on_log_ = std::move(on_log);
}

void TVideoDeviceManager::SetOnThreadEnded(TThreadEndedEvent on_thread_ended) {
  std::lock_guard lock(lock_);
  on_thread_ended_ = std::move(on_thread_ended);
}

}  // namespace lkp
