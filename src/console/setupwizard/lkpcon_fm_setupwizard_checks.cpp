// The setup wizard's live tests: one picture from the chosen source, one e-mail, one FTP upload.
// A test runs on the window's thread with the messages flowing, so the buttons stay usable; a
// click that needs the test gone waits until it has returned.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/message_wait.h"
#include "base/protocol_signature.h"
#include "camserver/comm_header.h"
#include "camserver/vs_comm_protocol_client.h"
#include "camserver/vs_directx_bmp_grabber.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/setupwizard/lkpcon_fm_setupwizard.h"
#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/streams.h"
#include "platform/windows1250.h"
#include "surveillance/ftpmod.h"
#include "surveillance/vs_dm_smtp.h"
#include "surveillance/vs_ipcam_ic1000.h"
#include "surveillance/vs_ipcam_models_http.h"

namespace lkp {
namespace {

// How long a wait sleeps before it looks at the clock again.
constexpr uint32_t kWaitSliceMs = 50;

// The subject and body of the one message TestEmail sends.
constexpr char kTestMailSubject[] = "Larkos Pro - test of wizard e-mail setup";
constexpr char kTestMailText[] = "Larkos Pro test message.";

// Kinds 0 and 1 get their fixed camera classes; every other kind, 2 and 3 alike, gets the
// configurable HTTP camera, which sends `request_text` as typed on the IP camera page.
std::unique_ptr<TCommonIPCamera> CreateIpCamera(int kind, const std::string& request_text) {
  switch (kind) {
    case 0:
      return std::make_unique<TEdimaxIC1000>();
    case 1:
      return std::make_unique<TDLinkDCS900Camera>();
    default: {
      auto camera = std::make_unique<TConfigHttpIpCamera>();
      camera->SetRequestText(request_text);
      return camera;
    }
  }
}

// Clears a test's module reference before freeing the module, so a late cancel finds none.
template <class T>
class TModuleScope {
 public:
  // Holds a reference to the member pointer rather than the module, so the destructor can empty
  // that member.
  explicit TModuleScope(std::unique_ptr<T>& module) : module_(module) {}
  // The move leaves the member null before `freed` goes out of scope and destroys the module. The
  // member therefore never points at a module that is being destroyed.
  ~TModuleScope() { std::unique_ptr<T> freed = std::move(module_); }
  TModuleScope(const TModuleScope&) = delete;
  TModuleScope& operator=(const TModuleScope&) = delete;

 private:
  std::unique_ptr<T>& module_;
};

}  // namespace

void Tfm_lkpcon_setupwizard::RunTest(TTestParts& parts,
                                     TOutcome (Tfm_lkpcon_setupwizard::*test)()) {
  test_running_ = true;
  // Each run gets a new number, and ShowTestLog posts it with every line. A line from an earlier
  // test that is still queued therefore carries an older number.
  ++test_number_;
  running_parts_ = &parts;
  // Only a success turns Next back on, at the end of this method.
  BitBtn1->setEnabled(false);
  ShowTestPicture(parts.picture, TTestPicture::kWaiting);
  parts.state->setText(ToQString(LangText(parts.texts[0])));
  parts.result->clear();
  {
    // Clearing the flags and resetting the event first keeps a frame or cancel left over from the
    // last test from ending this one at once.
    std::lock_guard guard(lock_);
    frame_received_ = false;
    cancel_ = false;
  }
  wake_.Reset();
  TOutcome outcome = TOutcome::kFailed;
  std::string error;
  try {
    outcome = (this->*test)();
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  // A cancel overrides what the test returned. TestEmail and TestFtp return kSucceeded even when a
  // cancel stopped them early.
  if (Cancelled()) outcome = TOutcome::kCancelled;
  // The plain error text is what a timeout shows.
  std::string result = LangText(stERR);
  switch (outcome) {
    case TOutcome::kSucceeded:
      result = LangText(stOK);
      break;
    case TOutcome::kCancelled:
      result = LangText(stBRK);
      break;
    case TOutcome::kTimedOut:
      break;
    case TOutcome::kFailed:
      result += ": " + error;
      break;
  }
  const bool succeeded = outcome == TOutcome::kSucceeded;
  parts.result->setText(ToQString(result));
  ShowTestPicture(parts.picture, succeeded ? TTestPicture::kSuccess : TTestPicture::kFailure);
  // texts[1] is shown on success and texts[2] otherwise, so a cancel or timeout also shows the
  // failure text.
  parts.state->setText(ToQString(LangText(parts.texts[succeeded ? 1 : 2])));
  BitBtn1->setEnabled(succeeded);
  // These are cleared before RunDeferred, so the deferred actions run with no test marked as
  // running.
  running_parts_ = nullptr;
  test_running_ = false;
  RunDeferred();
}

void Tfm_lkpcon_setupwizard::ShowTestLog(const std::string& text) {
  // The line is posted rather than shown here, because ShowTestLog may run on a capture or grab
  // thread.
  PostMessage(handle_, kMsgTestLog, 0, test_number_, text);
}

bool Tfm_lkpcon_setupwizard::FrameReceived() {
  std::lock_guard guard(lock_);
  return frame_received_;
}

bool Tfm_lkpcon_setupwizard::Cancelled() {
  std::lock_guard guard(lock_);
  return cancel_;
}

// Only a received frame wakes the waiter. A false value, such as a failed camera frame, is just
// recorded.
void Tfm_lkpcon_setupwizard::SetFrameReceived(bool received) {
  {
    std::lock_guard guard(lock_);
    frame_received_ = received;
  }
  if (received) wake_.Set();
}

Tfm_lkpcon_setupwizard::TOutcome Tfm_lkpcon_setupwizard::WaitUntil(
    int64_t start_ms, const std::function<bool()>& arrived) {
  // Each pass checks cancel first, then arrival, then the limit, and only then sleeps. The sleep
  // lasts up to 50 ms while pumping messages, and wake_ cuts it short. With start_ms 1000, the
  // wait times out once the clock passes 11000.
  while (true) {
    bool received;
    bool cancelled;
    {
      std::lock_guard guard(lock_);
      received = frame_received_;
      cancelled = cancel_;
    }
    if (cancelled) return TOutcome::kCancelled;
    // Without a predicate, success means a frame was received.
    if (arrived ? arrived() : received) return TOutcome::kSucceeded;
    if (MonotonicMs() - start_ms > kTestLimitMs) return TOutcome::kTimedOut;
    // The program is ending: the test is given up, and the quit stays for the loops around.
    if (WaitWithMessages(wake_, kWaitSliceMs) == kWaitQuit) return TOutcome::kCancelled;
  }
}

Tfm_lkpcon_setupwizard::TOutcome Tfm_lkpcon_setupwizard::TestConnection() {
  switch (CameraType()) {
    case TWizardCameraType::kLocalDevice:
      return TestLocalDevice();
    case TWizardCameraType::kIpCamera:
      return TestIpCamera();
    case TWizardCameraType::kCameraServer:
      return TestCameraServer();
  }
  // This is reached only when the camera type is none of the three values.
  return TOutcome::kFailed;
}

Tfm_lkpcon_setupwizard::TOutcome Tfm_lkpcon_setupwizard::TestLocalDevice() {
  TVideoDeviceManager manager;
  manager.OpenDevice(Result().device_name);
  // The log and frame callbacks are hooked before StartCapture, so the first frame can reach
  // SetFrameReceived.
  manager.SetOnLog([this](const std::string& text, int) { ShowTestLog(text); });
  manager.SetOnFrame([this](TVideoDeviceManager&, TVideoDevice&) { SetFrameReceived(true); });
  const int64_t start_ms = MonotonicMs();
  manager.StartCapture(0);
  const TOutcome outcome = WaitUntil(start_ms);
  manager.StopCapture();
  return outcome;
}

Tfm_lkpcon_setupwizard::TOutcome Tfm_lkpcon_setupwizard::TestIpCamera() {
  // The camera lives to the end of the function, after the grab thread has been joined.
  const std::unique_ptr<TCommonIPCamera> camera = CreateIpCamera(IpCameraKind(), Text(Edit2));
  camera->SetFrameEvent(
      [this](TCommonCamera&, bool failed, TDateTime) { SetFrameReceived(!failed); });
  camera->SetLogEvent(
      [this](TCommonCamera&, const std::string& text, uint8_t) { ShowTestLog(text); });
  // The limit also covers the connection setup that follows.
  const int64_t start_ms = MonotonicMs();
  camera->SetConnection(Text(Edit1), Text(Edit3), SpinEdit1->value(), Text(Edit4));
  // The camera's calls block for as long as a silent camera keeps the connection open: they run
  // beside the window, whose buttons keep working.
  std::exception_ptr failure;
  TEvent grab_ended;
  // The thread captures locals by reference. The join below keeps them alive until it ends.
  // grab_ended is set before wake_, so the woken WaitUntil sees it.
  std::thread grab([&] {
    try {
      camera->Open();
      camera->GrabFrame();
    } catch (...) {
      failure = std::current_exception();
    }
    grab_ended.Set();
    wake_.Set();
  });
  // Success here means only that the grab returned, not that a frame came.
  const TOutcome outcome = WaitUntil(start_ms, [&] { return grab_ended.TryWait(); });
  // Given up, the camera ends what it waits for at once, a name lookup or a connect too.
  camera->CancelForGood();
  // This waits for the grab with messages flowing. Once a quit is seen, it falls back to plain
  // one-slice waits until the thread ends.
  while (!grab_ended.TryWait()) {
    if (WaitWithMessages(grab_ended, kWaitSliceMs) == kWaitQuit) grab_ended.Wait(kWaitSliceMs);
  }
  grab.join();
  camera->Close();
  // A cancel or timeout is reported before any failure of the grab.
  if (outcome != TOutcome::kSucceeded) return outcome;
  // The grab has returned: its frame, or its failure, or a camera that sent nothing.
  if (FrameReceived()) return TOutcome::kSucceeded;
  if (failure) std::rethrow_exception(failure);
  return WaitUntil(start_ms);
}

Tfm_lkpcon_setupwizard::TOutcome Tfm_lkpcon_setupwizard::TestCameraServer() {
  TClientSocket socket;
  TCommunicationProtocol protocol(socket, kProtocolSignature);
  protocol.SetOnData([this](TBaseCommunicationProtocol&, const TCommHeader& header, TStream&) {
    if (header.message_type == kMsgBitmapFrame || header.message_type == kMsgJpegFrame)
      SetFrameReceived(true);
  });
  // The connect event only wakes the wait; the predicate reads socket.Connected().
  socket.OnConnect = [this](TClientSocket&) { wake_.Set(); };
  socket.OnRead = [&protocol](TClientSocket&, const uint8_t* data, size_t count) {
    protocol.DataReceived(data, static_cast<int32_t>(count));
  };
  // A refused connection ends the test at once, with its reason.
  int socket_error = 0;
  socket.OnError = [this, &socket_error](TClientSocket&, int error) {
    socket_error = error;
    wake_.Set();
  };
  const int64_t start_ms = MonotonicMs();
  socket.Open(Text(Edit5), SpinEdit2->value());
  // The predicate also ends the wait on an error, so the error is checked before the outcome.
  TOutcome outcome = WaitUntil(start_ms, [&] { return socket.Connected() || socket_error != 0; });
  if (socket_error != 0)
    throw ESocketError(SocketErrorText(socket_error, SocketErrorReason(socket_error)),
                       socket_error);
  if (outcome == TOutcome::kSucceeded) {
    protocol.SendProtocolMessage(nullptr, 0, kMsgJpegRequest, Now(), false, -1);
    // The frame gets its own full limit after connecting. If the connect took 3 s, the frame still
    // has 10 s.
    outcome = WaitUntil(MonotonicMs());
  }
  socket.Close();
  return outcome;
}

Tfm_lkpcon_setupwizard::TOutcome Tfm_lkpcon_setupwizard::TestEmail() {
  // The module is kept in the member while the test runs; the scope empties it on return or throw.
  smtp_ = std::make_unique<Tdm_vs_smtp>();
  const TModuleScope scope(smtp_);
  smtp_->Configure(
      Text(Edit14), SpinEdit3->value(), Text(Edit13), Text(Edit16), true,
      [this](void*, const std::string& text, uint8_t) {
        ShowTestLog(text);
        // The window's pending messages are handled on each log line, so it keeps responding while
        // the send blocks.
        ProcessPendingMessages();
      },
      {}, {}, TSocksProxy{}, 0, false, "", "");
  // A send failure arrives as an exception; otherwise RunTest decides between success and cancel.
  if (!Cancelled()) smtp_->SendText(kTestMailSubject, kTestMailText);
  return TOutcome::kSucceeded;
}

Tfm_lkpcon_setupwizard::TOutcome Tfm_lkpcon_setupwizard::TestFtp() {
  ftp_ = std::make_unique<Tdm_ftp>();
  const TModuleScope scope(ftp_);
  // The test text is uploaded in Windows-1250 bytes.
  TStringStream stream(Utf8ToWindows1250(kFtpTestText));
  const std::string password = Text(Edit11);
  const std::string directory = ServerPath(*Edit9);
  // The steps run in order: connect, change directory, upload, delete the test file, disconnect.
  // They capture locals that live until the method returns.
  const std::vector<std::function<void()>> steps = {
      [this] { ftp_->Connect(); },
      [this, &directory] { ftp_->ChangeDir(directory); },
      [this, &stream] { ftp_->UploadStream(stream, kFtpTestFile, true, false); },
      [this] { ftp_->DeleteFile(kFtpTestFile); },
      [this] { ftp_->Disconnect(); },
  };
  ftp_->SetEngine(Tdm_ftp::kEngineFull);
  ftp_->SetConnection(Text(Edit7), Text(Edit10), password, SpinEdit4->value(),
                      CheckBox6->isChecked());
  // The traffic log would show the password.
  ftp_->SetOnLog([this, password](Tdm_ftp&, const std::string& text) {
    // Lines holding the password are dropped. The empty check matters because find("") returns 0,
    // which would drop every line.
    if (password.empty() || text.find(password) == std::string::npos) ShowTestLog(text);
  });
  ftp_->SetInterceptMode(Tdm_ftp::kTrafficLog);
  // A cancel between two steps ends the test there.
  for (const auto& step : steps) {
    // A cancel is only noticed between steps; a step already running is not interrupted here.
    if (Cancelled()) break;
    step();
  }
  return TOutcome::kSucceeded;
}

}  // namespace lkp
