#pragma once
// Network cameras: TCommonIPCamera holds the connection data, one TKvTCPClient and the last
// received JPEG with its decoded picture; TCommonHttpIpCamera asks over HTTP for a multipart
// picture stream (one part a grab, the newest waiting one) or for one JPEG per connection.
//
// Threads: the camera thread calls SetConnection, Open, ResetFrame, GrabFrame and Close; any
// thread reads pictures (copied under the camera lock, where every frame is stored) and calls
// CancelGrab, which only sets the abort flag and cancels the connection's read. Bodies are read
// into the grabbing thread's own buffers and decoded outside the lock.
//
// Abort: CancelGrab sets the flag whether or not a grab runs; the grab that it ends clears it, so
// an abort given between grabs ends the next one. Only a grab clears its busy flag. CancelForGood
// is the abort of a camera being given up: it is never cleared, and it also ends a connect.
//
// Frame events: failed = false only for a grab that stored a newly decoded picture.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/global_memory_stream.h"
#include "base/kv_tcp_client.h"
#include "platform/bitmap.h"
#include "platform/jpeg_codec.h"
#include "surveillance/vs_common_camera.h"
#include "surveillance/vs_ipcam_parts.h"
#include "surveillance/vs_ipcam_reader.h"
#include "surveillance/vs_ipcam_request.h"

namespace lkp {

class TIpcHeaderList;

class TCommonIPCamera : public TCommonCamera {
 public:
  static constexpr int32_t kSettingsVersion = 1;
  enum TStreamMode : uint8_t { kMjpegStream = 0, kSingleJpeg = 1 };

  static const TCameraClass& CameraClass();

  TCommonIPCamera();
  ~TCommonIPCamera() override;

  virtual std::string GetHost();
  virtual std::string GetUserName();
  virtual std::string GetPassword();
  virtual int GetPort();
  virtual std::string GetModelName();
  virtual void SetConnection(const std::string& host, const std::string& user_name, int port,
                             const std::string& password);
  // Connects unless connected (then with the abort flag cleared).
  virtual void Open();
  virtual void Close();

  void SetStreamMode(uint8_t mode);
  uint8_t GetStreamMode();

  // Decodes `jpeg` and, when it decodes, keeps it as the last frame of `frame_time` (JPEG bytes,
  // picture, frame record with status 1) and hands the picture to an enabled detector. The bytes
  // are kept by exchanging blocks: `jpeg` then holds the frame before, for the caller to reuse. A
  // JPEG that does not decode keeps nothing and raises "IPCam/ProcessJpegBuffer: " + the reason.
  void ProcessJpegBuffer(TGlobalMemoryStream& jpeg, TDateTime frame_time);

  std::string GetName() override;
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }
  // The last picture as a BMP file; without one the stream is emptied and the result is false.
  bool GetFrameBitmap(TStream& stream) override;
  bool CopyFrameTo(TBitmap& bitmap) override;
  // Hands the picture's pixels over; later readers get it decoded again from its JPEG.
  bool TakeFrame(TBitmap& bitmap) override;
  bool GetFramePicture(TStream& stream, TCameraFrameInfo& info) override;
  bool GetFrameSize(TRect& rect) override;
  TDateTime GetLastFrameTime() override;
  void ResetFrame() override;
  bool HasPicture() override;
  void CancelGrab() override;
  // Ends the grab, connect or name lookup in progress, and fails every later one at once: the
  // camera is being given up (its thread is asked to end). Any thread.
  void CancelForGood();

 protected:
  TIpcTarget Target();
  TKvTCPClient& Client() { return client_; }
  // Connects unless connected; `clear_abort`: a new connection forgets an earlier cancel.
  void ConnectClient(bool clear_abort);
  bool Aborted() { return cancelled_for_good_.load() || IsTimerTick(); }
  // Ends a grab: the busy flag and an abort that ended it are cleared.
  void EndGrab(bool& busy);
  // Sets the busy flag; false when another grab holds it.
  bool BeginGrab(bool& busy);
  // Decodes `body` unless the active flag is set and says whether a new picture was stored;
  // `body` then holds the bytes of the picture before (ProcessJpegBuffer).
  bool StorePicture(TGlobalMemoryStream& body, TDateTime frame_time);
  // The request on a short-lived connection of its own; the answer is not read.
  void SendOnOwnConnection(const std::string& request_bytes);

  void WriteOwnSettings(TStream& stream) override;
  TApplySettings ReadOwnSettings(TStream& stream) override;
  // Reads the IP camera's fields and gives their record version to a subclass that reads more.
  TApplySettings ReadIpSettings(TStream& stream, int32_t& version);

 private:
  // Decodes the kept JPEG again into picture_ when a taker has the picture's pixels.
  void RestorePictureLocked();

  std::string host_;
  int port_ = 80;
  std::string user_name_;
  std::string password_;
  uint8_t stream_mode_ = kMjpegStream;
  TKvTCPClient client_;
  std::atomic<bool> cancelled_for_good_{false};
  TGlobalMemoryStream jpeg_stream_;
  TBitmap picture_;
  // Kept apart from the bitmap, whose memory the next decode reuses.
  bool has_picture_ = false;
  // picture_ holds a taker's old memory instead of the picture.
  bool picture_handed_over_ = false;
  // The grabbing thread's detector reads picture_ outside the lock: a take copies meanwhile.
  bool detector_reading_ = false;
  TJpegDecoder restore_decoder_;  // under the camera lock
  TCameraFrameInfo frame_info_;
  TDateTime last_frame_time_ = 0;
  // The grabbing thread's.
  TJpegDecoder decoder_;
  TBitmap decoded_;
};

class TCommonHttpIpCamera : public TCommonIPCamera {
 public:
  TCommonHttpIpCamera();

  // The request line that starts a picture transfer.
  virtual std::string GetStreamRequest() = 0;
  // The request sent first on its own connection in the single-JPEG mode; none here.
  virtual std::string GetPreCommand() { return {}; }
  virtual std::string GetSnapshotRequest() = 0;

  // MJPEG: sends the stream request and accepts only a multipart/x-mixed-replace answer. Single
  // JPEG: sends the pre-command and the request and keeps the image/jpeg body of the answer,
  // which ends at its length (a camera keeping the connection open is not waited for). A wrong
  // content type logs its headers and raises "IPC HTTP: Invalid data received from IP camera";
  // an error status, an empty body, a declared length beyond the picture limit or an answer cut
  // short of its declared length raise EIPCameraRefreshFailed saying so; a cancel raises
  // EKvReadCancelled.
  void Open() override;
  void Close() override;
  // One picture: the newest part waiting on the stream, or the body Open received. A stream
  // whose Open failed is opened again first. A part without a usable length, with no whole
  // picture waiting behind it, raises EIPCameraRefreshFailed.
  bool GrabFrame() override;
  bool HasPicture() override;

 protected:
  // Header lines to the camera log.
  void LogHeaders(const TIpcHeaderList& headers);
  TIpcAnswerReader& Reader() { return reader_; }
  TNewestPicture& Pictures() { return pictures_; }
  bool& Busy() { return busy_; }

 private:
  void OpenStream();
  void OpenSingle();
  // Raises for a cancel, an error status or another content type than `content_type`.
  void CheckAnswer(const TIpcHeaderList& headers, std::string_view content_type);
  bool GrabStreamPart(TDateTime frame_time);
  bool GrabSingle(TDateTime frame_time);

  bool busy_ = false;             // under the camera lock
  bool stream_open_ = false;      // the camera thread's
  TGlobalMemoryStream received_;  // single JPEG: the body Open kept; under the camera lock
  TIpcAnswerReader reader_;
  TNewestPicture pictures_;
};

}  // namespace lkp
