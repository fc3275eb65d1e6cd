#include "surveillance/vs_dm_smtp.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/jpeg_codec.h"
#include "support/fake_clock.h"
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/delivery_counts.h"
#include "surveillance/delivery_log.h"

namespace lkp {
namespace {

using test::AskCounts;
using test::DeliveryLog;
using test::PeerProcess;
using test::TempDir;
using test::WaitUntil;

constexpr const char* kRecipient = "alarm@example.cz";

// One SMTP peer saving into its own folder, and a module pointed at it.
class SmtpTest : public ::testing::Test {
 protected:
  void StartPeer(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{folder_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    peer_ = std::make_unique<PeerProcess>("smtp_peer.py", arguments);
    port_ = peer_->Port();
  }

  void Configure(bool send_at_once, const std::string& user = "larkos",
                 const std::string& host = "127.0.0.1", const std::string& recipient = kRecipient,
                 bool log_status = false) {
    module_.Configure(
        host, port_, recipient, "camera@example.cz", send_at_once, log_.Handler(),
        [this](Tdm_vs_smtp&) { events_.push_back("start"); },
        [this](Tdm_vs_smtp&) { events_.push_back("end"); }, socks_, socks_.version, log_status,
        user, "heslo");
  }

  std::string MailPath(int number, const std::string& suffix) const {
    return folder_.File("mail" + std::to_string(number) + suffix);
  }

  bool HasMail(int number) const { return std::filesystem::exists(MailPath(number, ".json")); }

  QJsonObject Mail(int number) const {
    const std::string bytes = test::ReadFileBytes(MailPath(number, ".json"));
    return QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object();
  }

  bool ThreadDone(int times = 1) const {
    return log_.Count("[e-mail] - SmtpThread done", 6) >= times;
  }

  static TBitmap Picture(int width, int height) {
    TBitmap bitmap(width, height);
    bitmap.Fill(RGB(20, 120, 220));
    return bitmap;
  }

  TempDir folder_;
  std::unique_ptr<PeerProcess> peer_;
  int port_ = 0;
  TSocksProxy socks_;
  DeliveryLog log_;
  std::vector<std::string> events_;
  Tdm_vs_smtp module_;
};

TEST_F(SmtpTest, PictureAtOnceArrivesAsJpegAttachmentWithLogin) {
  StartPeer();
  Configure(true, "larkos", "127.0.0.1", kRecipient, true);
  module_.SendPicture("Alarm", Picture(320, 240));

  ASSERT_TRUE(HasMail(1));
  const QJsonObject mail = Mail(1);
  EXPECT_EQ(mail["subject"].toString(), "Alarm");
  EXPECT_EQ(mail["login"].toString(), "larkos");
  EXPECT_EQ(mail["from"].toString(), "camera@example.cz");
  EXPECT_EQ(mail["to"].toArray().at(0).toString(), kRecipient);
  ASSERT_EQ(mail["attachments"].toArray().size(), 1);
  const QJsonObject attachment = mail["attachments"].toArray().at(0).toObject();
  EXPECT_EQ(attachment["name"].toString(), "larkos.jpg");
  EXPECT_EQ(attachment["type"].toString(), "image/jpeg");
  const std::string jpeg = test::ReadFileBytes(MailPath(1, "-larkos.jpg"));
  TBitmap decoded;
  TJpegDecoder().Decode({reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()}, decoded);
  EXPECT_EQ(decoded.Width(), 320);
  EXPECT_EQ(decoded.Height(), 240);
  EXPECT_EQ(log_.Count("[e-mail] - Sent frame \"Alarm\" to alarm@example.cz", 0), 1);

  // The thread started after the immediate send finds nothing left.
  ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); }));
  EXPECT_FALSE(HasMail(2));
  EXPECT_GT(log_.CountContaining("AUTH LOGIN", 6), 0);
  for (const DeliveryLog::Line& line : log_.Lines()) {
    EXPECT_EQ(line.text.find("heslo"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("aGVzbG8"), std::string::npos) << line.text;
  }
}

TEST_F(SmtpTest, CzechTextArrivesIntactWithoutLoginWhenNoUserIsSet) {
  StartPeer();
  Configure(true, "");
  const std::string subject = "Pohyb zjištěn – kamera č. 1, velmi dlouhý předmět zprávy o pohybu";
  const std::string text = "Žluťoučký kůň úpěl ďábelské ódy.\nDruhý řádek = konec.  \n";
  module_.SendText(subject, text);

  ASSERT_TRUE(HasMail(1));
  const QJsonObject mail = Mail(1);
  EXPECT_EQ(mail["subject"].toString().toStdString(), subject);
  EXPECT_EQ(mail["text"].toString().toStdString(), text);
  EXPECT_TRUE(mail["login"].isNull());
  EXPECT_TRUE(mail["attachments"].toArray().isEmpty());
  EXPECT_EQ(log_.Count("[e-mail] - Sent text \"" + subject + "\" to alarm@example.cz", 0), 1);
}

TEST_F(SmtpTest, PictureAfterTextHasNoBody) {
  StartPeer();
  Configure(true);
  module_.SendText("Status", "Everything is fine");
  module_.SendPicture("Alarm", Picture(64, 48));

  ASSERT_TRUE(HasMail(2));
  EXPECT_EQ(Mail(1)["text"].toString(), "Everything is fine\n");
  EXPECT_TRUE(Mail(2)["text"].isNull());
  EXPECT_EQ(Mail(2)["attachments"].toArray().size(), 1);
}

TEST_F(SmtpTest, MissingHostOrRecipientIsRaisedAtOnceAndLoggedWhenQueued) {
  struct Case {
    std::string host;
    std::string recipient;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", kRecipient, "Chybí nastavení SMTP serveru v konfiguraci!"},
      {"127.0.0.1", "", "Chybí nastavení e-mailové adresy v konfiguraci!"},
  };
  for (const Case& c : cases) {
    Configure(true, "larkos", c.host, c.recipient);
    try {
      module_.SendPicture("Alarm", Picture(8, 8));
      ADD_FAILURE() << "not raised: " << c.message;
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    Configure(false, "larkos", c.host, c.recipient);
    module_.SendText("Status", "text");
    EXPECT_EQ(log_.Count("[e-mail] - " + c.message, 10), 1);
  }
  EXPECT_EQ(log_.CountContaining("SmtpThread", 6), 0);
}

// The pictures beyond the queue's room go without a line (every motion frame brings one), but
// with their notice.
TEST_F(SmtpTest, EleventhPictureIsDroppedAndTheTenArriveInOrder) {
  StartPeer({"--stall"});
  Configure(false);
  std::atomic<int> notices{0};
  const auto count_notice = [&] { ++notices; };
  // The first picture sticks in its DATA phase while the rest queue up behind it.
  for (int i = 1; i <= 11; ++i)
    module_.SendPicture(std::to_string(i), Picture(16, 16), count_notice);

  const int stalled_port = port_;
  const std::unique_ptr<PeerProcess> stalled = std::move(peer_);
  StartPeer();
  ASSERT_NE(port_, stalled_port);
  Configure(false);
  module_.SendPicture("12", Picture(16, 16), count_notice);  // the queue is still full

  ASSERT_TRUE(WaitUntil([&] { return HasMail(10) && ThreadDone(2); }));
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(Mail(i)["subject"].toString().toStdString(), std::to_string(i));
  EXPECT_FALSE(HasMail(11));
  EXPECT_EQ(notices.load(), 2);
  EXPECT_EQ(log_.CountContaining("Dropped", 1), 0);
}

// A slow server takes each mail 2 s after its end. The end of sending while one is in the
// server's hands: with time left that mail arrives whole and the rest goes in one line; at a
// deadline already past it is cut, never taken, and counted with the rest. Every picture that
// went unsent gives its notice.
TEST_F(SmtpTest, FinishLetsTheMailUnderWayArriveAndDropsTheRestInOneLine) {
  struct Case {
    const char* name;
    int64_t wait_ms;
    bool arrives;
    const char* line;
  };
  const Case cases[] = {
      {"no time left", 0, false, "[e-mail] - Dropped 3 pictures and 1 text: monitoring stopped"},
      {"time left", Tdm_vs_smtp::kStopWaitMs, true,
       "[e-mail] - Dropped 2 pictures and 1 text: monitoring stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    StartPeer({"--accept-delay-ms", "2000"});
    Configure(false);
    std::atomic<int> notices{0};
    for (const char* subject : {"1", "2", "3"})
      module_.SendPicture(subject, Picture(32, 24), [&] { ++notices; });
    module_.SendText("Status", "text");
    ASSERT_TRUE(WaitUntil([&] { return AskCounts(*peer_).received == 1; }));

    module_.Finish(MonotonicMs() + c.wait_ms, "monitoring stopped");
    EXPECT_EQ(HasMail(1), c.arrives);
    EXPECT_EQ(log_.Count(c.line, 1), 1);
    EXPECT_EQ(log_.CountContaining("Dropped", 1), 1);
    EXPECT_EQ(notices.load(), c.arrives ? 2 : 3);
    if (c.arrives) {
      EXPECT_EQ(Mail(1)["subject"].toString(), "1");
      const std::string jpeg = test::ReadFileBytes(MailPath(1, "-larkos.jpg"));
      TBitmap decoded;
      TJpegDecoder().Decode({reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()}, decoded);
      EXPECT_EQ(decoded.Width(), 32);
    } else {
      // The server would have taken it by now.
      WaitUntil([] { return false; }, 2500);
      EXPECT_EQ(AskCounts(*peer_).accepted, 0);
    }
    EXPECT_FALSE(HasMail(2));
  }
}

// A new start of the picture source configures the module again with what it had: the mail in
// the server's hands and those behind it go on.
TEST_F(SmtpTest, ConfigureWithTheSameSettingsLeavesTheMailUnderWayAlone) {
  StartPeer({"--accept-delay-ms", "1000"});
  Configure(false);
  module_.SendPicture("1", Picture(16, 16));
  module_.SendPicture("2", Picture(16, 16));
  ASSERT_TRUE(WaitUntil([&] { return AskCounts(*peer_).received == 1; }));
  Configure(false);
  EXPECT_TRUE(events_.empty()) << "no stop to wait for";
  ASSERT_TRUE(WaitUntil([&] { return HasMail(2) && ThreadDone(); }));
  EXPECT_EQ(log_.Count("[e-mail] - SmtpThread started", 6), 1);
  EXPECT_EQ(AskCounts(*peer_).received, 2) << "none was cut and sent again";
}

// The status texts' queue full of texts about motion, the first in the server's hands: a text
// about the engine takes the place of the oldest one waiting, and one about motion finding no
// room goes; each drop is a line (10 s apart, so that neither is folded into the other).
TEST_F(SmtpTest, AStatusTextTakesThePlaceOfTheOldestMotionTextWaiting) {
  StartPeer({"--stall"});
  test::FakeClock clock;
  Configure(false);
  module_.SendText("m1", "motion", TMailTextKind::kMotion);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count("[e-mail] - DoSendText - enter", 6) == 1; }));
  for (int i = 2; i <= 11; ++i)
    module_.SendText("m" + std::to_string(i), "motion", TMailTextKind::kMotion);
  const std::string full = "[e-mail] - Dropped 1 text: the queue is full";
  EXPECT_EQ(log_.Count(full, 1), 1);
  clock.Advance(TRepeatFold::kFoldMs);
  module_.SendText("stopped", "Stopped");
  EXPECT_EQ(log_.Count(full, 1), 2);

  const std::unique_ptr<PeerProcess> stalled = std::move(peer_);
  StartPeer();
  Configure(false);
  module_.SendText("m12", "motion", TMailTextKind::kMotion);  // starts a thread, finds no room
  ASSERT_TRUE(WaitUntil([&] { return HasMail(10) && ThreadDone(2); }));
  std::vector<std::string> subjects;
  for (int i = 1; i <= 10; ++i) subjects.push_back(Mail(i)["subject"].toString().toStdString());
  EXPECT_EQ(subjects, (std::vector<std::string>{"m1", "m3", "m4", "m5", "m6", "m7", "m8", "m9",
                                                "m10", "stopped"}));
  EXPECT_EQ(Mail(10)["text"].toString(), "Stopped\n");
  EXPECT_FALSE(HasMail(11));
}

// Each refusal for now is one try: the first is logged as the server said it, the second says
// that it goes on, the third drops the picture.
TEST_F(SmtpTest, RefusedPictureIsTriedThreeTimes) {
  struct Case {
    int refusals;
    bool delivered;
  };
  for (const Case c : {Case{2, true}, Case{3, false}}) {
    SCOPED_TRACE(c.refusals);
    log_.Clear();
    StartPeer({"--refuse", std::to_string(c.refusals)});
    Configure(false);
    module_.SendPicture("Alarm", Picture(32, 32));
    ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); }));
    EXPECT_EQ(log_.Count("[e-mail] - 451 Try again later", 1), 1);
    EXPECT_EQ(log_.CountContaining("keeps refusing mail (451 Try again later)", 1), 1);
    EXPECT_EQ(log_.Count("[e-mail] - Dropped 1 picture: 451 Try again later", 1),
              c.delivered ? 0 : 1);
    EXPECT_EQ(log_.CountContaining("451", 1), c.refusals);
    EXPECT_EQ(HasMail(1), c.delivered);
    std::filesystem::remove(MailPath(1, ".json"));
    // A dropped picture is gone for good: the next one is the next mail.
    module_.SendPicture("Next", Picture(32, 32));
    ASSERT_TRUE(WaitUntil([&] { return ThreadDone(2); }));
    EXPECT_EQ(Mail(c.delivered ? 2 : 1)["subject"].toString(), "Next");
  }
}

// A server that refuses every mail for now, by the monotonic clock: each attempt comes exactly
// when its wait is over, the wait doubling from the loop's pause up to 5 minutes, and a text
// queued meanwhile does not bring it forward. The log says once that the server keeps refusing
// and once that it takes mail again; the queue keeps its ten texts throughout.
TEST_F(SmtpTest, AServerRefusingForNowIsAskedLessAndLessOften) {
  constexpr int kRefusals = 12;
  StartPeer({"--refuse", std::to_string(kRefusals)});
  test::CountingClock clock;
  Configure(false);
  const auto tried = [&](int attempts) {
    return log_.Count("[e-mail] - DoSendText - leave", 6) >= attempts;
  };
  module_.SendText("1", "text");
  ASSERT_TRUE(WaitUntil([&] { return tried(1); }));
  // Past the one that just failed, the queue takes nine more; the eleventh is dropped.
  for (int i = 2; i <= 11; ++i) module_.SendText(std::to_string(i), "text");

  int64_t wait_ms = TRefusalBackoff::kFirstMs;
  int64_t span_ms = 0;
  for (int attempt = 2; attempt <= kRefusals + 1; ++attempt) {
    SCOPED_TRACE(attempt);
    clock.AwaitReadings(1);  // the refusal is taken and its wait begun
    clock.Advance(wait_ms - 1);
    clock.AwaitReadings(2);
    EXPECT_FALSE(tried(attempt)) << "before its time";
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return tried(attempt); }));
    span_ms += wait_ms;
    wait_ms = std::min(2 * wait_ms, TRefusalBackoff::kLongestMs);
  }
  EXPECT_LT(span_ms, 20 * 60 * 1000) << kRefusals + 1 << " attempts in 20 minutes";
  EXPECT_EQ(log_.CountContaining("451", 1), 2);
  EXPECT_EQ(log_.Count("[e-mail] - 451 Try again later", 1), 1);
  EXPECT_EQ(log_.CountContaining("[e-mail] - The server keeps refusing mail", 1), 1);

  // Taken at last: the rest follow a loop's pause apart.
  ASSERT_TRUE(WaitUntil([&] { return HasMail(10) && ThreadDone(); }));
  EXPECT_EQ(log_.Count("[e-mail] - The server takes mail again", 0), 1);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(Mail(i)["subject"].toString().toStdString(), std::to_string(i));
  EXPECT_FALSE(HasMail(11));
}

TEST_F(SmtpTest, RefusedTextIsRetriedInTheNextLoop) {
  StartPeer({"--refuse", "1"});
  Configure(false);
  module_.SendText("Status", "All quiet");
  ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); }));
  EXPECT_EQ(log_.Count("[e-mail] - 451 Try again later", 1), 1);
  EXPECT_EQ(log_.Count("[e-mail] - DoSendText - enter", 6), 2);
  EXPECT_EQ(log_.Count("[e-mail] - DoSendText - leave", 6), 2);
  EXPECT_EQ(Mail(1)["text"].toString(), "All quiet\n");
}

// A recipient the server refuses for good: each mail is tried once, logged once and dropped, so
// the one behind it goes; no new connection every loop.
TEST_F(SmtpTest, AMailRefusedForGoodIsDroppedAtOnceAndTheNextGoes) {
  struct Case {
    const char* kind;
    std::function<void(Tdm_vs_smtp&, const std::string& subject)> send;
  };
  const Case cases[] = {
      {"text", [](Tdm_vs_smtp& smtp, const std::string& subject) { smtp.SendText(subject, "t"); }},
      {"picture", [](Tdm_vs_smtp& smtp,
                     const std::string& subject) { smtp.SendPicture(subject, Picture(16, 16)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    log_.Clear();
    std::filesystem::remove(MailPath(1, ".json"));
    StartPeer({"--no-such-user", "1"});
    Configure(false);
    c.send(module_, "Refused");
    c.send(module_, "Behind");
    ASSERT_TRUE(WaitUntil([&] { return HasMail(1) && ThreadDone(); }));
    EXPECT_EQ(Mail(1)["subject"].toString(), "Behind");
    EXPECT_EQ(
        log_.Count(std::string("[e-mail] - Dropped 1 ") + c.kind + ": 550 5.1.1 no such user", 1),
        1);
    EXPECT_EQ(log_.CountContaining("550", 1), 1) << "logged once";
  }
}

TEST_F(SmtpTest, ALoginRefusalQuotingThePasswordShowsItMasked) {
  StartPeer({"--quote-password"});
  module_.Configure("127.0.0.1", port_, kRecipient, "camera@example.cz", true, log_.Handler(), {},
                    {}, socks_, 0, true, "larkos", "žluť");
  try {
    module_.SendText("Status", "text");
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "535 5.7.8 Authentication failed: you sent ***");
  }
  EXPECT_EQ(log_.Count("[e-mail] - 535 5.7.8 Authentication failed: you sent ***", 6), 1);
  for (const DeliveryLog::Line& line : log_.Lines()) {
    for (const char* secret : {"žluť", "xb5sdcWl"})
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  }
}

TEST_F(SmtpTest, EmptyTextIsDroppedUnsent) {
  StartPeer();
  Configure(false);
  module_.SendText("Empty", "");
  module_.SendText("Full", "Something");
  ASSERT_TRUE(WaitUntil([&] { return HasMail(1) && ThreadDone(); }));
  EXPECT_EQ(Mail(1)["subject"].toString(), "Full");
  EXPECT_FALSE(HasMail(2));
}

TEST_F(SmtpTest, UnreachableServerEmptiesTheQueuesAndTheNextRequestStartsAThread) {
  {
    test::LoopbackListener closed;
    port_ = closed.Port();
  }
  Configure(false);
  module_.SendPicture("Alarm", Picture(16, 16));
  module_.SendText("Status", "text");
  ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); }));
  EXPECT_EQ(log_.CountContaining("[e-mail] - ", 1), 1);
  EXPECT_EQ(log_.CountContaining("Sent", 0), 0);

  // Nothing was kept: a working server now receives only the new request.
  StartPeer();
  Configure(false);
  module_.SendText("Again", "text");
  ASSERT_TRUE(WaitUntil([&] { return ThreadDone(2); }));
  EXPECT_EQ(log_.Count("[e-mail] - SmtpThread started", 6), 2);
  EXPECT_EQ(Mail(1)["subject"].toString(), "Again");
  EXPECT_FALSE(HasMail(2));
}

// libcurl waits for the reply to the end of a mail inside one call; the window's messages must
// keep flowing meanwhile, so the user's cancel reaches the module.
TEST_F(SmtpTest, SendAtOnceToAStalledServerEndsAtTheCancelOfAWindowMessage) {
  StartPeer({"--stall"});
  Configure(true, "larkos", "127.0.0.1", kRecipient, true);
  QTimer::singleShot(500, [this] { module_.Disconnect(); });
  try {
    module_.SendText("Status", "text");
    ADD_FAILURE() << "not raised";
  } catch (const ETransferError& error) {
    EXPECT_EQ(error.Failure(), TTransferFailure::kAborted) << error.Message();
  }
  EXPECT_GT(log_.CountContaining("[e-mail] - 354", 6), 0);
}

TEST_F(SmtpTest, SilentServerGivesSmtpTimeout) {
  StartPeer({"--silent"});
  Configure(true);
  try {
    module_.SendText("Status", "text");
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "SMTP timeout");
  }
}

TEST_F(SmtpTest, ConfigureDuringASendStopsTheThreadPromptly) {
  StartPeer({"--stall"});
  Configure(false, "larkos", "127.0.0.1", kRecipient, true);
  module_.SendPicture("Alarm", Picture(16, 16));
  ASSERT_TRUE(WaitUntil([&] { return log_.CountContaining("[e-mail] - 354", 6) > 0; }));

  const auto start = std::chrono::steady_clock::now();
  Configure(false);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::milliseconds(Tdm_vs_smtp::kStopWaitMs / 2));
  EXPECT_EQ(events_, (std::vector<std::string>{"start", "end"}));
  EXPECT_TRUE(ThreadDone());
}

TEST_F(SmtpTest, MailGoesThroughEachSocksVersion) {
  StartPeer();
  const std::string socks_log = folder_.File("socks.log");
  PeerProcess proxy("socks_peer.py", {socks_log});
  socks_ = TSocksProxy{"127.0.0.1", "proxyuser", "proxyheslo", proxy.Port(), 0};
  const std::string target = "127.0.0.1:" + std::to_string(port_);
  const std::vector<std::pair<uint8_t, std::string>> cases = {
      {1, "4 " + target + " proxyuser\n"},
      {2, "4a " + target + " proxyuser\n"},
      {3, "5 " + target + " proxyuser\n"},
  };
  std::string expected_log;
  for (const auto& [version, line] : cases) {
    socks_.version = version;
    Configure(true);
    module_.SendText("Via SOCKS " + std::to_string(version), "text");
    expected_log += line;
  }
  ASSERT_TRUE(HasMail(3));
  EXPECT_EQ(Mail(3)["subject"].toString(), "Via SOCKS 3");
  EXPECT_EQ(test::ReadFileBytes(socks_log), expected_log);
}

TEST_F(SmtpTest, RequestsSentAsAThreadEndsAllArrive) {
  StartPeer();
  Configure(false);
  constexpr int kTexts = 12;
  for (int i = 1; i <= kTexts; ++i) {
    module_.SendText(std::to_string(i), "text");
    // Alternate between queueing behind a running thread and catching one as it ends.
    if (i % 3 == 0) WaitUntil([&] { return HasMail(i - 1); });
  }
  ASSERT_TRUE(WaitUntil([&] { return HasMail(kTexts); }));
  std::vector<std::string> subjects;
  for (int i = 1; i <= kTexts; ++i) subjects.push_back(Mail(i)["subject"].toString().toStdString());
  std::sort(subjects.begin(), subjects.end());
  std::vector<std::string> expected;
  for (int i = 1; i <= kTexts; ++i) expected.push_back(std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(subjects, expected);
}

}  // namespace
}  // namespace lkp
