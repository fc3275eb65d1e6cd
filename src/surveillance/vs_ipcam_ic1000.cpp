/*
 * Takes one picture per connection from the IC-1000. GrabFrame wraps AskForPicture between
 * BeginGrab and EndGrab on busy_, and it disconnects after every attempt, whether the picture was
 * stored, failed or raised. AskForPicture connects when needed, sends the request and reads the
 * four answer bytes through reader_. It then reads the picture into picture_ and stores it only
 * when lengths_ accepts the length. Open clears the last length the filter kept.
 */
#include "surveillance/vs_ipcam_ic1000.h"

#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "surveillance/vs_camera_class_manager.h"

namespace lkp {

namespace {

constexpr size_t kAnswerBytes = 4;

}  // namespace

const TCameraClass& TEdimaxIC1000::CameraClass() {
  static const TCameraClass camera_class{"TEdimaxIC1000", []() -> std::unique_ptr<TCommonCamera> {
                                           return std::make_unique<TEdimaxIC1000>();
                                         }};
  return camera_class;
}

// reader_ reads from Client() and is given Aborted() as its abort check.
TEdimaxIC1000::TEdimaxIC1000() : reader_(Client(), [this] { return Aborted(); }) {}

void TEdimaxIC1000::Open() {
  TCommonIPCamera::Open();
  lengths_.Reset();
}

bool TEdimaxIC1000::GrabFrame() {
  TCommonCamera::GrabFrame();
  if (!BeginGrab(busy_)) return false;
  const TDateTime frame_time = Now();
  bool invalid = false;
  bool begun = false;
  bool stored = false;
  try {
    stored = AskForPicture(frame_time, invalid, begun);
  } catch (...) {
    Client().Disconnect();
    // Once the length has been read, a raise reports a failed frame.
    if (begun) FireFrameEvent(true, frame_time);
    EndGrab(busy_);
    throw;
  }
  Client().Disconnect();
  if (begun && !invalid && stored) FireFrameEvent(false, frame_time);
  EndGrab(busy_);
  return stored;
}

bool TEdimaxIC1000::AskForPicture(TDateTime frame_time, bool& invalid, bool& begun) {
  TKvTCPClient& client = Client();
  if (!client.Connected()) {
    const TIpcTarget target = Target();
    client.SetHost(target.host);
    client.SetPort(target.port);
    client.Connect();
  }
  if (Aborted()) return false;
  reader_.SetChunked(false);
  client.WriteLn(kIc1000Request);
  uint8_t answer[kAnswerBytes];
  if (!reader_.ReadExact(answer, sizeof answer)) return false;
  // Example: bytes 0x12 0x34 give 18 * 256 + 52 = 4660 picture bytes.
  const int length = Ic1000PictureLength(answer);
  if (length == 0) {
    invalid = true;
    return false;
  }
  begun = true;
  picture_.Clear();
  const bool complete = reader_.ReadBytes(picture_, length) && !Aborted();
  // An aborted picture still sets the reference length once it passes the rule.
  if (!lengths_.Accept(length) || !complete) return false;
  return StorePicture(picture_, frame_time);
}

}  // namespace lkp
