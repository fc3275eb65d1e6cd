/*
 * Implements three camera classes. TLocalDXFrameCamera keeps the latest frame under the camera
 * lock and encodes its JPEG when it is stored, answering bitmap, JPEG, size and time requests from
 * that one frame. TLocalDirectXCamera takes frames from a named shared block written by an outside
 * producer: each grab makes sure the block named after the device is open, takes its named lock,
 * reads the error text or frame size from the header and consumes the frame, then decodes and
 * stores it and fires the frame event. TLocalDXMultiChannelCamera grabs nothing and only keeps a
 * channel number. Own settings are read into closures that apply them later.
 */
#include "surveillance/vs_dxcamera.h"

#include <cstring>
#include <mutex>

#include "base/stream_helpers.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/named_mutex.h"
#include "platform/shared_mapping.h"
#include "platform/streams.h"
#include "platform/windows1250.h"
#include "surveillance/vs_camera_class_manager.h"
#include "surveillance/vs_camera_settings.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

// Four zero ints follow each class's own settings; reading skips the same four, keeping the layout
// fixed.
constexpr int kReservedSettings = 4;

// Size and position both go to zero, so what follows is written from the start.
void EmptyStream(TStream& stream) {
  stream.SetSize(0);
  stream.SetPosition(0);
}

void WriteReservedSettings(TStream& stream) {
  for (int i = 0; i < kReservedSettings; ++i) WriteStreamInt(stream, 0);
}

void ReadReservedSettings(TStream& stream) {
  for (int i = 0; i < kReservedSettings; ++i) ReadStreamInt(stream);
}

// Leaves the named lock however the block was left.
class TBlockOwnership {
 public:
  // Takes a lock that is already acquired: it only releases, never acquires.
  explicit TBlockOwnership(TNamedMutex& lock) : lock_(lock) {}
  ~TBlockOwnership() { lock_.Release(); }
  TBlockOwnership(const TBlockOwnership&) = delete;
  TBlockOwnership& operator=(const TBlockOwnership&) = delete;

 private:
  TNamedMutex& lock_;
};

}  // namespace

// --- TLocalDXFrameCamera ---

bool TLocalDXFrameCamera::GetFrameBitmap(TStream& stream) {
  std::lock_guard guard(CameraLock());
  EmptyStream(stream);
  // False with the stream left empty.
  if (frame_->Empty()) return false;
  frame_->WriteBmp(stream);
  return true;
}

bool TLocalDXFrameCamera::CopyFrameTo(TBitmap& bitmap) {
  std::lock_guard guard(CameraLock());
  if (frame_->Empty()) return false;
  const TBitmap& frame = frame_->Bitmap();
  bitmap.SetSize(frame.Width(), frame.Height());
  // Row by row: the padding of a producer's rows stays out of the copy, as a BMP load leaves it.
  const size_t row_bytes = static_cast<size_t>(frame.Width()) * 3;
  // At 3 bytes a pixel, a 640-pixel-wide frame copies 1920 bytes into each row, whatever the
  // source rows' padding.
  for (int y = 0; y < frame.Height(); ++y)
    std::memcpy(bitmap.ScanLine(y), frame.ScanLine(y), row_bytes);
  return true;
}

bool TLocalDXFrameCamera::GetFramePicture(TStream& stream, TCameraFrameInfo& info) {
  std::lock_guard guard(CameraLock());
  EmptyStream(stream);
  info = {};
  if (frame_->Empty()) return false;
  // When the JPEG is still due (StoreFrame's encode did not complete), it is made here.
  if (jpeg_pending_) MakeJpegLocked();
  // An empty bitmap gives no JPEG, so this can be false even with a frame object.
  if (jpeg_stream_.Size() == 0) return false;
  stream.WriteBuffer(jpeg_stream_.Memory(), jpeg_stream_.Size());
  info = frame_info_;
  return true;
}

bool TLocalDXFrameCamera::GetFrameSize(TRect& rect) {
  std::lock_guard guard(CameraLock());
  if (frame_->Empty()) return false;
  // The bitmap's size, not the record's: every grab's reset zeroes the record's.
  rect = {0, 0, frame_->Bitmap().Width(), frame_->Bitmap().Height()};
  return true;
}

TDateTime TLocalDXFrameCamera::GetLastFrameTime() {
  std::lock_guard guard(CameraLock());
  return last_frame_time_;
}

void TLocalDXFrameCamera::ResetFrame() {
  std::lock_guard guard(CameraLock());
  jpeg_stream_.Clear();
  // The record keeps the time with zero size; the bitmap itself stays, which is why GetFrameSize
  // reads the bitmap.
  frame_info_ = MakeFrameInfo(last_frame_time_, 0, 0, 1);
  ClearThumbnail();
}

bool TLocalDXFrameCamera::SupportsCommand(uint8_t command) {
  return command >= 2 && command <= 4;
}

bool TLocalDXFrameCamera::HasPicture() {
  std::lock_guard guard(CameraLock());
  // A frame whose JPEG is still due does not count as a picture.
  return !frame_->Empty() && !jpeg_pending_;
}

void TLocalDXFrameCamera::StoreFrame(std::unique_ptr<TDXFrame>& frame, TDateTime frame_time) {
  std::lock_guard guard(CameraLock());
  jpeg_pending_ = true;
  // After the swap the caller's pointer holds the previous frame, ready to be filled again.
  std::swap(frame_, frame);
  last_frame_time_ = frame_time;
  const TBitmap& bitmap = frame_->Bitmap();
  frame_info_ = bitmap.Empty() ? TCameraFrameInfo{}
                               : MakeFrameInfo(frame_time, bitmap.Width(), bitmap.Height(), 0);
  ClearThumbnail();
  const auto detector = GetMotionDetector();
  // The detector gets the bitmap under the camera lock, before the JPEG is made.
  if (detector && detector->IsEnabled()) detector->WriteFrame(bitmap);
  MakeJpegLocked();
}

void TLocalDXFrameCamera::MakeJpegLocked() {
  // Cleared first: an empty bitmap leaves no JPEG, and pending ends either way.
  jpeg_stream_.Clear();
  if (!frame_->Bitmap().Empty()) {
    const auto jpeg = encoder_.Encode(frame_->Bitmap(), kJpegQuality);
    jpeg_stream_.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
  }
  jpeg_pending_ = false;
}

// --- TLocalDirectXCamera ---

const TCameraClass& TLocalDirectXCamera::CameraClass() {
  // A function-local static, built once on first use; its factory makes a fresh camera each call.
  static const TCameraClass camera_class{
      "TLocalDirectXCamera",
      []() -> std::unique_ptr<TCommonCamera> { return std::make_unique<TLocalDirectXCamera>(); }};
  return camera_class;
}

TLocalDirectXCamera::TLocalDirectXCamera() = default;
TLocalDirectXCamera::~TLocalDirectXCamera() = default;

std::string TLocalDirectXCamera::GetName() {
  std::lock_guard guard(CameraLock());
  const std::string name = GetStoredName();
  // A stored name wins; without one the device name is shown.
  return name.empty() ? device_name_ : name;
}

std::string TLocalDirectXCamera::BlockNameOf(const std::string& device_name) {
  // The block and its lock are found only by these names built from the device name.
  return "LKPDX_" + device_name;
}

std::string TLocalDirectXCamera::LockNameOf(const std::string& device_name) {
  return "LKPDX_" + device_name + "_MTX";
}

bool TLocalDirectXCamera::GrabFrame() {
  // A grab entered from a message dispatched while this camera's grab waits would release the
  // lock under the outer grab.
  if (grabbing_.exchange(true)) return false;
  // Clears the flag on every exit from the grab, a throw included.
  struct TGrabEnd {
    std::atomic<bool>& grabbing;
    ~TGrabEnd() { grabbing = false; }
  } grab_end{grabbing_};

  TLocalDXFrameCamera::GrabFrame();
  // Empties the JPEG, so a grab that takes nothing leaves no picture to serve until a frame comes.
  ResetFrame();
  OpenBlock();
  // Acquired before the ownership guard exists: a timeout or quit leaves without a release.
  switch (block_lock_->Acquire(kLockTimeoutMs)) {
    case TWaitResult::kSignalled:
      break;
    case TWaitResult::kTimeout:
      throw Exception("Lock external DX buffer timeout");
    case TWaitResult::kQuit:
      return false;
  }
  int32_t frame_size = 0;
  TBlockFind find;
  {
    // The named lock is released when this block ends, before the outcome is acted on; the camera
    // lock is taken inside it.
    const TBlockOwnership owned(*block_lock_);
    std::lock_guard guard(CameraLock());
    find = TakeFromBlock(frame_size);
  }
  switch (find) {
    case TBlockFind::kNothing:
      return false;
    case TBlockFind::kTooSmall:
      // Dropped so the next grab opens the block anew.
      block_.reset();
      throw Exception("External DX buffer not found (" + BlockNameOf(open_device_name_) + ")");
    case TBlockFind::kBadSize:
      throw Exception("Invalid external DX frame size (" + std::to_string(frame_size) + ")");
    case TBlockFind::kFrame:
      break;
  }
  // Decoding and storing run after the named lock is released, so the producer waits only for the
  // copy.
  taken_->Decode();
  // StoreFrame swaps, so taken_ gets the previous frame back for the next grab.
  StoreFrame(taken_, Now());
  FireFrameEvent(false, GetLastFrameTime());
  return true;
}

void TLocalDirectXCamera::OpenBlock() {
  const std::string device_name = GetDeviceName();
  // A new device name or no lock yet: a fresh named lock, and a missing block may be reported
  // again.
  if (device_name != open_device_name_ || !block_lock_) {
    block_.reset();
    block_lock_ = std::make_unique<TNamedMutex>(LockNameOf(device_name));
    open_device_name_ = device_name;
    missing_logged_ = false;
  }
  // A producer that went away removed its block, and one that started again made a new one:
  // the old block would never see a frame again.
  if (block_ && !block_->IsStillNamed()) block_.reset();
  if (block_) return;
  // Empty when no block has that name.
  block_ = TSharedMapping::Open(BlockNameOf(device_name));
  if (block_) {
    missing_logged_ = false;
    return;
  }
  const std::string message = "External DX buffer not found (" + BlockNameOf(device_name) + ")";
  // Once for each time it goes missing: the file a user can look for.
  if (!missing_logged_) {
    PostCameraLog(message + ": " + TSharedMapping::FilePathOf(BlockNameOf(device_name)),
                  kLogProducerError);
    missing_logged_ = true;
  }
  // Thrown every time, though logged only once.
  throw Exception(message);
}

TLocalDirectXCamera::TBlockFind TLocalDirectXCamera::TakeFromBlock(int32_t& frame_size) {
  // Only through ReadAt: a producer may shrink the block at any moment, against its contract,
  // and a plain access beyond the end of the view would kill the process.
  const size_t block_size = block_->SizeNow();
  uint8_t header[kFrameOffset];
  // Too small or unreadable counts as no block: the grab drops it and reports it not found.
  if (block_size < sizeof header || !block_->ReadAt(0, header, sizeof header))
    return TBlockFind::kTooSmall;
  // An error text wins over any frame: it is logged, its first byte cleared so it is told once,
  // and no frame is taken this grab.
  if (header[kErrorOffset] != 0) {
    // strnlen bounds the text to kErrorSize, so a text without its terminating zero ends at the
    // field's end.
    const char* text = reinterpret_cast<const char*>(header + kErrorOffset);
    PostCameraLog("Chyba externího DX procesu: " +
                      Windows1250ToUtf8(std::string_view(text, strnlen(text, kErrorSize))),
                  kLogProducerError);
    const uint8_t no_error = 0;
    block_->WriteAt(kErrorOffset, &no_error, 1);
    return TBlockFind::kNothing;
  }
  frame_size = LoadLittleEndian<int32_t>(header + kFrameSizeOffset);
  // Zero or negative: no frame ready.
  if (frame_size <= 0) return TBlockFind::kNothing;
  // Consume the frame whatever it holds, so a bad one is reported once, not at every grab.
  uint8_t no_frame[4] = {};
  block_->WriteAt(kFrameSizeOffset, no_frame, sizeof no_frame);
  // Checked after consuming: if the data after the header holds 900 bytes, a size of 901 is bad.
  if (static_cast<size_t>(frame_size) > block_size - kFrameOffset) return TBlockFind::kBadSize;
  const size_t length = FrameLengthToTake(frame_size);
  // Zero means longer than kMaxFrameBytes.
  if (length == 0) return TBlockFind::kBadSize;
  // False: the block shrank under the read.
  return taken_->ReadFrom(*block_, kFrameOffset, length) ? TBlockFind::kFrame
                                                         : TBlockFind::kBadSize;
}

size_t TLocalDirectXCamera::FrameLengthToTake(int32_t frame_size) {
  // The BMP says how long it is: a producer's size beyond that is not taken.
  uint8_t file_header[6];
  size_t length = static_cast<size_t>(frame_size);
  if (length >= sizeof file_header && block_->ReadAt(kFrameOffset, file_header, 6) &&
      file_header[0] == 'B' && file_header[1] == 'M') {
    // Producer says 5000 and the BMP declares 4000: 4000 is taken; a declared 6000, or one below
    // kSmallestBmp, leaves 5000.
    const uint32_t declared = LoadLittleEndian<uint32_t>(file_header + 2);
    if (declared >= kSmallestBmp && declared < length) length = declared;
  }
  // Zero signals too long; TakeFromBlock counts it as a bad size.
  return length <= kMaxFrameBytes ? length : 0;
}

void TLocalDirectXCamera::ShowDeviceDialog() {
  TDeviceEvent event;
  {
    std::lock_guard guard(CameraLock());
    // Copied under the lock and called outside it, so a handler may call back into the camera.
    event = on_device_dialog_;
  }
  if (event) event(*this);
}

void TLocalDirectXCamera::ResetMotionReference() {
  TLocalDXFrameCamera::ResetMotionReference();
  TDeviceEvent event;
  {
    std::lock_guard guard(CameraLock());
    event = on_reference_reset_;
  }
  if (event) event(*this);
}

std::string TLocalDirectXCamera::GetDeviceName() {
  std::lock_guard guard(CameraLock());
  return device_name_;
}

void TLocalDirectXCamera::SetDeviceName(const std::string& device_name) {
  std::lock_guard guard(CameraLock());
  device_name_ = device_name;
}

void TLocalDirectXCamera::SetDeviceDialogEvent(TDeviceEvent event) {
  std::lock_guard guard(CameraLock());
  on_device_dialog_ = std::move(event);
}

void TLocalDirectXCamera::SetReferenceResetEvent(TDeviceEvent event) {
  std::lock_guard guard(CameraLock());
  on_reference_reset_ = std::move(event);
}

void TLocalDirectXCamera::WriteOwnSettings(TStream& stream) {
  // Name, flag as 0 or 1, then four reserved ints; ReadOwnSettings reads the same order.
  WriteCameraText(stream, device_name_);
  WriteStreamInt(stream, option_flag_ ? 1 : 0);
  WriteReservedSettings(stream);
}

TCommonCamera::TApplySettings TLocalDirectXCamera::ReadOwnSettings(TStream& stream) {
  auto device_name = ReadCameraText(stream);
  // Any value above zero reads as set.
  const bool option_flag = ReadStreamInt(stream) > 0;
  ReadReservedSettings(stream);
  // Nothing changes while reading: the closure applies the values, so a read that throws midway
  // leaves the camera as it was.
  return [this, device_name = std::move(device_name), option_flag] {
    // A missing name keeps the current device name.
    if (device_name) device_name_ = *device_name;
    option_flag_ = option_flag;
  };
}

// --- TLocalDXMultiChannelCamera ---

const TCameraClass& TLocalDXMultiChannelCamera::CameraClass() {
  static const TCameraClass camera_class{"TLocalDXMultiChannelCamera",
                                         []() -> std::unique_ptr<TCommonCamera> {
                                           return std::make_unique<TLocalDXMultiChannelCamera>();
                                         }};
  return camera_class;
}

bool TLocalDXMultiChannelCamera::GrabFrame() {
  TLocalDXFrameCamera::GrabFrame();
  ResetFrame();
  // Always false: this class takes no frame, it only resets the record.
  return false;
}

int32_t TLocalDXMultiChannelCamera::GetChannel() {
  std::lock_guard guard(CameraLock());
  return channel_;
}

void TLocalDXMultiChannelCamera::SetChannel(int32_t channel) {
  std::lock_guard guard(CameraLock());
  channel_ = channel;
}

void TLocalDXMultiChannelCamera::WriteOwnSettings(TStream& stream) {
  WriteStreamInt(stream, channel_);
  WriteReservedSettings(stream);
}

TCommonCamera::TApplySettings TLocalDXMultiChannelCamera::ReadOwnSettings(TStream& stream) {
  const int32_t channel = ReadStreamInt(stream);
  ReadReservedSettings(stream);
  // Applied only when the returned closure runs, as for the DirectX camera.
  return [this, channel] { channel_ = channel; };
}

}  // namespace lkp
