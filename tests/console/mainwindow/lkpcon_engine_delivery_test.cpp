// The alarm pictures and status mails of a running engine against slow SMTP and FTP servers:
// what is in a server's hands when the camera is lost, the user stops or the program is asked to
// end arrives whole; after a lost camera the queued pictures follow; whatever is dropped is one
// line with its count. A status text about the engine finds room among texts about motion, and
// pictures dropped while the server was down leave room for the next ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "console/camera_server.h"
#include "console/mainwindow/console_engine_fixture.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/delivery_counts.h"

namespace lkp::test {
namespace {

constexpr int kEvery200Ms = 2;  // refresh interval index of the options
constexpr int kOnMotion = 1;    // sending interval index of the options
constexpr int kAlarmMails = 4;  // alarm pictures mailed in a minute
constexpr const char* kAcceptAfter2s[] = {"--accept-delay-ms", "2000"};

enum class TServer { kSmtp, kFtp };
enum class TEnd { kCameraLost, kStop, kSigterm };

struct TDeliveryEnd {
  const char* name;
  TServer server;
  TEnd end;
  const char* reason;  // of the line that says what was dropped; none after a lost camera
};

// N of a line "... `module` - Dropped N picture(s): `reason`", else 0.
int DroppedPictures(const std::string& line, const std::string& module, const std::string& reason) {
  const std::string start = module + " - Dropped ";
  const size_t at = line.find(start);
  if (at == std::string::npos || !line.ends_with(": " + reason)) return 0;
  size_t digits = 0;
  const int count = std::stoi(line.substr(at + start.size()), &digits);
  const std::string noun = line.substr(at + start.size() + digits);
  return noun.starts_with(count == 1 ? " picture:" : " pictures:") ? count : 0;
}

bool IsWholeJpeg(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  TBitmap picture;
  try {
    TJpegDecoder().Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, picture);
  } catch (const std::exception&) {
    return false;
  }
  return picture.Width() > 0;
}

class EngineDelivery : public ConsoleEngine {
 protected:
  void SetUp() override {
    ConsoleEngine::SetUp();
    store_.Write(rk::RK_LKPCON_RI, kEvery200Ms);
    store_.Write(rk::RK_LKPCON_ASEN, false);
    store_.Write(rk::RK_LKPCON_ARC, true);
    camera_.Start();
  }
  // Alarm pictures mailed, at most kAlarmMails a minute, through the SMTP server at `port`.
  void MailAlarms(int port) {
    store_.Write(rk::RK_LKPCON_SMI, kOnMotion);
    store_.Write(rk::RK_LKPCON_SMHN, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_SMP, std::to_string(port));
    store_.Write(rk::RK_LKPCON_EMA, "alarm@example.cz");
    store_.Write(rk::RK_LKPCON_EMAS, "camera@example.cz");
    store_.Write(rk::RK_LKPCON_EMAU, "larkos");
    store_.WriteString(rk::RK_LKPCON_EMAP.name, ScramblePassword("heslo"));
    store_.Write(rk::RK_LKPCON_ALEML, kAlarmMails);
  }
  // Every alarm picture uploaded to the FTP server at `port`.
  void UploadAlarms(int port) {
    store_.Write(rk::RK_LKPCON_FTI, kOnMotion);
    store_.Write(rk::RK_LKPCON_FTHN, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_FP, std::to_string(port));
    store_.Write(rk::RK_LKPCON_FTU, "larkos");
    store_.WriteString(rk::RK_LKPCON_FPP.name, ScramblePassword("heslo"));
  }
  // Status mails about motion and the monitoring's stop through the SMTP server at `port`.
  void MailStatus(int port) {
    store_.Write(rk::RK_LKPCON_AMSE, true);
    store_.Write(rk::RK_LKPCON_EMAAL, "status@example.cz");
    store_.Write(rk::RK_LKPCON_EMASAL, "camera@example.cz");
    store_.Write(rk::RK_LKPCON_SMHNAP, "127.0.0.1");
    store_.Write(rk::RK_LKPCON_SMPAP, std::to_string(port));
    store_.Write(rk::RK_LKPCON_SMOP, "10000001");
  }
  // The window watching the camera server, its motion alarm on.
  void Watch() {
    Open(camera_.Port());
    window_->CreateAlarmWindows();
  }
  // The lines of the log holding `part`.
  std::vector<std::string> LogLines(const std::string& part) {
    std::vector<std::string> lines;
    const std::string log = LogFile();
    for (size_t start = 0; start < log.size();) {
      const size_t end = std::min(log.find('\n', start), log.size());
      std::string line = log.substr(start, end - start);
      if (line.ends_with('\r')) line.pop_back();
      if (line.find(part) != std::string::npos) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

  CameraServer camera_;
  TempDir received_;
};

class DeliveryEnds : public EngineDelivery, public ::testing::WithParamInterface<TDeliveryEnd> {};

// Each server takes an item 2 s after it came. The end comes while the second alarm picture is in
// the server's hands.
TEST_P(DeliveryEnds, TheItemInTheServersHandsArrivesWholeAndWhatIsDroppedIsOneLine) {
  const TDeliveryEnd& c = GetParam();
  const bool mail = c.server == TServer::kSmtp;
  std::vector<std::string> arguments{received_.Path()};
  arguments.insert(arguments.end(), std::begin(kAcceptAfter2s), std::end(kAcceptAfter2s));
  PeerProcess server(mail ? "smtp_peer.py" : "ftp_peer.py", arguments);
  if (mail) {
    MailAlarms(server.Port());
  } else {
    UploadAlarms(server.Port());
  }
  Watch();
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil(
      [&] {
        const DeliveryCounts counts = AskCounts(server);
        return counts.accepted == 1 && counts.received == 2;
      },
      kStartMs))
      << LogFile();

  switch (c.end) {
    case TEnd::kCameraLost:
      camera_.Stop(SIGKILL);
      break;
    case TEnd::kStop:
      window_->ToolButton1Click();
      break;
    case TEnd::kSigterm:
      window_->EndSession();
      break;
  }
  if (c.end == TEnd::kCameraLost) {
    // The pictures queued before the loss follow, a slow server's pace apart: the last is taken
    // once nothing more comes.
    int accepted = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const int before = accepted;
          accepted = AskCounts(server).accepted;
          return accepted == before && accepted == AskCounts(server).received &&
                 !WaitUntil([&] { return AskCounts(server).received > accepted; }, 3000);
        },
        kStartMs));
    if (mail) {
      EXPECT_EQ(accepted, kAlarmMails);
    } else {
      EXPECT_GE(accepted, 3) << "the two before, and what was queued";
    }
  } else {
    // The end waited for it.
    EXPECT_EQ(AskCounts(server).accepted, 2);
    WaitUntil([] { return false; }, 2500);
    EXPECT_EQ(AskCounts(server).received, 2) << "nothing after the end";
  }
  EXPECT_EQ(AskCounts(server).accepted, AskCounts(server).received) << "none was cut";
  const std::string log = LogFile();
  const std::string sent_line = mail ? "[e-mail] - Sent frame" : "[ftp] - Sent frame";
  EXPECT_EQ(Count(log, sent_line), static_cast<size_t>(AskCounts(server).accepted)) << log;
  EXPECT_TRUE(
      IsWholeJpeg(mail ? received_.File("mail2-larkos.jpg") : received_.File("camera.jpg")));
  const std::vector<std::string> dropped = LogLines("Dropped");
  if (!c.reason) {
    EXPECT_TRUE(dropped.empty()) << log;
    return;
  }
  ASSERT_EQ(dropped.size(), 1u) << log;
  const int count = DroppedPictures(dropped[0], mail ? "[e-mail]" : "[ftp]", c.reason);
  EXPECT_GT(count, 0) << dropped[0];
  if (mail) {
    EXPECT_EQ(count, 2) << "the third and the fourth";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DeliveryEnds,
    ::testing::Values(
        TDeliveryEnd{"SmtpCameraLost", TServer::kSmtp, TEnd::kCameraLost, nullptr},
        TDeliveryEnd{"SmtpStop", TServer::kSmtp, TEnd::kStop, "monitoring stopped"},
        TDeliveryEnd{"SmtpSigterm", TServer::kSmtp, TEnd::kSigterm, "the program ends"},
        TDeliveryEnd{"FtpCameraLost", TServer::kFtp, TEnd::kCameraLost, nullptr},
        TDeliveryEnd{"FtpStop", TServer::kFtp, TEnd::kStop, "monitoring stopped"},
        TDeliveryEnd{"FtpSigterm", TServer::kFtp, TEnd::kSigterm, "the program ends"}),
    [](const ::testing::TestParamInfo<TDeliveryEnd>& info) { return info.param.name; });

// A server that never takes the mail in its hands holds the program's end 5 s after the request
// to end, not a stop's 10 s: then the mail is cut and counted with the rest.
TEST_F(EngineDelivery, AServerThatNeverTakesTheMailHoldsTheEndFiveSeconds) {
  PeerProcess server("smtp_peer.py", {received_.Path(), "--stall"});
  MailAlarms(server.Port());
  Watch();
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return AskCounts(server).received == 1; }, kStartMs)) << LogFile();
  ASSERT_TRUE(WaitUntil([&] { return Count(LogFile(), "Motion detected") >= 2; }, kStartMs));
  const int64_t asked_ms = MonotonicMs();
  window_->EndSession();
  const int64_t ended_ms = MonotonicMs();
  EXPECT_GE(ended_ms - asked_ms, 5000);
  EXPECT_LT(ended_ms - asked_ms, 9000) << "sooner than a stop's wait";
  EXPECT_EQ(Count(LogFile(), "[e-mail] - Dropped 4 pictures: the program ends"), 1u) << LogFile();
}

// Continuous motion fills the status mails' queue with texts about motion, the server taking each
// a second after it came; then the camera is lost. Its "Stopped" takes the place of the oldest
// text about motion waiting, and arrives, last.
TEST_F(EngineDelivery, StoppedFindsRoomInAQueueFullOfMotionTexts) {
  PeerProcess server("smtp_peer.py", {received_.Path(), "--accept-delay-ms", "1000"});
  MailStatus(server.Port());
  store_.Write(rk::RK_LKPCON_ALI, 1);     // every motion picture an alarm
  store_.Write(rk::RK_LKPCON_ALEML, 60);  // and each a status mail
  Watch();
  ASSERT_TRUE(window_->EngineControl(false));
  const std::string full = "[e-mail] - Dropped 1 text: the queue is full";
  ASSERT_TRUE(WaitUntil([&] { return Count(LogFile(), full) > 0; }, kStartMs)) << LogFile();
  camera_.Stop(SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return Count(LogFile(), "  Stopped") > 0; }, kStartMs)) << LogFile();
  const auto text_of = [&](int number) {
    const auto json = ReadWholeFile(received_.File("mail" + std::to_string(number) + ".json"));
    if (!json) return std::string();
    return QJsonDocument::fromJson(QByteArray::fromStdString(*json))
        .object()["text"]
        .toString()
        .trimmed()
        .toStdString();
  };
  int accepted = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        accepted = AskCounts(server).accepted;
        return accepted > 0 && text_of(accepted) == "Stopped";
      },
      kStartMs))
      << LogFile();
  WaitUntil([] { return false; }, 1500);
  EXPECT_EQ(AskCounts(server).received, accepted) << "nothing after it";
  EXPECT_EQ(text_of(accepted - 1), "Larkos Pro - motion detected");
}

// Alarm pictures at full rate into a slow server, which restarts for 2 s: what it held is dropped
// with a line, and gives its places back: the next motion picture once the server is back is
// mailed.
TEST_F(EngineDelivery, AServerDownForTwoSecondsLeavesRoomForTheNextPicture) {
  PeerProcess server("smtp_peer.py", {received_.Path(), "--accept-delay-ms", "500"});
  MailAlarms(server.Port());
  store_.Write(rk::RK_LKPCON_ALEML, 10);
  Watch();
  ASSERT_TRUE(window_->EngineControl(false));
  ASSERT_TRUE(WaitUntil([&] { return AskCounts(server).accepted == 2; }, kStartMs)) << LogFile();
  ASSERT_EQ(server.Ask("down 2000"), "down");
  ASSERT_TRUE(WaitUntil([&] { return Count(LogFile(), "[e-mail] - Dropped ") > 0; }, kStartMs))
      << LogFile();
  const int before = AskCounts(server).accepted;
  // Well within the minute whose ten places the pictures before took.
  EXPECT_TRUE(WaitUntil([&] { return AskCounts(server).accepted > before; }, 15000)) << LogFile();
  window_->EngineControl(true);
}

}  // namespace
}  // namespace lkp::test
