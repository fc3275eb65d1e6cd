/*
 * Runs the monitoring: it captures through the device manager, serves consoles through a TCP
 * server, and handles each console's requests on that console's own peer thread. The frame thread
 * stores each capture under lock_, both as a bitmap and as one shared, checksummed JPEG. Request
 * handlers copy the current frame under the lock and send it after releasing it. Clients sit in a
 * map keyed by peer thread, and each execute loop holds its own shared pointer, so a client
 * outlives its removal by Stop or by a disconnect.
 */
#include "camserver/lkpsrv_frame_server.h"

#include <algorithm>
#include <cstdint>

#include "base/byte_checksum.h"
#include "base/global_memory_stream.h"
#include "base/protocol_signature.h"
#include "base/tools.h"
#include "camserver/comm_header.h"
#include "camserver/kv_tcp_server.h"
#include "camserver/vs_comm_protocol_server.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/streams.h"
#include "platform/windows1250.h"

namespace lkp {

// One connected console: its protocol conversation over the peer's connection, and the address
// that is logged and shown for it.
struct TLkpsrvFrameServer::TClient {
  explicit TClient(TKvTCPConnection& connection)
      : protocol(connection, kProtocolSignature), ip(connection.PeerIP()) {}
  TCommunicationProtocol2 protocol;
  const std::string ip;
};

namespace {

// Reads the whole stream from its start, whatever its current position; an empty stream gives an
// empty string without any read.
std::string ReadAll(TStream& stream) {
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  stream.Seek(0, TSeekOrigin::soBeginning);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

}  // namespace

TLkpsrvFrameServer::TLkpsrvFrameServer(TVideoDeviceManager& manager, TFrameServerEvents events,
                                       const TClientPlaceTimes& place_times)
    : manager_(manager), events_(std::move(events)), tcp_server_(std::make_unique<TKvTCPServer>()) {
  tcp_server_->SetPlaceTimes(place_times);
  tcp_server_->OnConnect = [this](TKvPeerThread& thread) { ClientConnect(thread); };
  tcp_server_->OnExecute = [this](TKvPeerThread& thread) { ClientExecute(thread); };
  tcp_server_->OnDisconnect = [this](TKvPeerThread& thread) { ClientDisconnect(thread); };
  tcp_server_->OnLog = [this](const std::string& text) { Log(text); };
}

TLkpsrvFrameServer::~TLkpsrvFrameServer() {
  // Closing first cancels the waiting reads, so the client loops end before Stop closes the port.
  SetClosing();
  Stop();
  // Emptied callbacks keep the manager from calling back into this object once it is gone.
  manager_.SetOnFrame({});
  manager_.SetOnThreadEnded({});
}

void TLkpsrvFrameServer::Start(const TMonitoringRequest& request) {
  try {
    if (manager_.IsCapturing()) manager_.StopCapture();
    {
      std::lock_guard guard(lock_);
      client_password_ = request.password;
      password_refusals_ = {};  // the password may be another one now
      tcp_server_->SetDefaultPort(request.port);
      if (!tcp_server_->Active()) tcp_server_->SetActive(true);
      // The start line is logged only for a device other than the current one; Stop clears the
      // current device, so a start after a stop logs again.
      if (!request.device_name.empty() && request.device_name != current_device_) {
        current_device_ = request.device_name;
        Log(Text(stMonitoringStarted) + " " + current_device_);
      }
    }
    // Capturing nothing while looking as if monitoring would mislead the user.
    if (request.device_name.empty()) throw Exception("Cannot prepare local video device");
    // Set again at every start: a failed start must not leave capture without its callback.
    manager_.SetOnFrame(
        [this](TVideoDeviceManager&, TVideoDevice& device) { OnCaptureFrame(device); });
    manager_.SetOnThreadEnded([this](TVideoDeviceManager&) {
      if (events_.capture_ended) events_.capture_ended();
    });
    manager_.StartCapture(request.interval_ms);
  } catch (const std::exception& error) {
    // Any failure, including the missing device above, is rethrown as one composed message, and
    // the port opened above stays open.
    throw Exception(Text(stMonitoringStartFailed1) + " \"\". " + error.what() + "\r\n" +
                    Text(stMonitoringStartFailed2) + ".");
  }
}

void TLkpsrvFrameServer::Stop() {
  // A stop of a stopped server (the close after the user's stop) says nothing.
  const bool was_running = manager_.IsCapturing() || tcp_server_->Active();
  {
    std::lock_guard guard(lock_);
    // Finishing every conversation first lets each client loop leave at its next check.
    for (auto& [thread, client] : clients_) client->protocol.SetFinished(true);
  }
  manager_.StopCapture();
  if (tcp_server_->Active()) {
    // The clients are copied under the lock, so the goodbyes below are sent without holding lock_,
    // which the frame thread also needs.
    std::vector<std::shared_ptr<TClient>> clients;
    {
      std::lock_guard guard(lock_);
      for (auto& [thread, client] : clients_) clients.push_back(client);
      // Every client goes, so the labels must not keep showing one.
      if (!displayed_client_.empty() && events_.client_cleared) events_.client_cleared();
      displayed_client_.clear();
    }
    // Those that connected after the finishing above are told the service ends.
    for (auto& client : clients) {
      try {
        if (!client->protocol.GetFinished())
          client->protocol.SendProtocolMessage(nullptr, 0, kMsgFinished, Now());
      } catch (const std::exception&) {
        // A client gone meanwhile needs no goodbye.
      }
    }
    clients.clear();
    // Pending thread messages are dispatched before the list is emptied; a later disconnect whose
    // thread is no longer listed returns without logging.
    tcp_server_->SetActive(false);
    DispatchThreadMessages();
    std::lock_guard guard(lock_);
    clients_.clear();
  }
  {
    std::lock_guard guard(lock_);
    // With no current device, frames that still arrive are dropped by OnCaptureFrame.
    current_device_.clear();
  }
  if (was_running) Log(Text(stMonitoringStopped));
}

bool TLkpsrvFrameServer::Capturing() {
  return manager_.IsCapturing();
}

bool TLkpsrvFrameServer::Listening() {
  return tcp_server_->Active();
}

int TLkpsrvFrameServer::ListeningPort() {
  const auto& ports = tcp_server_->ListeningPorts();
  return ports.empty() ? 0 : ports.front();
}

void TLkpsrvFrameServer::SetClosing() {
  std::lock_guard guard(lock_);
  closing_ = true;
  // Waiting clients look at the flag at once.
  for (auto& [thread, client] : clients_) thread->Connection().CancelRead();
}

// The callback runs with lock_ held, so a slow callback delays both frame storing and frame
// requests.
void TLkpsrvFrameServer::WithFrame(const std::function<void(const TBitmap& frame)>& use) {
  std::lock_guard guard(lock_);
  use(frame_);
}

void TLkpsrvFrameServer::OnCaptureFrame(TVideoDevice& device) {
  {
    std::lock_guard guard(lock_);
    // Frames that arrive after Stop, or before a start has named a device, are dropped.
    if (current_device_.empty()) return;
  }
  // Copying and encoding happen outside the lock on scratch_, which only the frame thread touches,
  // so consoles being served never delay capture.
  device.CopyFrameToBitmap(scratch_);
  if (scratch_.Empty()) return;
  const auto encoded = encoder_.Encode(scratch_, kJpegQuality);
  auto jpeg = std::make_shared<const TServedJpeg>(TServedJpeg{
      {encoded.begin(), encoded.end()}, ByteChecksum11(encoded.data(), encoded.size())});
  {
    std::lock_guard guard(lock_);
    // The swap publishes the new bitmap and leaves the previous one in scratch_ to be overwritten
    // next time; a reply that still holds the old JPEG pointer keeps sending that buffer.
    std::swap(frame_, scratch_);
    jpeg_ = std::move(jpeg);
    frame_available_ = true;
    frame_time_ = Now();
  }
  if (events_.frame_stored) events_.frame_stored();
}

std::shared_ptr<TLkpsrvFrameServer::TClient> TLkpsrvFrameServer::FindClient(TKvPeerThread& thread) {
  std::lock_guard guard(lock_);
  const auto found = clients_.find(&thread);
  return found == clients_.end() ? nullptr : found->second;
}

void TLkpsrvFrameServer::ClientConnect(TKvPeerThread& thread) {
  TKvTCPConnection& connection = thread.Connection();
  connection.SetSendTimeLimit(kSendTimeLimitMs);
  auto client = std::make_shared<TClient>(connection);
  {
    std::lock_guard guard(lock_);
    // Only one console is shown at a time: a console that connects while another is displayed
    // stays unshown, even after the displayed one leaves.
    if (displayed_client_.empty()) {
      displayed_client_ = client->ip;
      if (events_.client_shown) events_.client_shown(client->ip);
    }
    clients_[&thread] = client;
  }
  // A raw pointer keeps the client from owning itself through its own callback, and it cannot
  // dangle, because only this client's protocol runs the callback.
  client->protocol.SetOnData([this, raw = client.get(), &thread](TBaseCommunicationProtocol&,
                                                                 const TCommHeader& header,
                                                                 TStream& payload) {
    HandleClientMessage(*raw, thread, header, payload);
  });
  Log(Text(stConnectedToClient) + " " + client->ip);
}

void TLkpsrvFrameServer::ClientExecute(TKvPeerThread& thread) {
  try {
    TKvTCPConnection& connection = thread.Connection();
    // The client stays in the list until this thread has ended: a request takes the server-wide
    // lock only for the frame it answers with.
    const std::shared_ptr<TClient> client = FindClient(thread);
    int64_t last_activity_ms = MonotonicMs();
    // A thread that is not listed, as when Stop cleared the list after the connect, ends at once.
    bool finished = !client;
    while (!finished && connection.Connected()) {
      // The time-out is kept in tens of milliseconds: the cap of 720,000 becomes 7,200,000 ms, so
      // the loop ends after two hours without a byte.
      const int64_t idle_left_ms =
          last_activity_ms + int64_t{client->protocol.GetTimeout()} * 10 - MonotonicMs();
      if (idle_left_ms <= 0) break;
      // Sleeps until bytes come (a request is answered at once) or the idle time is up; a finish,
      // the closing and the server's stop cancel the read or close the connection.
      const int wait_ms = static_cast<int>(std::min<int64_t>(idle_left_ms, INT32_MAX));
      if (connection.ReadFromStack(false, wait_ms) > 0) {
        const std::string bytes = connection.InputBuffer().Extract(connection.InputBuffer().Size());
        client->protocol.DataReceived(bytes.data(), static_cast<int32_t>(bytes.size()));
        last_activity_ms = MonotonicMs();
      }
      finished = closing_ || client->protocol.GetFinished();
    }
  } catch (const std::exception& error) {
    Log(error.what());
  }
  // Reached both at the loop's end and after any exception, so each peer thread is stopped.
  thread.Stop();
}

void TLkpsrvFrameServer::ClientDisconnect(TKvPeerThread& thread) {
  std::shared_ptr<TClient> client;
  {
    std::lock_guard guard(lock_);
    const auto found = clients_.find(&thread);
    if (found == clients_.end()) return;
    client = found->second;
    clients_.erase(found);
    // The labels are cleared only when this console was the displayed one; no other connected
    // console takes its place.
    if (displayed_client_ == client->ip) {
      displayed_client_.clear();
      if (events_.client_cleared) events_.client_cleared();
    }
  }
  Log(Text(stConnectionClosed1) + " " + client->ip + " " + Text(stConnectionClosed2));
}

void TLkpsrvFrameServer::HandleClientMessage(TClient& client, TKvPeerThread& thread,
                                             const TCommHeader& header, TStream& payload) {
  TCommunicationProtocol2& protocol = client.protocol;
  switch (header.message_type) {
    case kMsgBitmapRequest:
    case kMsgJpegRequest: {
      const bool capturing = manager_.IsCapturing();
      const bool wants_jpeg = header.message_type == kMsgJpegRequest;
      std::shared_ptr<const TServedJpeg> jpeg;
      std::string bitmap_file_bytes;
      TDateTime time = 0;
      {
        std::lock_guard guard(lock_);
        // Checked under lock_ because the check reads frame_available_ and the refusal counts; a
        // request that is not answered gets no reply at all.
        if (!PasswordCheck(payload, client, thread, capturing)) return;
        time = frame_time_;
        if (wants_jpeg) {
          jpeg = jpeg_;
          if (!jpeg) return;  // no picture captured yet
        } else {
          // The bitmap is serialized under the lock because the frame thread swaps frame_; only
          // its bytes leave the lock.
          TMemoryStream bitmap_file;
          frame_.SaveToStream(bitmap_file);
          bitmap_file_bytes = ReadAll(bitmap_file);
        }
      }
      if (wants_jpeg) {
        protocol.SendChecksummedMessage(jpeg->bytes, jpeg->checksum, kMsgJpegFrame, time);
      } else {
        protocol.SendProtocolMessage(bitmap_file_bytes.data(),
                                     static_cast<int32_t>(bitmap_file_bytes.size()),
                                     kMsgBitmapFrame, time);
      }
      break;
    }
    case kMsgFinished:
      protocol.SetFinished(true);
      break;
    case kMsgIdleTimeout: {
      // A payload shorter than four bytes leaves the time-out unchanged.
      if (payload.Size() < 4) break;
      int32_t timeout = 0;
      payload.Seek(0, TSeekOrigin::soBeginning);
      payload.ReadBuffer(&timeout, 4);  // little-endian on the wire and here
      // A client that asks once and sets the longest time-out must not hold a place for months.
      protocol.SetTimeout(std::min<int32_t>(timeout, kMaxIdleTimeoutMs / 10));
      break;
    }
    default:
      break;
  }
}

bool TLkpsrvFrameServer::PasswordCheck(TStream& payload, const TClient& client,
                                       TKvPeerThread& thread, bool capturing) {
  // Only a console that knows the password keeps its place, whatever its idle time-out; any
  // other connection stays one the server may drop to let a console in.
  const bool fits = PasswordFits(payload);
  // Completed before the availability checks, so a console with the right password keeps its place
  // even while no frame can be sent.
  if (fits) thread.RequestCompleted();
  // A request refused because there is no frame or the server is closing is neither logged nor
  // counted as a password refusal.
  if (!capturing || !frame_available_ || closing_) return false;
  if (fits) return true;
  // Refused returns 0 while the address is kept quiet; a count of 4 appends "(4×)" for the
  // refusals since its last line.
  if (const int refusals = password_refusals_.Refused(client.ip, MonotonicMs())) {
    Log(Text(stInvalidClientPassword) + " " + client.ip +
        (refusals > 1 ? " (" + std::to_string(refusals) + "×)" : ""));
  }
  return false;
}

bool TLkpsrvFrameServer::PasswordFits(TStream& payload) {
  // With no password set, any payload is accepted, empty or not.
  if (client_password_.empty()) return true;
  // Consoles scramble the Windows-1250 form of the password.
  return Windows1250ToUtf8(UnscrambleText(ReadAll(payload))) == client_password_;
}

void TLkpsrvFrameServer::Log(const std::string& line) {
  if (events_.log) events_.log(line);
}

std::string TLkpsrvFrameServer::Text(int number) const {
  // Without a text table every text is empty, so log lines keep only their addresses and details.
  return events_.text ? events_.text(number) : std::string();
}

}  // namespace lkp
