// The link to the camera server: the first request from the connect event, every received
// message under the main-window lock, and socket errors turned into stops.
#include <utility>

#include "base/tools.h"
#include "camserver/vs_comm_protocol_client.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/little_endian.h"
#include "platform/streams.h"

namespace lkp {
namespace {

enum : int {
  stConnectionToServerFailed = 20,
  stNetError = 21,
  stConnectedTo = 50,
  stPasswordMayBeRefused = 111,
};

// The server reads the idle time-out in units of 10 ms.
constexpr int32_t kIdleTimeoutUnitsPerMs = 10;

}  // namespace

void Tfm_lkpcon_main::ServerLinkConnected() {
  try {
    TMainFormLock lock(*this);
    if (!protocol_) return;
    socket_connected_ = true;
    bad_time_logged_ = false;
    picture_on_link_ = false;
    Log(LangText(stConnectedTo) + " " + server_host_, 0);
    uint8_t timeout[4];
    StoreLittleEndian<int32_t>(timeout, refresh_interval_ms_ * kIdleTimeoutUnitsPerMs);
    protocol_->SendProtocolMessage(timeout, sizeof timeout, kMsgIdleTimeout, Now());
    // The connect's request is outstanding like any other: its answer is the one taken.
    request_outstanding_ = true;
    last_request_ms_ = MonotonicMs();
    SendFrameRequest();
  } catch (const std::exception& error) {
    Log(error.what(), 1);
    ServerLinkError(kConnectionReset);
  }
}

void Tfm_lkpcon_main::SendFrameRequest() {
  protocol_->SendProtocolMessage(server_password_.data(),
                                 static_cast<int32_t>(server_password_.size()), kMsgJpegRequest,
                                 Now());
}

void Tfm_lkpcon_main::ServerLinkRead(const uint8_t* data, size_t count) {
  TMainFormLock lock(*this);
  if (protocol_) protocol_->DataReceived(data, static_cast<int32_t>(count));
}

void Tfm_lkpcon_main::ServerLinkData(const TCommHeader& header, TGlobalMemoryStream& payload) {
  switch (header.message_type) {
    case kMsgBitmapFrame:
    case kMsgJpegFrame:
      picture_on_link_ = true;
      password_doubt_said_ = false;
      ServerFrame(header, payload);
      break;
    case kMsgFinished:
      PostMessage(handle_, kMsgStopEngine, 1);
      break;
    default:
      break;
  }
}

void Tfm_lkpcon_main::ServerFrame(const TCommHeader& header, TGlobalMemoryStream& payload) {
  // Only answers are taken, and of the answers to the requests a stall left outstanding only the
  // first: the rest repeat it, and frames nobody asked for would flood the recording.
  if (!request_outstanding_) return;
  request_outstanding_ = false;
  last_answer_ms_ = MonotonicMs();
  uint32_t message = kMsgReloadJpeg;
  if (header.message_type == kMsgBitmapFrame) {
    TBitmap received;
    try {
      received.LoadFromStream(payload);
    } catch (const std::exception& error) {
      // A damaged picture fails this refresh, as a damaged JPEG does.
      RefreshFailed(std::string("ReloadBmp: ") + error.what(), false);
      return;
    }
    std::swap(picture_, received);
    picture_pending_ = true;
    message = kMsgReloadBmp;
  } else {
    jpeg_frame_.Swap(payload);
  }
  last_frame_time_ = MillisecondsToDateTime(ServerFrameTimeMs(header.time_stamp_ms));
  PostMessage(handle_, message, 0, static_cast<LPARAM>(start_count_));
}

int64_t Tfm_lkpcon_main::ServerFrameTimeMs(int64_t sent_ms) {
  server_frame_time_ = IsDateTimeStamp(sent_ms);
  if (server_frame_time_) return sent_ms;
  if (!bad_time_logged_) {
    Log("The server's frame time " + std::to_string(sent_ms) +
            " is no date; frames are recorded with their receive time",
        1);
    bad_time_logged_ = true;
  }
  return DateTimeToMilliseconds(Now());
}

void Tfm_lkpcon_main::ServerLinkError(int win_sock_error) {
  TMainFormLock lock(*this);
  if (!socket_connected_) {
    if (connect_failed_) return;
    // One line per outage, however often a retry is refused.
    if (!refusal_logged_) Log(LangText(stConnectionToServerFailed), 0);
    refusal_logged_ = true;
    PostMessage(handle_, kMsgStopEngine, 0);
    connect_failed_ = true;
    return;
  }
  socket_connected_ = false;
  Log(LangText(stNetError) + " " + std::to_string(win_sock_error) + ". ", 1);
  // A server drops a console whose password it refuses without a word.
  if (!picture_on_link_ && !password_doubt_said_ && !UnscrambleText(server_password_).empty()) {
    Log(LangText(stPasswordMayBeRefused), 1);
    password_doubt_said_ = true;
  }
  ++link_errors_;
  PostMessage(handle_, kMsgStopEngine, 0);
}

}  // namespace lkp
