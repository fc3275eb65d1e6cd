#pragma once
// The server's monitoring: it captures the chosen device at the chosen interval, keeps the latest
// frame as a bitmap and as one JPEG, listens for consoles and answers each console's requests on
// that console's own thread. The main window shows what it reports.
//
// Each frame is encoded once, whatever the number of consoles, and stored as an immutable buffer;
// a reply sends the buffer that was current when the request came, outside the frame lock, so a
// new frame never waits for a slow console and one console never waits for another. A console
// that stops reading is dropped after the send time limit.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camserver/kv_tcp_server.h"
#include "camserver/lkpsrv_password_refusals.h"
#include "platform/bitmap.h"
#include "platform/critical_section.h"
#include "platform/date_time.h"
#include "platform/jpeg_codec.h"

namespace lkp {

class TCommunicationProtocol2;
class TStream;
class TVideoDevice;
class TVideoDeviceManager;
struct TCommHeader;

// The main window's texts the monitoring reports with (numbers of its text table).
enum TServerText : int {
  stMonitoringStopped = 15,
  stMonitoringStarted = 16,
  stMonitoringStartFailed1 = 17,
  stMonitoringStartFailed2 = 18,
  stConnectedToClient = 24,
  stConnectionClosed1 = 25,
  stConnectionClosed2 = 26,
  stInvalidClientPassword = 29,
};

struct TFrameServerEvents {
  std::function<std::string(int number)> text;  // the main window's text table
  // The rest may run on any thread.
  std::function<void(const std::string& line)> log;
  std::function<void()> frame_stored;
  std::function<void(const std::string& ip)> client_shown;
  std::function<void()> client_cleared;
  std::function<void()> capture_ended;
};

struct TMonitoringRequest {
  std::string password;  // empty: none
  int port = 0;
  std::string device_name;  // empty: none chosen
  int interval_ms = 1000;
};

// The last picture as sent, with its checksum: summed once, however many clients ask for it.
struct TServedJpeg {
  std::vector<uint8_t> bytes;
  uint16_t checksum = 0;
};

class TLkpsrvFrameServer {
 public:
  static constexpr int kJpegQuality = 90;
  static constexpr int kSendTimeLimitMs = 10000;
  // The longest idle time-out a client may set: a console refreshing once an hour still fits.
  static constexpr int64_t kMaxIdleTimeoutMs = 2 * 60 * 60 * 1000;

  TLkpsrvFrameServer(TVideoDeviceManager& manager, TFrameServerEvents events,
                     const TClientPlaceTimes& place_times = {});
  ~TLkpsrvFrameServer();
  TLkpsrvFrameServer(const TLkpsrvFrameServer&) = delete;
  TLkpsrvFrameServer& operator=(const TLkpsrvFrameServer&) = delete;

  // Main thread. Opens the port and starts capturing; a failure raises the composed message
  // ("Monitoring failed, error ""."...) and leaves the port open.
  void Start(const TMonitoringRequest& request);
  // Main thread. Finishes every console (each still connected gets type 5), stops capturing and
  // closing the port.
  void Stop();
  bool Capturing();
  bool Listening();
  int ListeningPort();
  // From now on no request is answered and the conversations end.
  void SetClosing();

  // The latest frame for the preview, under the frame lock.
  void WithFrame(const std::function<void(const TBitmap& frame)>& use);

 private:
  struct TClient;
  struct TReply;

  void OnCaptureFrame(TVideoDevice& device);
  void ClientConnect(TKvPeerThread& thread);
  void ClientExecute(TKvPeerThread& thread);
  void ClientDisconnect(TKvPeerThread& thread);
  void HandleClientMessage(TClient& client, TKvPeerThread& thread, const TCommHeader& header,
                           TStream& payload);
  // Under the frame lock, for a frame request: whether it is answered (capture runs, the frame
  // is there, the server is not closing and the password fits). A request whose password fits
  // keeps the client's place, answered or not; a refused one is logged, once a minute for each
  // address.
  bool PasswordCheck(TStream& payload, const TClient& client, TKvPeerThread& thread,
                     bool capturing);
  // Under the frame lock: the request's payload is the password, or none is set.
  bool PasswordFits(TStream& payload);
  std::shared_ptr<TClient> FindClient(TKvPeerThread& thread);
  void Log(const std::string& line);
  std::string Text(int number) const;

  TVideoDeviceManager& manager_;
  TFrameServerEvents events_;
  std::unique_ptr<TKvTCPServer> tcp_server_;
  TJpegEncoder encoder_;  // frame thread only
  TBitmap scratch_;       // frame thread only

  TCriticalSection lock_;  // everything below
  std::string current_device_;
  TBitmap frame_;
  std::shared_ptr<const TServedJpeg> jpeg_;
  bool frame_available_ = false;
  TDateTime frame_time_ = 0;
  std::atomic<bool> closing_ = false;  // also read without the lock
  std::string displayed_client_;
  std::map<TKvPeerThread*, std::shared_ptr<TClient>> clients_;
  std::string client_password_;
  TPasswordRefusals password_refusals_;
};

}  // namespace lkp
