#pragma once
// Cameras fed by a separate frame producer of the same user through a shared memory block and a
// named lock (docs/SHARED_MEMORY_CAMERAS.md gives the producer's side).
//
// Block layout (little-endian): 0 unused (4), error text (256, zero-ended unless it fills them;
// a non-zero first byte means an error is waiting), frame size (int32, > 0 while a frame waits),
// unused (32), the frame as a BMP file image from offset 296. The camera writes back 0 into the
// first error byte once it has logged the error, and 0 into the frame size once it has taken the
// frame, valid or not.
//
// TLocalDirectXCamera opens "LKPDX_<device name>" and the lock "LKPDX_<device name>_MTX" at its
// first grab (again after a failure or a change of the device name). Each grab takes the lock
// (5000 ms at most), then the camera lock, takes at most one waiting error or frame (a 24-bit
// frame's rows straight into its bitmap), and leaves both before it converts other frames and
// raises its event. TLocalDXMultiChannelCamera keeps a channel number and takes no frames itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/global_memory_stream.h"
#include "platform/jpeg_codec.h"
#include "surveillance/vs_common_camera.h"
#include "surveillance/vs_dxcamera_frame.h"

namespace lkp {

class TNamedMutex;
class TSharedMapping;
struct TCameraClass;

// The frame storage and accessors both classes share: the last frame's BMP bytes, its bitmap,
// its JPEG (made at quality 90) and its record.
class TLocalDXFrameCamera : public TCommonCamera {
 public:
  static constexpr int kJpegQuality = 90;

  // The BMP bytes as the producer wrote them.
  bool GetFrameBitmap(TStream& stream) override;
  // The pixels straight from the frame's bitmap, without the round trip through its BMP bytes.
  bool CopyFrameTo(TBitmap& bitmap) override;
  // True only when a JPEG is handed out: after a grab that found no new frame there is none.
  bool GetFramePicture(TStream& stream, TCameraFrameInfo& info) override;
  bool GetFrameSize(TRect& rect) override;
  TDateTime GetLastFrameTime() override;
  // Empties the JPEG; the BMP bytes keep the last frame.
  void ResetFrame() override;
  // Commands 2, 3 and 4; executing one only logs it.
  bool SupportsCommand(uint8_t command) override;
  // A frame has been taken and its JPEG made.
  bool HasPicture() override;

 protected:
  // Keeps a decoded frame as the last frame, feeds the enabled detector and makes the JPEG.
  // Swaps rather than copies: `frame` comes back holding the frame before, for the caller to
  // reuse.
  void StoreFrame(std::unique_ptr<TDXFrame>& frame, TDateTime frame_time);

 private:
  void MakeJpegLocked();

  std::unique_ptr<TDXFrame> frame_ = std::make_unique<TDXFrame>();
  TDateTime last_frame_time_ = 0;
  TCameraFrameInfo frame_info_;
  TGlobalMemoryStream jpeg_stream_;
  bool jpeg_pending_ = false;
  TJpegEncoder encoder_;
};

class TLocalDirectXCamera : public TLocalDXFrameCamera {
 public:
  using TDeviceEvent = std::function<void(TCommonCamera& camera)>;

  static constexpr uint32_t kLockTimeoutMs = 5000;
  static constexpr int kErrorOffset = 4;
  static constexpr int kErrorSize = 256;
  static constexpr int kFrameSizeOffset = 260;
  static constexpr int kFrameOffset = 296;
  // The most of a frame taken: far more than any picture a camera makes.
  static constexpr size_t kMaxFrameBytes = 64u << 20;
  // A BMP's file header and the smallest of its picture headers.
  static constexpr uint32_t kSmallestBmp = 14 + 12;

  static const TCameraClass& CameraClass();

  TLocalDirectXCamera();
  ~TLocalDirectXCamera() override;

  // The name, else the device name.
  std::string GetName() override;
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }
  bool GetOption96() override { return false; }
  // Takes at most one waiting frame (true, frame event) or error (logged at level 1, false).
  // Only as many bytes as the BMP declares are taken (at most kMaxFrameBytes). Raises Exception
  // "External DX buffer not found (<block name>)" when there is no block (logged once with the
  // block's file), "Lock external DX buffer timeout" when the lock stays held for 5000 ms,
  // "Invalid external DX frame size (<n>)" for a size beyond the block or the limit, or a block
  // that shrank while the frame was read, and the loader's error for a frame that is not a BMP;
  // the last frame stays in all of these. A block removed (and made again) by its producer is
  // noticed at the next grab and opened again. False at once when entered again while a grab of
  // this camera runs (a message dispatched during the wait), and false without an event when the
  // main thread is asked to quit during the wait.
  bool GrabFrame() override;
  bool IsLocalDevice() override { return true; }
  bool HasDeviceDialog() override { return true; }
  // Calls the device-dialog event when set.
  void ShowDeviceDialog() override;
  // The detector's reset, then the reference-reset event when set.
  void ResetMotionReference() override;

  std::string GetDeviceName();
  void SetDeviceName(const std::string& device_name);
  void SetDeviceDialogEvent(TDeviceEvent event);
  void SetReferenceResetEvent(TDeviceEvent event);

  // The names the producer uses for a device (before "/" becomes "_").
  static std::string BlockNameOf(const std::string& device_name);
  static std::string LockNameOf(const std::string& device_name);

 protected:
  // Device name (int32 length + Windows-1250), option flag (int32 0 or 1, read as true when
  // above 0), four int32 zeros.
  void WriteOwnSettings(TStream& stream) override;
  TApplySettings ReadOwnSettings(TStream& stream) override;

 private:
  enum class TBlockFind { kNothing, kFrame, kBadSize, kTooSmall };

  void OpenBlock();
  // Under both locks: the error or frame waiting in the block, with the write-backs.
  TBlockFind TakeFromBlock(int32_t& frame_size);
  // The BMP's own length when it declares a shorter one than `frame_size`; 0 beyond the limit.
  size_t FrameLengthToTake(int32_t frame_size);

  std::string device_name_;
  bool option_flag_ = false;
  TDeviceEvent on_device_dialog_;
  TDeviceEvent on_reference_reset_;
  // Touched only by the grab, which runs once at a time.
  std::atomic<bool> grabbing_ = false;
  std::string open_device_name_;
  std::unique_ptr<TSharedMapping> block_;
  std::unique_ptr<TNamedMutex> block_lock_;
  bool missing_logged_ = false;
  // The frame as taken from the block; it trades places with the last frame.
  std::unique_ptr<TDXFrame> taken_ = std::make_unique<TDXFrame>();
};

class TLocalDXMultiChannelCamera : public TLocalDXFrameCamera {
 public:
  static const TCameraClass& CameraClass();

  const TCameraClass& GetCameraClass() const override { return CameraClass(); }
  // Resets the frame and returns false: the channel's owner fills it.
  bool GrabFrame() override;

  int32_t GetChannel();
  void SetChannel(int32_t channel);

 protected:
  // Channel number (int32), four int32 zeros.
  void WriteOwnSettings(TStream& stream) override;
  TApplySettings ReadOwnSettings(TStream& stream) override;

 private:
  int32_t channel_ = 0;
};

}  // namespace lkp
