// The console's engine against servers that misbehave (a scripted peer: times that are no dates,
// damaged bitmaps, floods, a stall then a burst), the status mails a real SMTP server gets from
// it, and the picture the sensitivity window is handed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "camserver/lkpsrv_settings.h"
#include "console/camera_server.h"
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/mainwindow/console_engine_fixture.h"
#include "console/recording_files.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/date_time.h"
#include "platform/streams.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_imgfilter_items.h"

namespace lkp::test {
namespace {

// Refresh interval indices of the options.
constexpr int kEvery200Ms = 2;
constexpr int kEverySecond = 4;

class HostileServer : public ConsoleEngine {
 protected:
  // The window recording from the start, watching `peer` with a refresh every `refresh_index`.
  void Watch(const PeerProcess& peer, int refresh_index) {
    store_.Write(rk::RK_LKPCON_RI, refresh_index);
    store_.Write(rk::RK_LKPCON_OSR, true);
    store_.Write(rk::RK_LKPCON_ASEN, false);
    Open(peer.Port());
    ASSERT_TRUE(window_->EngineControl(false));
  }
  // The recording's frame times once the engine has stopped and closed it.
  std::vector<int64_t> StopAndReadTimes() {
    window_->EngineControl(true);
    const std::vector<std::string> closed = FilesWithExtension(RecordFolder(), ".jfs");
    EXPECT_EQ(closed.size(), 1u);
    if (closed.empty()) return {};
    const TRecordedFrames frames = ReadRecording(closed[0]);
    EXPECT_TRUE(frames.read_to_end);
    std::vector<std::string> expected;
    for (int64_t time_ms : frames.times_ms) expected.push_back(std::to_string(time_ms));
    expected.push_back("end");
    EXPECT_EQ(IndependentlyReadTimes(closed[0]), expected);
    return frames.times_ms;
  }
  static bool StrictlyIncreasing(const std::vector<int64_t>& times) {
    return std::adjacent_find(times.begin(), times.end(), std::greater_equal<>()) == times.end();
  }
};

TEST_F(HostileServer, TimesThatAreNoDatesAreRecordedAsTheReceiveTime) {
  const int64_t last_day_ms = DateTimeToMilliseconds(EncodeDate(9999, 12, 31));
  const int64_t last_second_ms = last_day_ms + kMsPerDay - 1000;
  const std::vector<int64_t> sent = {INT64_MIN,           -1, 0, int64_t{1} << 62, last_second_ms,
                                     last_second_ms + 999};
  std::string times;
  for (int64_t time : sent) times += std::to_string(time) + ",";
  PeerProcess peer("console_server_peer.py", {"--times=" + times});
  const int64_t start_ms = DateTimeToMilliseconds(Now());
  Watch(peer, kEvery200Ms);
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 8; }, kStartMs)) << LogFile();
  const int64_t end_ms = DateTimeToMilliseconds(Now());
  const std::vector<int64_t> recorded = StopAndReadTimes();
  ASSERT_GE(recorded.size(), 8u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GE(recorded[i], start_ms) << i;
    EXPECT_LE(recorded[i], end_ms) << i;
  }
  EXPECT_TRUE(StrictlyIncreasing({recorded.begin(), recorded.begin() + 4}));
  EXPECT_EQ(recorded[4], sent[4]) << "a date is recorded as the server sent it";
  EXPECT_EQ(recorded[5], sent[5]);
  // Then the server's times lie 8000 years back: a clock set back, and recording goes on.
  EXPECT_LE(recorded[6], end_ms);
  const std::string log = LogFile();
  EXPECT_EQ(Count(log, "is no date; frames are recorded with their receive time"), 1u) << log;
  EXPECT_EQ(Count(log, "Invalid date"), 0u) << log;
}

TEST_F(HostileServer, ADamagedBitmapFailsItsRefreshWithAWarningLine) {
  PeerProcess peer("console_server_peer.py", {"--pictures", "damaged-bitmap,bitmap"});
  Watch(peer, kEvery200Ms);
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 3; }, kStartMs)) << LogFile();
  EXPECT_TRUE(window_->IsEngineActive());
  EXPECT_EQ(window_->DisplayedPicture().Width(), 64);
  window_->EngineControl(true);
  const std::string log = LogFile();
  EXPECT_GE(Count(log, "ReloadBmp: Bitmap image is not valid"), 3u) << log;
  EXPECT_EQ(Count(log, "Exception: "), 0u) << "the application's exception handler saw nothing";
}

// The server stops answering while the console goes on asking; on its return it answers every
// request of the stall at once, with one frame: one answer is taken, and recorded once.
TEST_F(HostileServer, AStallEndsInOneFrameNotInABurstOfRepeats) {
  PeerProcess peer("console_server_peer.py");
  Watch(peer, kEvery200Ms);
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 3; }, kStartMs)) << LogFile();
  ASSERT_EQ(peer.Ask("stall"), "stalled");
  WaitUntil([] { return false; }, 3000);
  const size_t before_burst = RecordedFrames();
  const std::string burst = peer.Ask("burst");
  ASSERT_GE(std::stoi(burst.substr(burst.find(' ') + 1)), 5) << burst;
  WaitUntil([] { return false; }, 1000);
  EXPECT_LE(RecordedFrames(), before_burst + 7) << "about one frame a refresh after the stall";
  const std::vector<int64_t> recorded = StopAndReadTimes();
  EXPECT_TRUE(StrictlyIncreasing(recorded));
}

TEST_F(HostileServer, ARepeatedTimeIsRecordedOnce) {
  const int64_t time_ms = DateTimeToMilliseconds(EncodeDate(2026, 3, 1) + EncodeTime(10, 0, 0, 0));
  std::string times;
  for (int i = 0; i < 1000; ++i) times += std::to_string(time_ms) + ",";
  PeerProcess peer("console_server_peer.py", {"--times=" + times});
  Watch(peer, kEvery200Ms);
  const QWidget& live = *window_->findChild<QWidget*>("Image1");
  ASSERT_TRUE(WaitUntil([&] { return !live.isHidden(); }, kStartMs));
  WaitUntil([] { return false; }, 2000);
  EXPECT_EQ(StopAndReadTimes(), std::vector<int64_t>{time_ms}) << "a still server's frame";
}

// The server's clock is set back 30 s by a time sync: its pictures go on being recorded from the
// first one after the step, and only a stamp the last recorded frame had is a repeat.
TEST_F(HostileServer, AServerClockSetBackIsRecordedFromItsFirstPicture) {
  const int64_t time_ms = DateTimeToMilliseconds(EncodeDate(2026, 3, 1) + EncodeTime(10, 0, 0, 0));
  const std::vector<int64_t> sent = {time_ms,         time_ms + 200,   time_ms + 200,
                                     time_ms - 30000, time_ms - 30000, time_ms - 29800};
  std::string times;
  for (int64_t time : sent) times += std::to_string(time) + ",";
  PeerProcess peer("console_server_peer.py", {"--times=" + times});
  Watch(peer, kEvery200Ms);
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 5; }, kStartMs)) << LogFile();
  const std::vector<int64_t> recorded = StopAndReadTimes();
  ASSERT_GE(recorded.size(), 5u);
  EXPECT_EQ(std::vector<int64_t>(recorded.begin(), recorded.begin() + 4),
            (std::vector<int64_t>{time_ms, time_ms + 200, time_ms - 30000, time_ms - 29800}));
}

TEST_F(HostileServer, FramesNobodyAskedForAreNotTaken) {
  PeerProcess peer("console_server_peer.py", {"--flood-ms", "2"});
  Watch(peer, kEverySecond);
  const int refresh_ms = window_->Options().GetRefreshIntervalMs();
  const int64_t start_ms = MonotonicMs();
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() >= 1; }, kStartMs)) << LogFile();
  WaitUntil([] { return false; }, 3000);
  const int64_t elapsed_ms = MonotonicMs() - start_ms;
  const size_t recorded = StopAndReadTimes().size();
  EXPECT_LE(recorded, static_cast<size_t>(elapsed_ms / refresh_ms + 2));
  const std::string count = peer.Ask("count");
  EXPECT_GE(std::stoi(count.substr(count.rfind(' ') + 1)), 500) << count;
}

class EngineStatusMails : public ConsoleEngine {
 protected:
  void SetUp() override {
    ConsoleEngine::SetUp();
    smtp_ = std::make_unique<PeerProcess>("smtp_peer.py", std::vector<std::string>{mails_.Path()});
    store_.Write(rk::RK_LKPCON_AMSE, true);
    store_.Write(rk::RK_LKPCON_EMAAL, "status@example.cz");
    store_.Write(rk::RK_LKPCON_EMASAL, "camera@example.cz");
    store_.Write(rk::RK_LKPCON_SMHNAP, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_SMPAP, std::to_string(smtp_->Port()));
    // Only "monitoring started" and "monitoring stopped".
    store_.Write(rk::RK_LKPCON_SMOP, "00000011");
  }
  std::vector<std::string> MailTexts() const {
    std::vector<std::string> texts;
    for (int number = 1;; ++number) {
      const auto json = ReadWholeFile(mails_.File("mail" + std::to_string(number) + ".json"));
      if (!json) return texts;
      const QJsonObject mail = QJsonDocument::fromJson(QByteArray::fromStdString(*json)).object();
      texts.push_back(mail["text"].toString().trimmed().toStdString());
    }
  }

  TempDir mails_;
  std::unique_ptr<PeerProcess> smtp_;
};

TEST_F(EngineStatusMails, ConnectedOnceTheServerIsOpenAndStoppedWhenItIsGone) {
  CameraServer server;
  server.Start();
  Open(server.Port());
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return MailTexts().size() == 1; }, kStartMs)) << LogFile();
  EXPECT_EQ(MailTexts(), std::vector<std::string>{"Connected"});

  server.Stop(SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return MailTexts().size() == 2; }, kStartMs)) << LogFile();
  // The retries find no server: a link never opened is never reported closed.
  for (int retry = 0; retry < 3; ++retry) {
    PostMessage(window_->Handle(), WM_TIMER, Tfm_lkpcon_main::kTimerReconnect);
    WaitUntil([] { return false; }, 1000);
  }
  EXPECT_EQ(MailTexts(), (std::vector<std::string>{"Connected", "Stopped"}));
  window_->EngineControl(true);
}

// A port stored as a text beyond 65535 is no port: it would wrap around onto the server's own
// port. The mail fails with a line, and the server gets nothing.
TEST_F(EngineStatusMails, APortBeyond65535ReachesNoServerAndTheMailFailsWithALine) {
  store_.Write(rk::RK_LKPCON_SMPAP, std::to_string(smtp_->Port() + (int64_t{1} << 32)));
  CameraServer server;
  server.Start();
  Open(server.Port());
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil(
      [&] { return Count(LogFile(), "Failed to connect to 127.0.0.1 port 0") == 1; }, kStartMs))
      << LogFile();
  EXPECT_EQ(MailTexts(), std::vector<std::string>{});
  window_->EngineControl(true);
}

// The user's stop of a camera thread's source and of a local device: one mail each way.
TEST_F(EngineStatusMails, CamerasAndLocalDevicesMailConnectedAndStoppedOnce) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  StoreCameraAndLocalDevice(camera.Port());
  for (const int source : {3, 4}) {
    SCOPED_TRACE(source);
    store_.Write(rk::RK_LKPCON_VS, source);
    OpenWithStoredSettings();
    const size_t before = MailTexts().size();
    const QWidget& live = *window_->findChild<QWidget*>("Image1");
    ASSERT_TRUE(window_->EngineControl(false));
    ASSERT_TRUE(WaitUntil([&] { return !live.isHidden(); }, kStartMs)) << LogFile();
    ASSERT_TRUE(window_->EngineControl(true));
    ASSERT_TRUE(WaitUntil([&] { return MailTexts().size() == before + 2; }, kStartMs));
    WaitUntil([] { return false; }, 1000);
    const std::vector<std::string> texts = MailTexts();
    EXPECT_EQ(
        std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end()),
        (std::vector<std::string>{"Connected", "Stopped"}));
    window_.reset();
  }
}

// "Connected" comes with the first picture: a server that takes the connection and never
// answers is no open source, and its stop is no "Stopped".
TEST_F(EngineStatusMails, ASourceThatNeverSendsAPictureMailsNothing) {
  ScriptedListener listener(ScriptedListener::NeverAnswer);
  Open(listener.Port());
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return listener.Connections() == 1; }, 5000));
  WaitUntil([] { return false; }, 1500);
  ASSERT_TRUE(window_->EngineControl(true));
  WaitUntil([] { return false; }, 3000);
  EXPECT_EQ(MailTexts(), std::vector<std::string>{}) << LogFile();
}

TEST_F(EngineStatusMails, ACameraWhoseFirstAnswerIsAnErrorMailsConnectedAtItsFirstPicture) {
  PeerProcess camera("ip_camera_peer.py", {"--model", "http"});
  SetPeerUnavailable(camera.Port(), 1.5);
  store_.Write(rk::RK_LKPCON_RI, kEvery200Ms);
  OpenIpCamera(3, camera.Port(), "video.mjpg");
  const QWidget& live = *window_->findChild<QWidget*>("Image1");
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return !live.isHidden(); }, kStartMs)) << LogFile();
  EXPECT_GT(Count(LogFile(), "503 Service Unavailable"), 0u) << "the first answer was an error";
  ASSERT_TRUE(WaitUntil([&] { return MailTexts().size() == 1; }, kStartMs)) << LogFile();
  ASSERT_TRUE(window_->EngineControl(true));
  ASSERT_TRUE(WaitUntil([&] { return MailTexts().size() == 2; }, kStartMs)) << LogFile();
  WaitUntil([] { return false; }, 1000);
  EXPECT_EQ(MailTexts(), (std::vector<std::string>{"Connected", "Stopped"}));
}

// An opaque marker box in the picture's top-left corner; Image1 shows it, the sensitivity
// window's detector must not see it.
// The server drops a console whose password it refuses without a word: the console says once
// that the server may not accept its password, and keeps reconnecting. With the right password
// the pictures come, and the server going away later is no reason to say so.
TEST_F(ConsoleEngine, APasswordTheServerMayRefuseIsToldOnceWhileTheConsoleKeepsReconnecting) {
  const std::string told = "The server ended the connection before it sent a picture";
  TServerSettings server_settings;
  server_settings.password = "heslo";
  TServerStore().Write(server_settings);
  store_.Write(rk::RK_LKPCON_OSR, true);
  store_.Write(rk::RK_LKPCON_ASEN, false);
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "the right password" : "a refused password");
    CameraServer server;
    server.Start();
    TSettingsBatch password;
    password.Add(rk::RK_LKPSP, right ? "heslo" : "spatne");
    store_.Write(std::move(password));
    Open(server.Port());  // a log of its own
    ASSERT_TRUE(window_->EngineControl(false));
    if (right) {
      ASSERT_TRUE(WaitUntil([&] { return RecordedFrames() > 0; }, kStartMs)) << LogFile();
      server.Stop(SIGKILL);
      ASSERT_TRUE(WaitUntil([&] { return Connections() >= 2; }, kStartMs)) << LogFile();
      EXPECT_EQ(Count(LogFile(), told), 0u) << LogFile();
    } else {
      ASSERT_TRUE(WaitUntil([&] { return Connections() >= 3; }, kStartMs)) << LogFile();
      EXPECT_EQ(Count(LogFile(), told), 1u) << LogFile();
    }
    window_->EngineControl(true);
    window_.reset();
  }
}

TEST_F(ConsoleEngine, TheSensitivityWindowSeesThePictureWithoutTheOverlay) {
  const TColor marker = RGB(13, 250, 77);
  {
    TCameraTextIntoImage overlay(nullptr);
    overlay.CreateDefaultItems();
    for (int i = 0; i < overlay.GetCount(); ++i) {
      auto& item = ItemAs<TCameraTextImageItem>(*overlay.GetItem(i));
      if (item.position != kTopLeft) continue;
      item.visible = true;
      item.transparent = false;
      item.background = marker;
    }
    TMemoryStream bytes;
    overlay.SaveToStream(bytes);
    store_.Write(rk::RK_LKPCON_IF, TRegBinary(bytes.Memory(), bytes.Memory() + bytes.Size()));
  }
  OpenLocal();
  window_->CreateAlarmWindows();
  Tfm_lkpcon_motionsensitivity& sensitivity = window_->MotionSensitivityForm();
  sensitivity.show();
  const TImage& preview = *sensitivity.findChild<TImage*>("Image1");
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil(
      [&] {
        const TBitmap displayed = window_->DisplayedPicture();
        return !displayed.Empty() && displayed.Pixel(1, 1) == marker &&
               !preview.GetBitmap().Empty();
      },
      kStartMs));
  const TBitmap shown = preview.GetBitmap();
  int marker_pixels = 0;
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) marker_pixels += shown.Pixel(x, y) == marker;
  EXPECT_EQ(marker_pixels, 0);
  sensitivity.hide();
  window_->EngineControl(true);
}

}  // namespace
}  // namespace lkp::test
