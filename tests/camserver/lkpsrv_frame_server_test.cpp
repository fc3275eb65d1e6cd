// The server's monitoring against real consoles on loopback: the "Test pattern" device, a
// protocol client on a plain socket, and the frame server between them.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "base/tools.h"
#include "camserver/capture_fixture.h"
#include "camserver/client_flood.h"
#include "camserver/comm_test_messages.h"
#include "camserver/kv_tcp_server.h"
#include "camserver/lkpsrv_frame_server.h"
#include "camserver/protocol_console.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"
#include "platform/windows1250.h"

namespace lkp::test {
namespace {

bool IsRed(TColor colour) {
  return GetRValue(colour) > 200 && GetGValue(colour) < 60 && GetBValue(colour) < 60;
}

class FrameServerTest : public CaptureFixture {
 protected:
  void SetUp() override {
    TTestPatternDeviceConfig device = Device("Test pattern");
    device.step_mode = true;
    Create({device});
    manager_->OpenDevice("Test pattern");
    CreateServer();
  }
  void CreateServer(const TClientPlaceTimes& place_times = {}) {
    server_.reset();
    TFrameServerEvents events;
    events.text = [](int number) { return "#" + std::to_string(number); };
    events.log = [this](const std::string& line) {
      std::lock_guard guard(mutex_);
      log_.push_back(line);
    };
    events.frame_stored = [this] { ++frames_stored_; };
    events.client_shown = [this](const std::string& ip) {
      std::lock_guard guard(mutex_);
      shown_.push_back(ip);
    };
    events.client_cleared = [this] {
      std::lock_guard guard(mutex_);
      shown_.push_back("");
    };
    server_ = std::make_unique<TLkpsrvFrameServer>(*manager_, std::move(events), place_times);
  }
  void TearDown() override { server_.reset(); }

  void Start(const std::string& password = "") {
    TMonitoringRequest request;
    request.password = password;
    request.port = 0;
    request.device_name = "Test pattern";
    request.interval_ms = 0;
    server_->Start(request);
  }
  // Pushes one frame and waits until the server has stored it.
  void NextFrame() {
    const int before = frames_stored_;
    backend_->OpenedDevice(0)->PushFrame();
    ASSERT_TRUE(WaitUntil([&] { return frames_stored_ > before; }));
  }
  int Port() { return server_->ListeningPort(); }
  bool Logged(const std::string& line) {
    std::lock_guard guard(mutex_);
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  bool LoggedNow(const std::string& line) {
    return WaitUntil([&] { return Logged(line); });
  }
  std::vector<std::string> Shown() {
    std::lock_guard guard(mutex_);
    return shown_;
  }

  std::unique_ptr<TLkpsrvFrameServer> server_;
  std::atomic<int> frames_stored_{0};
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<std::string> shown_;
};

// Long enough for a reply that was going to come on a loaded machine.
constexpr int kSilenceMs = 1500;
constexpr int kReplyMs = 20000;

TEST_F(FrameServerTest, RepliesCarryTheLatestFrameOnlyOnceThereIsOne) {
  Start();
  ProtocolConsole console(Port());
  ASSERT_TRUE(LoggedNow("#24 127.0.0.1"));
  console.Send(kMsgJpegRequest);
  EXPECT_FALSE(console.Receive(kSilenceMs)) << "no frame yet, no reply";

  const int64_t before_ms = DateTimeToMilliseconds(Now());
  NextFrame();
  const int64_t after_ms = DateTimeToMilliseconds(Now());
  console.Send(kMsgJpegRequest);
  const auto jpeg = console.Receive(kReplyMs);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->type, kMsgJpegFrame);
  EXPECT_GE(jpeg->time_stamp_ms, before_ms);
  EXPECT_LE(jpeg->time_stamp_ms, after_ms);
  TBitmap decoded;
  TJpegDecoder().Decode(
      std::span(reinterpret_cast<const uint8_t*>(jpeg->payload.data()), jpeg->payload.size()),
      decoded);
  ASSERT_EQ(decoded.Width(), 320);
  ASSERT_EQ(decoded.Height(), 240);
  EXPECT_TRUE(IsRed(decoded.Pixel(3, 3)));
  EXPECT_FALSE(IsRed(decoded.Pixel(316, 236)));

  console.Send(kMsgBitmapRequest);
  const auto bitmap = console.Receive(kReplyMs);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->type, kMsgBitmapFrame);
  EXPECT_EQ(bitmap->time_stamp_ms, jpeg->time_stamp_ms);
  ASSERT_EQ(bitmap->payload.substr(0, 2), "BM");
  TStringStream file(bitmap->payload);
  TBitmap loaded;
  loaded.LoadFromStream(file);
  ASSERT_EQ(loaded.Width(), 320);
  EXPECT_TRUE(IsRed(loaded.Pixel(3, 3)));

  // Without capture nothing is answered, however recent the frame.
  manager_->StopCapture();
  console.Send(kMsgJpegRequest);
  EXPECT_FALSE(console.Receive(kSilenceMs));
}

TEST_F(FrameServerTest, PasswordTable) {
  const std::string password = "Kočka 7";  // travels in Windows-1250
  struct Case {
    const char* name;
    std::string server_password;
    std::string payload;
    bool answered;
  };
  const Case cases[] = {
      {"none set, empty payload", "", "", true},
      {"none set, any payload", "", "whatever", true},
      {"right, scrambled", password, ScrambleText(Utf8ToWindows1250(password)), true},
      {"right, scrambled afresh", password, ScrambleText(Utf8ToWindows1250(password)), true},
      {"empty", password, "", false},
      {"wrong", password, ScrambleText(Utf8ToWindows1250("Kočka 8")), false},
      {"right but sent plain", password, Utf8ToWindows1250(password), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard guard(mutex_);
      log_.clear();
    }
    Start(c.server_password);
    NextFrame();
    ProtocolConsole console(Port());
    console.Send(kMsgJpegRequest, c.payload);
    const auto reply = console.Receive(c.answered ? kReplyMs : kSilenceMs);
    EXPECT_EQ(reply.has_value(), c.answered);
    if (c.answered) {
      EXPECT_FALSE(Logged("#29 127.0.0.1"));
    } else {
      EXPECT_TRUE(LoggedNow("#29 127.0.0.1"));
    }
    server_->Stop();
  }
}

// More connections than the server has places, each sending one whole message that is no request
// with the password: none keeps a place, so a console that knows the password is answered at
// once, and they are closed when their first-request time is up while the console stays.
TEST_F(FrameServerTest, OneMessageFloodsCannotKeepAConsoleWithThePasswordOut) {
  const std::string password = "Kočka 7";
  const std::string scrambled = ScrambleText(Utf8ToWindows1250(password));
  const int32_t longest_idle_units = INT32_MAX;
  struct Case {
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {"wrong password",
       EncodeMessage(kMsgJpegRequest, ScrambleText(Utf8ToWindows1250("Kočka 8")), 0)},
      {"unknown type", EncodeMessage(77, scrambled, 0)},
      {"longest idle time-out",
       EncodeMessage(kMsgIdleTimeout,
                     std::string(reinterpret_cast<const char*>(&longest_idle_units), 4), 0)},
  };
  const ScopedDescriptorLimit limit(256);
  const size_t flood = 2 * TKvTCPServer::MaxClients();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(password);
    NextFrame();
    const auto clients = OpenFlood(Port(), flood, {.first_bytes = c.message});
    ASSERT_EQ(clients->ReadLine(kReplyMs), "CONNECTED " + std::to_string(flood));
    ProtocolConsole console(Port());
    console.Send(kMsgJpegRequest, scrambled);
    EXPECT_TRUE(console.Receive(kReplyMs));
    EXPECT_EQ(clients->ReadLine(3 * kReplyMs), "CLOSED " + std::to_string(flood));
    console.Send(kMsgJpegRequest, scrambled);
    EXPECT_TRUE(console.Receive(kReplyMs)) << "the console keeps its place";
    server_->Stop();
  }
}

// A console with a wrong password asks several times a second: the refusal is logged once, with
// the address, not once a request.
TEST_F(FrameServerTest, ARefusedPasswordIsLoggedOnceAMinuteForEachAddress) {
  Start("Kočka 7");
  NextFrame();
  ProtocolConsole wrong(Port());
  for (int i = 0; i < 20; ++i) {
    wrong.Send(kMsgJpegRequest, ScrambleText(Utf8ToWindows1250("Kočka 8")));
    EXPECT_FALSE(wrong.Receive(50));
  }
  ASSERT_TRUE(LoggedNow("#29 127.0.0.1"));
  // The requests went in order on one connection: a line for a later one would be there by now.
  wrong.Send(kMsgJpegRequest, ScrambleText(Utf8ToWindows1250("Kočka 7")));
  ASSERT_TRUE(wrong.Receive(kReplyMs));
  std::lock_guard guard(mutex_);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& line) { return line.starts_with("#29"); }),
            1);
}

// Consoles that asked once, set the longest idle time-out and went silent hold every place and
// more wait: a console that keeps asking keeps its place, and a fresh one is served once their
// requests are old (a minute; here a second).
TEST_F(FrameServerTest, ConsolesThatAskedOnceMakeRoomWhileThoseThatKeepAskingStay) {
  const ScopedDescriptorLimit limit(256);
  CreateServer({.request_hold_ms = 1000});
  Start();
  NextFrame();
  ProtocolConsole watching(Port());
  watching.Send(kMsgJpegRequest);
  ASSERT_TRUE(watching.Receive(kReplyMs));

  const int32_t longest_idle_units = INT32_MAX;
  const std::string asked_once =
      EncodeMessage(kMsgIdleTimeout,
                    std::string(reinterpret_cast<const char*>(&longest_idle_units), 4), 0) +
      EncodeMessage(kMsgJpegRequest, "", 0);
  const size_t flood = TKvTCPServer::MaxClients() + 10;
  const auto clients = OpenFlood(Port(), flood, {.first_bytes = asked_once});
  ASSERT_EQ(clients->ReadLine(kReplyMs), "CONNECTED " + std::to_string(flood));
  // Several times the time a request holds a place.
  for (int i = 0; i < 15; ++i) {
    watching.Send(kMsgJpegRequest);
    ASSERT_TRUE(watching.Receive(kReplyMs)) << "request " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ProtocolConsole fresh(Port());
  EXPECT_TRUE(fresh.AskUntilAnswered(kMsgJpegRequest, kReplyMs));
  watching.Send(kMsgJpegRequest);
  EXPECT_TRUE(watching.Receive(kReplyMs)) << "the place made was not the watching console's";
}

TEST_F(FrameServerTest, IdleTimeoutFinishAndShortTimeoutMessage) {
  Start();
  ProtocolConsole short_message(Port());
  ProtocolConsole idle(Port());
  ProtocolConsole finishing(Port());
  short_message.Send(kMsgIdleTimeout, std::string("\x05\x00\x00", 3));  // changes nothing
  const int32_t units = 50;                                             // 0.5 s
  const int64_t sent_ms = MonotonicMs();
  idle.Send(kMsgIdleTimeout, std::string(reinterpret_cast<const char*>(&units), 4));
  ASSERT_TRUE(idle.WaitClosed(kReplyMs));
  EXPECT_GE(MonotonicMs() - sent_ms, 450);

  finishing.Send(kMsgFinished);
  EXPECT_TRUE(finishing.WaitClosed(kReplyMs));
  EXPECT_FALSE(short_message.WaitClosed(kSilenceMs)) << "the default 300 s still hold";

  NextFrame();
  short_message.Send(kMsgJpegRequest);
  EXPECT_TRUE(short_message.Receive(kReplyMs));
}

TEST_F(FrameServerTest, StopClosesEveryConnectionAndClearsTheDisplayedClient) {
  Start();
  ProtocolConsole first(Port());
  ASSERT_TRUE(LoggedNow("#24 127.0.0.1"));
  ProtocolConsole second(Port());
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard guard(mutex_);
    return std::count(log_.begin(), log_.end(), "#24 127.0.0.1") == 2;
  }));
  EXPECT_EQ(Shown(), std::vector<std::string>{"127.0.0.1"}) << "only the first is displayed";

  server_->Stop();
  EXPECT_TRUE(first.WaitClosed(kReplyMs));
  EXPECT_TRUE(second.WaitClosed(kReplyMs));
  EXPECT_FALSE(server_->Listening());
  EXPECT_FALSE(server_->Capturing());
  EXPECT_TRUE(Logged("#15"));
  EXPECT_TRUE(LoggedNow("#25 127.0.0.1 #26"));
  EXPECT_THROW(ProtocolConsole{Port()}, std::exception);
  server_->Stop();  // the close after the user's stop
  std::lock_guard guard(mutex_);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "#15"), 1) << "one stop, one line";
}

TEST_F(FrameServerTest, StalledConsoleDoesNotDelayAnother) {
  Start();
  NextFrame();
  ProtocolConsole stalled(Port());
  // Far more bitmap replies than the socket buffers hold, and none of them read.
  for (int i = 0; i < 200; ++i) stalled.Send(kMsgBitmapRequest);

  ProtocolConsole other(Port());
  const int64_t asked_ms = MonotonicMs();
  other.Send(kMsgJpegRequest);
  ASSERT_TRUE(other.Receive(kReplyMs));
  EXPECT_LT(MonotonicMs() - asked_ms, TLkpsrvFrameServer::kSendTimeLimitMs);

  NextFrame();  // capture is not held up either
  const int64_t stop_ms = MonotonicMs();
  server_->Stop();
  EXPECT_LT(MonotonicMs() - stop_ms, TLkpsrvFrameServer::kSendTimeLimitMs);
}

TEST_F(FrameServerTest, StartWithoutTheDeviceRaisesTheComposedMessageAndKeepsListening) {
  TMonitoringRequest request;
  request.port = 0;
  request.device_name = "Test pattern";
  manager_->CloseDevices();
  try {
    server_->Start(request);
    FAIL() << "no device open, no capture";
  } catch (const std::exception& error) {
    const std::string text = error.what();
    EXPECT_TRUE(text.starts_with("#17 \"\". ")) << text;
    EXPECT_TRUE(text.ends_with("\r\n#18.")) << text;
  }
  EXPECT_TRUE(server_->Listening());
  EXPECT_FALSE(server_->Capturing());
}

}  // namespace
}  // namespace lkp::test
