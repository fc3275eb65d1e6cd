#pragma once
// The base of every picture source: IP cameras, shared-memory cameras, TCommProtocolCamera.
//
// Threads: one worker thread drives a camera (SetConnection, Open, repeated ResetFrame and
// GrabFrame, Close, in the subclasses); other threads read its pictures (GetFrameBitmap,
// GetFramePicture, GetJpegThumbnail) and abort grabs (CancelGrab, which only sets flags). Every
// accessor runs under the camera's re-entrant lock; subclasses take it (CameraLock) around
// multi-step updates and store each frame under it.
//
// Events are std::function values, read under the lock and called after it is left, so a handler
// may call back into the camera:
//   - frame event: once per grab that reached a verdict, on the grabbing thread;
//   - log event: on the thread that created the camera, when that thread dispatches its messages.
//     PostCameraLog may be called from any thread: the text travels as a message to a hidden
//     window of the creating thread and never makes the poster wait. A throwing handler is ignored;
//   - OnChange: after name, active, recording and detector changes, on the changing thread;
//   - progress event: step codes of a grab, on the grabbing thread.
// The camera must be destroyed on the thread that created it (it owns that thread's window);
// texts still queued then are dropped.
//
// Settings: SaveToStream / LoadFromStream write and read the record of
// surveillance/vs_camera_settings.h followed by the subclass's own fields (WriteOwnSettings /
// ReadOwnSettings). Both are all or nothing: the whole record is read first, then applied; and
// made first, then written.
//
// Classes: each concrete class has a static CameraClass() entry (name and factory,
// surveillance/vs_camera_class_manager.h) that GetCameraClass returns; its unit adds the entry to
// the start-up list in surveillance/vs_camera_registrations.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/global_memory_stream.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/critical_section.h"
#include "platform/date_time.h"
#include "platform/jpeg_codec.h"
#include "platform/messages.h"
#include "surveillance/vs_camera_frame_info.h"

namespace lkp {

class TCameraCommandScheduler;
class TCameraTextIntoImage;
class TMotionDetector;
class TStream;
struct TCameraClass;

// What CreateState keeps and ApplyState restores.
class TCommonCameraState {
 public:
  TCommonCameraState(bool recording, int32_t camera_number)
      : recording_(recording), camera_number_(camera_number) {}
  bool Recording() const { return recording_; }
  int32_t CameraNumber() const { return camera_number_; }

 private:
  bool recording_;
  int32_t camera_number_;
};

// Log levels the cameras use.
enum TCameraLogLevel : uint8_t {
  kLogInformation = 0,    // recording started or stopped, commands sent, header lines
  kLogProducerError = 1,  // errors the external shared-memory producer reports
  kLogConnection = 6,     // connection and request failures
};

class TCommonCamera {
 public:
  using TFrameEvent = std::function<void(TCommonCamera& camera, bool failed, TDateTime frame_time)>;
  using TLogEvent =
      std::function<void(TCommonCamera& camera, const std::string& text, uint8_t level)>;
  using TChangeEvent = std::function<void(TCommonCamera& camera)>;
  using TProgressEvent = std::function<void(TCommonCamera& camera, int step_code)>;

  static constexpr int kThumbnailWidth = 200;
  static constexpr int kThumbnailHeight = 150;
  static constexpr int kThumbnailQuality = 90;

  TCommonCamera();
  virtual ~TCommonCamera();
  TCommonCamera(const TCommonCamera&) = delete;
  TCommonCamera& operator=(const TCommonCamera&) = delete;

  // --- Virtual operations ---
  // The name, else the class's own default ("TCommonCamera" here).
  virtual std::string GetName();
  // While set, IP cameras report grabs as failed without decoding.
  virtual bool GetActive();
  virtual void SetActive(bool active);  // OnChange when it changes
  virtual const TCameraClass& GetCameraClass() const = 0;
  // A byte kept in the settings record; nothing reads it.
  virtual bool GetOption96();
  virtual void SetOption96(bool option);
  // The last frame as a JPEG of at most 200 x 150 (aspect kept, nearest-neighbour, quality 90),
  // made at most once per frame and copied to every caller (the stream is emptied first). False,
  // with the stream untouched, when there is no frame.
  virtual bool GetJpegThumbnail(TStream& stream);
  // The last frame as a BMP file into `stream` (emptied first); false when there is none.
  virtual bool GetFrameBitmap(TStream& stream);
  // The last frame's pixels into `bitmap` (its memory reused while the size stays); false, with
  // `bitmap` untouched, when there is none. The base goes through GetFrameBitmap.
  virtual bool CopyFrameTo(TBitmap& bitmap);
  // The same, for a caller that consumes each frame once: a camera may hand its own pixels over
  // and keep `bitmap`'s memory for its next frame. The base copies.
  virtual bool TakeFrame(TBitmap& bitmap);
  // The last JPEG into `stream` (emptied first) and its record; false when there is none.
  virtual bool GetFramePicture(TStream& stream, TCameraFrameInfo& info);
  // (0, 0, width, height) of the last frame; false when there is none.
  virtual bool GetFrameSize(TRect& rect);
  virtual TDateTime GetLastFrameTime() = 0;
  // Empties the last frame before a grab; overrides fill the frame record with MakeFrameInfo(
  // GetLastFrameTime(), 0, 0, 1) and call ClearThumbnail.
  virtual void ResetFrame() = 0;
  // One grab; the base only clears the thumbnail and returns false.
  virtual bool GrabFrame();
  // Raises EConvertError for a text without a Windows-1250 form, with nothing written.
  void SaveToStream(TStream& stream);
  // All or nothing: a failure raises its error and leaves the camera as it was. A record saved
  // while recording calls StartRecording once it has been applied.
  void LoadFromStream(TStream& stream);
  // Creates the detector (of `mode`, with its defaults) when there is none, then OnChange.
  virtual void EnableMotionDetector(uint8_t mode);
  // Creates the overlay with its four default items when there is none.
  virtual void EnsureTextIntoImage();
  virtual bool HasMotorControl();
  virtual bool SupportsCommand(uint8_t command);
  // Directions 0 left, 1 right, 2 down, 3 up, 4 left-down, 5 right-down, 6 left-up, 7 right-up.
  virtual void Move(uint8_t direction);
  // The base logs "Odeslán požadavek <command>" at level 0.
  virtual void ExecuteCommand(uint8_t command);
  // The recording flag; with motion gating on and a detector, whether the detector is enabled
  // and not suspended instead.
  virtual bool IsRecording();
  virtual bool IsMotionDetectorActive();
  // Both act only when IsRecording says otherwise: set or clear the flag, OnChange, and log
  // "Záznam obrazu spuštěn" / "Záznam obrazu zastaven" at level 0.
  virtual void StartRecording();
  virtual void StopRecording();
  virtual bool HasPicture() = 0;
  virtual bool GetExtraInfo(uint32_t& value);
  virtual std::unique_ptr<TCommonCameraState> CreateState();
  virtual void ApplyState(const TCommonCameraState& state);
  virtual bool IsLocalDevice();
  // Abandons a running grab from another thread; only sets flags, never waits.
  virtual void CancelGrab();
  virtual bool HasDeviceDialog();
  virtual void ShowDeviceDialog();
  // The detector's next frame becomes its reference.
  virtual void ResetMotionReference();

  // --- Fields and events ---
  void SetFrameEvent(TFrameEvent event);
  void SetLogEvent(TLogEvent event);
  void SetChangeEvent(TChangeEvent event);
  void SetProgressEvent(TProgressEvent event);
  void SetName(const std::string& name);  // OnChange when it changes
  int32_t GetCameraNumber();              // set only by loading the settings record
  // Shared, so a caller keeps what it holds when a load replaces them.
  std::shared_ptr<TMotionDetector> GetMotionDetector();
  std::shared_ptr<TCameraTextIntoImage> GetTextIntoImage();
  TCameraCommandScheduler& GetScheduler() { return *scheduler_; }

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

  // Any thread: an empty text gives no log event.
  void PostCameraLog(const std::string& text, uint8_t level);
  void FireFrameEvent(bool failed, TDateTime frame_time);
  void DoChange();
  void DoProgress(int step_code);

  // The abort flag: set by CancelGrab and by a WM_TIMER of the camera's window; grabs test it.
  bool IsTimerTick();
  void SetTimerTick(bool tick);

  // Raise EReadError "Stream read error" / EWriteError "Stream write error" when they differ.
  static void CheckRead(int64_t got, int64_t expected);
  static void CheckWrite(int64_t got, int64_t expected);

 protected:
  using TApplySettings = std::function<void()>;

  TCriticalSection& CameraLock() { return lock_; }
  // The name as set or loaded, empty when none (GetName falls back to a default).
  std::string GetStoredName();
  // The camera's hidden window on the creating thread (for timers).
  HWND Handle() const { return window_; }
  // Writes the subclass's fields behind the common record; runs under the camera lock.
  virtual void WriteOwnSettings(TStream&) {}
  // Reads the subclass's fields without changing anything and returns what applies them (run
  // under the camera lock, must not throw). An override calls its base's first and returns a
  // step that runs the base's step too.
  virtual TApplySettings ReadOwnSettings(TStream&) { return {}; }
  // The record of a frame of this camera now: recording, detector and motor bytes filled in.
  TCameraFrameInfo MakeFrameInfo(TDateTime frame_time, int32_t width, int32_t height,
                                 uint8_t status);
  // A new frame: the next GetJpegThumbnail makes a new thumbnail.
  void ClearThumbnail();

 private:
  LRESULT WindowProc(TMessage& message);
  bool IsRecordingLocked();

  TCriticalSection lock_;
  HWND window_ = 0;
  std::shared_ptr<TCameraTextIntoImage> text_into_image_;
  TFrameEvent on_frame_;
  TLogEvent on_log_;
  TChangeEvent on_change_;
  bool active_ = false;
  TProgressEvent on_progress_;
  bool motion_gating_ = true;
  bool reserved_a_ = false;
  bool option96_ = false;
  uint8_t reserved_b_ = 0;
  bool reserved_c_ = false;
  std::unique_ptr<TCameraCommandScheduler> scheduler_;
  uint8_t reserved_d_ = 0;
  bool timer_tick_ = false;
  std::string name_;
  int32_t camera_number_ = 0;
  std::shared_ptr<TMotionDetector> motion_detector_;
  TBitmap frame_bitmap_;
  TBitmap thumbnail_bitmap_;
  TGlobalMemoryStream frame_stream_;
  bool recording_ = false;
  TJpegEncoder thumbnail_encoder_;
  bool thumbnail_made_ = false;
  std::vector<uint8_t> thumbnail_;
};

}  // namespace lkp
