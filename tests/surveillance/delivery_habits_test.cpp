// The delivery modules against servers with the habits of real ones: a refusal (421) of a later
// connection, junk before the answer to AUTH, no answer to QUIT, Windows-1250 names and replies,
// a listing without end, proxies in the environment, a transfer that stalls; and sending threads
// that outlive a slow log handler.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/bitmap.h"
#include "platform/ftp_client.h"
#include "platform/plain_text.h"
#include "platform/smtp_client.h"
#include "platform/streams.h"
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "surveillance/delivery_log.h"
#include "surveillance/ftpmod.h"
#include "surveillance/vs_dm_ftp.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

using test::DeliveryLog;
using test::PeerProcess;
using test::TempDir;
using test::WaitUntil;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr char kCzechDir[] = "\xe8ten\xed";  // "čtení" in Windows-1250

TBitmap Picture() {
  TBitmap bitmap(32, 24);
  bitmap.Fill(RGB(10, 200, 90));
  return bitmap;
}

int Count(PeerProcess& peer, const std::string& what) {
  return std::stoi(peer.Ask(what));
}

class SmtpHabits : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& habits) {
    std::vector<std::string> arguments{"smtp"};
    arguments.insert(arguments.end(), habits.begin(), habits.end());
    peer_ = std::make_unique<PeerProcess>("misbehaving_peer.py", arguments);
  }
  void Configure(bool send_at_once, bool log_status = false) {
    // A thread held at its first line lets a test queue everything before anything is sent.
    auto handler = [this, log = log_.Handler()](void* sender, const std::string& text,
                                                uint8_t level) {
      log(sender, text, level);
      while (text == "[e-mail] - SmtpThread started" && hold_start_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    module_.Configure("127.0.0.1", peer_->Port(), "alarm@example.cz", "camera@example.cz",
                      send_at_once, handler, {}, {}, TSocksProxy{}, 0, log_status, "larkos",
                      "heslo");
  }
  bool ThreadDone() const { return log_.Count("[e-mail] - SmtpThread done", 6) > 0; }
  void QueueThreeOfEach() {
    hold_start_.store(true);
    for (const char* name : {"1", "2", "3"}) {
      module_.SendPicture(name, Picture());
      module_.SendText(name, "text");
    }
    hold_start_.store(false);
  }

  std::atomic<bool> hold_start_{false};
  std::unique_ptr<PeerProcess> peer_;
  DeliveryLog log_;
  Tdm_vs_smtp module_;
};

// Each mail has a connection of its own: a busy server in the middle of a batch delays the rest,
// and only one that keeps refusing loses it, saying how much.
TEST_F(SmtpHabits, ALaterRefusalIsRetriedAndALastingOneSaysWhatWasDropped) {
  struct Case {
    const char* refused;
    int mails;
    std::string dropped;
  };
  const Case cases[] = {
      {"2-3", 6, ""},
      {"2-", 1, "[e-mail] - Dropped 2 pictures and 3 texts: 421 Too many connections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    log_.Clear();
    Start({"--refuse", c.refused});
    Configure(false);
    QueueThreeOfEach();
    ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); }));
    EXPECT_EQ(Count(*peer_, "MAILS"), c.mails);
    EXPECT_EQ(log_.CountContaining("421 Too many connections (trying again)", 1), 2);
    EXPECT_EQ(log_.CountContaining("Dropped", 1), c.dropped.empty() ? 0 : 1);
    if (!c.dropped.empty()) {
      EXPECT_EQ(log_.Count(c.dropped, 1), 1);
    }
  }
}

TEST_F(SmtpHabits, ARefusedFirstConnectionDropsTheQueuesAndSaysSo) {
  Start({"--refuse", "1-"});
  Configure(false);
  hold_start_.store(true);
  module_.SendPicture("1", Picture());
  module_.SendText("1", "text");
  hold_start_.store(false);
  ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); }));
  EXPECT_EQ(log_.Count("[e-mail] - Dropped 1 picture and 1 text: 421 Too many connections", 1), 1);
  EXPECT_EQ(Count(*peer_, "MAILS"), 0);
}

TEST_F(SmtpHabits, JunkBeforeTheLoginAnswersShowsNoCredential) {
  Start({"--junk-before-auth"});
  Configure(true, true);
  module_.SendText("Status", "text");
  EXPECT_EQ(Count(*peer_, "MAILS"), 1);
  EXPECT_GT(log_.CountContaining("this line is no reply", 6), 0);
  EXPECT_EQ(log_.Count("[e-mail] - ***", 6), 2);
  for (const DeliveryLog::Line& line : log_.Lines()) {
    for (const char* secret : {"heslo", "aGVzbG8", "larkos", "bGFya29z"})
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  }
}

// An empty picture (a periodic mail before the first frame) is never queued: nothing waits
// behind it, and no thread starts for it. Asked to go at once, it is refused.
TEST_F(SmtpHabits, AnEmptyPictureIsNeverQueued) {
  Start({});
  Configure(false);
  module_.SendPicture("Before the first frame", TBitmap());
  module_.StopThread(false);  // waits for every thread started so far
  EXPECT_EQ(log_.Count("[e-mail] - SmtpThread started", 6), 0);
  module_.SendText("After", "text");
  ASSERT_TRUE(WaitUntil([&] {
    return log_.Count("[e-mail] - Sent text \"After\" to alarm@example.cz", 0) == 1 && ThreadDone();
  }));
  EXPECT_EQ(log_.Count("[e-mail] - SmtpThread started", 6), 1);
  EXPECT_EQ(Count(*peer_, "MAILS"), 1);
  EXPECT_EQ(log_.CountContaining("[e-mail] - ", 1) + log_.CountContaining("[e-mail] - ", 10), 0);

  Configure(true);
  EXPECT_THROW(module_.SendPicture("Empty", TBitmap()), Exception);
  EXPECT_EQ(Count(*peer_, "MAILS"), 1);
}

// A server that never answers QUIT costs each mail at most the QUIT wait, also on the window's
// thread, where messages keep flowing.
TEST_F(SmtpHabits, NoAnswerToQuitCostsAtMostTheQuitWait) {
  Start({"--silent-quit"});
  Configure(true);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  const auto start = Clock::now();
  module_.SendText("At once", "text");
  const auto took = Clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(TCurlTransfer::kQuitWaitMs + 2000));
  EXPECT_GT(ticks, 5) << "messages flowed while QUIT waited";
  EXPECT_EQ(log_.Count("[e-mail] - Sent text \"At once\" to alarm@example.cz", 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); })) << "the thread found nothing left";

  log_.Clear();
  Configure(false);
  module_.SendText("Queued 1", "text");
  module_.SendText("Queued 2", "text");
  ASSERT_TRUE(WaitUntil([&] { return ThreadDone(); }));
  EXPECT_EQ(Count(*peer_, "MAILS"), 3);
  EXPECT_EQ(log_.CountContaining("[e-mail] - Sent text", 0), 2);
}

// Proxies come from the settings only: one named by the environment is never used.
TEST(DeliveryProxies, TheEnvironmentsProxiesAreNotUsed) {
  std::string closed;
  {
    test::LoopbackListener listener;
    closed = "127.0.0.1:" + std::to_string(listener.Port());
  }
  const std::vector<std::pair<const char*, std::string>> variables = {
      {"all_proxy", "socks5://" + closed},
      {"ftp_proxy", "http://" + closed},
      {"http_proxy", "http://" + closed},
      {"ALL_PROXY", "socks5://" + closed},
  };
  for (const auto& [name, value] : variables) setenv(name, value.c_str(), 1);
  struct Unset {
    const std::vector<std::pair<const char*, std::string>>& variables;
    ~Unset() {
      for (const auto& variable : variables) unsetenv(variable.first);
    }
  } unset{variables};

  PeerProcess smtp("misbehaving_peer.py", {"smtp"});
  DeliveryLog log;
  Tdm_vs_smtp mail;
  mail.Configure("127.0.0.1", smtp.Port(), "alarm@example.cz", "camera@example.cz", true,
                 log.Handler(), {}, {}, TSocksProxy{}, 0, false, "", "");
  mail.SendText("Direct", "text");
  EXPECT_EQ(Count(smtp, "MAILS"), 1);

  PeerProcess ftp_peer("misbehaving_peer.py", {"ftp"});
  Tdm_ftp ftp;
  ftp.SetEngine(Tdm_ftp::kEngineFull);
  ftp.SetConnection("127.0.0.1", "larkos", "heslo", ftp_peer.Port(), true);
  ftp.Connect();
  TMemoryStream stream;
  stream.Write("x", 1);
  ftp.UploadStream(stream, "direct.txt", false, false);
  EXPECT_EQ(Count(ftp_peer, "FILES"), 1);
  ftp.Disconnect();
}

class FtpHabits : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& habits, bool passive = true) {
    std::vector<std::string> arguments{"ftp"};
    arguments.insert(arguments.end(), habits.begin(), habits.end());
    peer_ = std::make_unique<PeerProcess>("misbehaving_peer.py", arguments);
    ftp_.SetEngine(Tdm_ftp::kEngineFull);
    ftp_.SetConnection("127.0.0.1", "larkos", "heslo", peer_->Port(), passive);
    ftp_.SetOnLog([this](Tdm_ftp&, const std::string& text) { log_.push_back(text); });
  }

  std::unique_ptr<PeerProcess> peer_;
  Tdm_ftp ftp_;
  std::vector<std::string> log_;
};

TEST_F(FtpHabits, WindowsNamesAreEnteredByTheirOwnBytes) {
  Start({});
  ftp_.Connect();
  EXPECT_EQ(ftp_.GetDirectoryNames(), std::vector<std::string>{kCzechDir});
  ftp_.ChangeDir(kCzechDir);
  EXPECT_EQ(ftp_.GetCurrentDir(), std::string("/") + kCzechDir);
  EXPECT_EQ(ftp_.GetDirectoryNames(), std::vector<std::string>{"inner"});
  ftp_.ForceDir(std::string("/") + kCzechDir + "/inner");
  EXPECT_EQ(ftp_.GetCurrentDir(), std::string("/") + kCzechDir + "/inner");
}

// A server's reply quoting bytes that are not UTF-8 (here a name it was sent) is read as
// Windows-1250: the error and the traffic lines are UTF-8, and no raw control byte is left.
TEST_F(FtpHabits, AReplysBytesAreReadAsWindows1250) {
  Start({});
  ftp_.Connect();
  const std::string name = "\x9b\x81\xe8ten\xed";  // CSI, an undefined byte, "čtení"
  try {
    ftp_.ChangeDir(name);
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "550 /›\u0081čtení: No such directory");
    EXPECT_EQ(EscapeControlCharacters(error.Message()), "550 /›\\u0081čtení: No such directory");
  }
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "550 /›\u0081čtení: No such directory"), 1);
  for (const std::string& line : log_) {
    EXPECT_EQ(line.find('\x9b'), std::string::npos) << line;
    EXPECT_EQ(line.find('\xe8'), std::string::npos) << line;
  }
}

TEST_F(FtpHabits, AListingWithoutEndIsRefusedAndTheSessionGoesOn) {
  Start({"--listing-lines", "300000"});
  try {
    ftp_.Connect();
    ADD_FAILURE() << "not raised";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "The listing of / is longer than 50000 entries or 16 MB");
  }
  // A directory of a sound size still lists.
  ftp_.Connect();
  ftp_.ChangeDir(kCzechDir);
  EXPECT_EQ(ftp_.GetDirectoryNames(), std::vector<std::string>{"inner"});
}

TEST_F(FtpHabits, AListingJustBelowTheBoundIsWhole) {
  Start({"--listing-lines", std::to_string(TFtpClient::kMaxListingEntries - 1)});
  ftp_.Connect();
  EXPECT_EQ(ftp_.GetFileNames().size(), TFtpClient::kMaxListingEntries - 1);
  EXPECT_EQ(ftp_.GetDirectoryNames(), std::vector<std::string>{kCzechDir});
}

// Disconnect on the window's thread against a server that never answers QUIT: done within the
// QUIT wait, with messages flowing.
TEST_F(FtpHabits, NoAnswerToQuitCostsAtMostTheQuitWait) {
  Start({"--silent-quit"});
  ftp_.Connect();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  const auto start = Clock::now();
  ftp_.Disconnect();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(TCurlTransfer::kQuitWaitMs + 1000));
  EXPECT_GT(ticks, 5) << "messages flowed while QUIT waited";
  EXPECT_FALSE(ftp_.IsConnected());
}

TEST(FtpUploadHabits, NoAnswerToQuitCostsEachUploadAtMostTheQuitWait) {
  PeerProcess peer("misbehaving_peer.py", {"ftp", "--silent-quit"});
  TempDir temp;
  DeliveryLog log;
  Tdm_vs_ftp module;
  module.Configure("127.0.0.1", "larkos", "heslo", peer.Port(), temp.Path(), "/", false, true,
                   log.Handler(), {}, {}, 0, 0, TSocksProxy{}, 0, true);
  const auto start = Clock::now();
  for (const char* name : {"1.jpg", "2.jpg"}) module.SendPicture(name, Picture());
  ASSERT_TRUE(WaitUntil([&] { return log.Count("[ftp] - FtpThread - leave", 6) == 1; }));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3 * TCurlTransfer::kQuitWaitMs));
  EXPECT_EQ(Count(peer, "FILES"), 2);
}

void StoreOnFtp(int port, bool passive, long no_progress_limit_s) {
  TFtpSettings settings;
  settings.host = "127.0.0.1";
  settings.port = port;
  settings.user = "larkos";
  settings.password = "heslo";
  settings.passive = passive;
  settings.no_progress_limit_s = no_progress_limit_s;
  TFtpClient client;
  client.Connect(settings);
  client.Store("stalled.bin", std::vector<uint8_t>(1000, 7), false);
}

// A server that takes a mail's or a file's bytes and then never answers: the transfer fails with
// the library's line once nothing has moved for the limit, rather than holding its caller for good.
TEST(StalledServers, ATransferWithoutProgressFailsAtItsLimit) {
  constexpr long kLimitS = 2;
  struct Case {
    const char* name;
    std::function<void(int port)> transfer;
  };
  TempDir root;
  const Case cases[] = {
      {"FTP store, passive", [](int port) { StoreOnFtp(port, true, kLimitS); }},
      {"FTP store, active", [](int port) { StoreOnFtp(port, false, kLimitS); }},
      {"SMTP end of a mail",
       [](int port) {
         TSmtpClient client;
         TSmtpSettings settings;
         settings.host = "127.0.0.1";
         settings.port = port;
         settings.sender = "camera@example.cz";
         settings.recipient = "alarm@example.cz";
         settings.no_progress_limit_s = kLimitS;
         client.Send(settings, {"Status", "text", {}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool mail = std::string(c.name).starts_with("SMTP");
    PeerProcess peer(mail ? "smtp_peer.py" : "ftp_peer.py",
                     {root.Path(), mail ? "--stall" : "--stall-store"});
    const auto start = Clock::now();
    try {
      c.transfer(peer.Port());
      ADD_FAILURE() << "a stalled server took it";
    } catch (const ETransferError& error) {
      EXPECT_EQ(error.Failure(), TTransferFailure::kTransfer) << error.Message();
      EXPECT_FALSE(error.Message().empty());
    }
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(kLimitS));
  }
}

// A log handler that is slow on the thread's last line: the module's destructor waits for it,
// and nothing is logged once the destructor has returned.
TEST(DeliveryThreadEnd, TheDestructorWaitsForTheThreadsLastLogLine) {
  struct Case {
    const char* name;
    const char* last_line;
  };
  const Case cases[] = {{"e-mail", "[e-mail] - SmtpThread done"},
                        {"ftp", "[ftp] - FtpThread - leave"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> in_last_line{false};
    std::atomic<int> calls_after{0};
    std::atomic<bool> destroyed{false};
    auto handler = [&](void*, const std::string& text, uint8_t) {
      if (destroyed.load()) ++calls_after;
      if (text != c.last_line) return;
      in_last_line.store(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      in_last_line.store(false);
    };
    TempDir temp;
    const bool mail = std::string(c.name) == "e-mail";
    PeerProcess peer("misbehaving_peer.py", {mail ? "smtp" : "ftp"});
    {
      std::unique_ptr<Tdm_vs_smtp> smtp;
      std::unique_ptr<Tdm_vs_ftp> ftp;
      if (mail) {
        smtp = std::make_unique<Tdm_vs_smtp>();
        smtp->Configure("127.0.0.1", peer.Port(), "alarm@example.cz", "camera@example.cz", false,
                        handler, {}, {}, TSocksProxy{}, 0, false, "", "");
        smtp->SendText("Status", "text");
      } else {
        ftp = std::make_unique<Tdm_vs_ftp>();
        ftp->Configure("127.0.0.1", "larkos", "heslo", peer.Port(), temp.Path(), "/", false, true,
                       handler, {}, {}, 0, 0, TSocksProxy{}, 0, true);
        ftp->SendPicture("a.jpg", Picture());
      }
      ASSERT_TRUE(WaitUntil([&] { return in_last_line.load(); }));
      smtp.reset();
      ftp.reset();
      EXPECT_FALSE(in_last_line.load()) << "the destructor returned during the last line";
      destroyed.store(true);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls_after.load(), 0);
  }
}

}  // namespace
}  // namespace lkp
