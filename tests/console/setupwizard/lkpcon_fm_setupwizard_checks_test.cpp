// The setup wizard's live tests against real peers: one picture from the test pattern, our camera
// server or a network camera, one e-mail to an SMTP server, one upload to an FTP server; the
// time limit on the monotonic clock, cancels and clicks during a running test.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/kv_tcp_client.h"
#include "camserver/lkpsrv_settings.h"
#include "console/camera_server.h"
#include "console/setupwizard_fixture.h"
#include "support/fake_clock.h"
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

using test::CameraServer;
using test::FakeClock;
using test::LoopbackListener;
using test::PeerProcess;
using test::QuestionAnswerer;
using test::TempDir;
using test::WhenTrue;
using test::XdgSandbox;
using W = Tfm_lkpcon_setupwizard;
namespace fs = std::filesystem;

// Moves a fake clock on by a second every few milliseconds while messages flow.
class ClockPusher {
 public:
  explicit ClockPusher(FakeClock& clock) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [&clock] { clock.Advance(1000); });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Our camera server in settings of its own.
struct TServer {
  std::unique_ptr<XdgSandbox> settings;
  std::unique_ptr<CameraServer> process;
  int port = 0;

  void Stop() {
    // Ended as the system ends it, so that it removes its shared memory.
    if (process) process->Stop(SIGTERM);
    process.reset();
    settings.reset();
  }
};

class SetupWizardChecks : public test::SetupWizardTest {
 protected:
  // Started once; with `password` the server asks every client for one.
  static void StartServer(TServer& server, const std::string& password) {
    server.settings = std::make_unique<XdgSandbox>();
    if (!password.empty()) {
      TServerSettings settings;
      settings.password = password;
      TServerStore().Write(settings);
    }
    server.process = std::make_unique<CameraServer>();
    server.process->Start();
    server.port = server.process->Port();
  }
  static void SetUpTestSuite() {
    StartServer(open_server_, "");
    StartServer(locked_server_, "tajne");
    server_port_ = open_server_.port;
    locked_server_port_ = locked_server_.port;
  }
  static void TearDownTestSuite() {
    // The later sandbox first: each puts back the folders it found.
    locked_server_.Stop();
    open_server_.Stop();
  }

  void UseLocalDevice(const char* name) {
    ReachConnectionTest("RadioButton4", [&] {
      auto& list = Control<QListWidget>("ListBox1");
      const auto found = list.findItems(name, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      list.setCurrentItem(found[0]);
    });
  }
  void UseServer(int port) {
    ReachConnectionTest("RadioButton6", [&] {
      Set("Edit5", "127.0.0.1");
      SetPort("SpinEdit2", port);
    });
  }
  void UseIpCamera(int item, int port, const std::string& password) {
    ReachConnectionTest("RadioButton5", [&] {
      Control<QComboBox>("ComboBox1").setCurrentIndex(item);
      Wizard().ComboBox1Change();
      Set("Edit1", "127.0.0.1");
      SetPort("SpinEdit1", port);
      Set("Edit4", password);
    });
  }
  // From page 0 through a passed connection test to the e-mail or FTP page.
  void ReachDeliveryPage(const char* system_button) {
    Choose(system_button);
    UseServer(server_port_);
    ASSERT_EQ(TextOf("Label26"), "OK");
    Wizard().BitBtn1Click();
  }
  void FillEmail(int port) {
    Set("Edit13", "alarm@example.cz");
    Set("Edit14", "127.0.0.1");
    SetPort("SpinEdit3", port);
    Set("Edit16", "camera@example.cz");
  }
  void FillFtp(int port, const std::string& password = "heslo") {
    Set("Edit7", "127.0.0.1");
    SetPort("SpinEdit4", port);
    Set("Edit10", "larkos");
    Set("Edit11", password);
  }

  static inline TServer open_server_;
  static inline TServer locked_server_;
  static inline int server_port_ = 0;
  static inline int locked_server_port_ = 0;
};

TEST_F(SetupWizardChecks, ConnectionTestGetsOnePictureFromEachSource) {
  PeerProcess camera("ip_camera_peer.py",
                     {"--model", "http", "--user", "admin", "--password", "8362"});
  struct TCase {
    const char* name;
    std::function<void()> reach;
    std::string result;  // the exact text, or its start when it ends with ": "
  };
  const int camera_port = camera.Port();
  const TCase cases[] = {
      {"test pattern", [this] { UseLocalDevice("Test pattern"); }, "OK"},
      {"camera server", [this] { UseServer(server_port_); }, "OK"},
      {"IC-1500 presets", [&] { UseIpCamera(1, camera_port, "8362"); }, "OK"},
      {"MJPEG stream",
       [&] {
         ReachConnectionTest("RadioButton5", [&] {
           Control<QComboBox>("ComboBox1").setCurrentIndex(3);
           Wizard().ComboBox1Change();
           Set("Edit1", "127.0.0.1");
           Set("Edit2", "/video.mjpg");
           Set("Edit3", "admin");
           Set("Edit4", "8362");
           SetPort("SpinEdit1", camera_port);
         });
       },
       "OK"},
      {"wrong camera password", [&] { UseIpCamera(1, camera_port, "8363"); }, "ERROR: "},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    wizard_ = std::make_unique<Tfm_lkpcon_setupwizard>();
    wizard_->show();
    test_case.reach();
    ASSERT_EQ(Wizard().PageIndex(), W::spConnectionTest);
    EXPECT_FALSE(Wizard().TestRunning());
    const bool passed = test_case.result == "OK";
    if (passed) {
      EXPECT_EQ(TextOf("Label26"), "OK");
      EXPECT_EQ(TextOf("Label25"), "The camera setup is all right");
    } else {
      EXPECT_TRUE(TextOf("Label26").starts_with(test_case.result)) << TextOf("Label26");
      EXPECT_GT(TextOf("Label26").size(), test_case.result.size()) << "with the reason";
      EXPECT_EQ(TextOf("Label25"), "An error in the camera setting has occured");
    }
    EXPECT_EQ(NextEnabled(), passed);
  }
}

TEST_F(SetupWizardChecks, ConnectionTestWithoutAnAnswerEndsAtTheLimitOfTheMonotonicClock) {
  Wizard().BitBtn1Click();
  Choose("RadioButton6");
  Wizard().BitBtn1Click();
  Set("Edit5", "127.0.0.1");
  SetPort("SpinEdit2", locked_server_port_);  // asks for a password, so sends no picture
  std::string logged;
  WhenTrue watch([&] { return Wizard().TestRunning() && !TextOf("Label26").empty(); },
                 [&] { logged = TextOf("Label26"); });
  FakeClock clock;
  const int64_t start_ms = clock.MonotonicMs();
  {
    ClockPusher pusher(clock);
    Wizard().BitBtn1Click();
  }
  EXPECT_EQ(logged, "");
  const int64_t waited_ms = clock.MonotonicMs() - start_ms;
  EXPECT_GT(waited_ms, W::kTestLimitMs);
  EXPECT_LE(waited_ms, 2 * W::kTestLimitMs + 2000);
  EXPECT_EQ(TextOf("Label26"), "ERROR") << "the plain error, not a socket error";
  EXPECT_EQ(TextOf("Label25"), "An error in the camera setting has occured");
  EXPECT_FALSE(NextEnabled());
}

// Nothing listens: waiting for the limit would tell the user nothing more (a test that waited
// for it would end with the plain "ERROR").
TEST_F(SetupWizardChecks, ARefusedServerConnectionEndsTheTestAtOnceWithItsReason) {
  const int closed_port = LoopbackListener().Port();
  UseServer(closed_port);
  // The system's reason, in the locale's language.
  EXPECT_EQ(TextOf("Label26"),
            "ERROR: Socket Error # 10061\r\n" + std::string(std::strerror(ECONNREFUSED)));
  EXPECT_EQ(TextOf("Label25"), "An error in the camera setting has occured");
  EXPECT_FALSE(NextEnabled());
}

// A camera that takes the connection and never answers: its calls wait beside the window, so the
// test still ends at its limit, and Back breaks it at once.
TEST_F(SetupWizardChecks, ASilentIpCameraHoldsNeitherTheWindowNorTheTest) {
  LoopbackListener silent;  // its backlog takes the connections; nothing ever answers
  for (int item = 0; item < 4; ++item) {
    for (const bool back : {false, true}) {
      SCOPED_TRACE("item " + std::to_string(item) + (back ? ", Back" : ", waited out"));
      wizard_ = std::make_unique<Tfm_lkpcon_setupwizard>();
      wizard_->show();
      std::optional<WhenTrue> click;
      if (back)
        click.emplace([&] { return Wizard().TestRunning(); }, [&] { Wizard().BitBtn2Click(); });
      FakeClock clock;
      const int64_t start_ms = clock.MonotonicMs();
      {
        ClockPusher pusher(clock);
        UseIpCamera(item, silent.Port(), "8362");
      }
      EXPECT_FALSE(Wizard().TestRunning());
      if (back) {
        EXPECT_EQ(TextOf("Label26"), "BREAK");
        EXPECT_EQ(Wizard().PageIndex(), W::spIpCamera) << "Back took effect after the test";
      } else {
        EXPECT_TRUE(TextOf("Label26").starts_with("ERROR")) << TextOf("Label26");
        EXPECT_GT(clock.MonotonicMs() - start_ms, W::kTestLimitMs);
      }
    }
  }
}

// A camera that never completes the connect (one unplugged, say): Back ends the test at once, not
// at the connect's own time-out.
TEST_F(SetupWizardChecks, BackBreaksACameraConnectThatNeverCompletes) {
  const LoopbackListener full(0);  // its one queue place taken, it completes no other connect
  const TSocketHandle queued = ConnectTcp("127.0.0.1", full.Port(), 10000);
  WhenTrue back([&] { return Wizard().TestRunning(); }, [&] { Wizard().BitBtn2Click(); });
  const auto start = std::chrono::steady_clock::now();
  UseIpCamera(0, full.Port(), "8362");
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(TKvTCPClient::kDefaultConnectTimeoutMs / 2));
  EXPECT_EQ(TextOf("Label26"), "BREAK");
  EXPECT_FALSE(Wizard().TestRunning());
}

TEST_F(SetupWizardChecks, BackDuringTheConnectionTestBreaksItFirst) {
  Wizard().BitBtn1Click();
  Choose("RadioButton6");
  Wizard().BitBtn1Click();
  Set("Edit5", "127.0.0.1");
  SetPort("SpinEdit2", locked_server_port_);
  std::string shown_when_clicked;
  WhenTrue back([&] { return Wizard().TestRunning(); },
                [&] {
                  Wizard().BitBtn2Click();
                  shown_when_clicked = TextOf("Label25");
                });
  Wizard().BitBtn1Click();
  EXPECT_EQ(shown_when_clicked,
            "Wait, please, until Larkos Pro tests the connection with a camera...");
  EXPECT_EQ(TextOf("Label26"), "BREAK");
  EXPECT_EQ(TextOf("Label25"), "An error in the camera setting has occured");
  EXPECT_EQ(Wizard().PageIndex(), W::spCameraServer) << "Back took effect after the test";
  EXPECT_FALSE(Wizard().TestRunning());
}

TEST_F(SetupWizardChecks, EmailTestSendsItsMessageOrShowsTheError) {
  TempDir mail_folder;
  PeerProcess smtp("smtp_peer.py", {mail_folder.Path()});
  ReachDeliveryPage("RadioButton2");
  ASSERT_EQ(Wizard().PageIndex(), W::spEmail);

  FillEmail(LoopbackListener().Port());
  Wizard().BitBtn1Click();
  EXPECT_EQ(Wizard().PageIndex(), W::spEmailTest);
  EXPECT_TRUE(TextOf("Label37").starts_with("ERROR: ")) << TextOf("Label37");
  EXPECT_GT(TextOf("Label37").size(), 7u);
  EXPECT_EQ(TextOf("Label36"), "An error in the email setup has occured");
  EXPECT_FALSE(NextEnabled());

  Wizard().BitBtn2Click();
  SetPort("SpinEdit3", smtp.Port());
  Wizard().BitBtn1Click();
  EXPECT_EQ(TextOf("Label37"), "OK");
  EXPECT_EQ(TextOf("Label36"), "E-mail setup is all right");
  EXPECT_TRUE(NextEnabled());
  const std::string mail = test::ReadFileBytes(mail_folder.File("mail1.json"));
  EXPECT_NE(mail.find("\"subject\": \"Larkos Pro - test of wizard e-mail setup\""),
            std::string::npos)
      << mail;
  EXPECT_NE(mail.find("Larkos Pro test message."), std::string::npos) << mail;
  EXPECT_NE(mail.find("alarm@example.cz"), std::string::npos) << mail;
  Wizard().BitBtn1Click();
  EXPECT_EQ(Wizard().PageIndex(), W::spFinished);
}

TEST_F(SetupWizardChecks, EmailTestOfASilentServerEndsWithBackAsABreak) {
  TempDir mail_folder;
  PeerProcess smtp("smtp_peer.py", {mail_folder.Path(), "--silent"});
  ReachDeliveryPage("RadioButton2");
  FillEmail(smtp.Port());
  WhenTrue back([&] { return Wizard().TestRunning(); }, [&] { Wizard().BitBtn2Click(); });
  Wizard().BitBtn1Click();
  EXPECT_EQ(TextOf("Label37"), "BREAK");
  EXPECT_EQ(TextOf("Label36"), "An error in the email setup has occured");
  EXPECT_EQ(Wizard().PageIndex(), W::spEmail);
}

TEST_F(SetupWizardChecks, FtpTestUploadsComparesAndDeletesItsFile) {
  TempDir root;
  PeerProcess ftp("ftp_peer.py", {root.Path()});
  ReachDeliveryPage("RadioButton3");
  ASSERT_EQ(Wizard().PageIndex(), W::spFtp);
  fs::create_directory(root.File("pictures"));

  struct TCase {
    const char* name;
    std::string password;
    std::string directory;
    std::string result;
  };
  const TCase cases[] = {
      {"wrong password", "spatne", "/", "ERROR: "},
      {"missing directory", "heslo", "/none", "ERROR: "},
      {"right settings", "heslo", "/pictures", "OK"},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    FillFtp(ftp.Port(), test_case.password);
    Set("Edit9", test_case.directory);
    Wizard().BitBtn1Click();
    ASSERT_EQ(Wizard().PageIndex(), W::spFtpTest);
    const bool passed = test_case.result == "OK";
    if (passed) {
      EXPECT_EQ(TextOf("Label47"), "OK");
      EXPECT_EQ(TextOf("Label46"), "FTP protokol setup is all right");
    } else {
      EXPECT_TRUE(TextOf("Label47").starts_with(test_case.result)) << TextOf("Label47");
      EXPECT_GT(TextOf("Label47").size(), test_case.result.size());
      EXPECT_EQ(TextOf("Label46"), "An error in the FTP protokol setup has occured");
    }
    EXPECT_EQ(NextEnabled(), passed);
    Wizard().BitBtn2Click();
  }
  EXPECT_TRUE(fs::is_empty(root.File("pictures"))) << "the test file is deleted";
}

TEST_F(SetupWizardChecks, FtpTestComparesWhatCameBackByteForByte) {
  TempDir root;
  PeerProcess ftp("ftp_peer.py", {root.Path(), "--alter", "flip"});
  ReachDeliveryPage("RadioButton3");
  FillFtp(ftp.Port());
  Wizard().BitBtn1Click();
  EXPECT_TRUE(TextOf("Label47").starts_with("ERROR: ")) << TextOf("Label47");
  EXPECT_FALSE(NextEnabled());
  // What went up: the test text in the wizard's code page, kept by the failed comparison.
  const std::string stored = test::ReadFileBytes(root.File(W::kFtpTestFile));
  ASSERT_EQ(stored.size(), 18u);
  EXPECT_EQ(static_cast<uint8_t>(stored[0]), 'T' ^ 0xFF);
  EXPECT_EQ(stored.substr(1), "est FTP nastaven\xED");
}

TEST_F(SetupWizardChecks, ClicksDuringAStalledFtpTestRunOneTestAtATime) {
  TempDir root;
  PeerProcess ftp("ftp_peer.py", {root.Path(), "--stall-store"});
  ReachDeliveryPage("RadioButton3");
  FillFtp(ftp.Port());

  // Back and Next while the first test hangs: the second starts once the first has returned,
  // and a Close while it hangs closes after it, with the question.
  int tests_seen = 0;
  std::function<void()> on_test = [&] {
    ++tests_seen;
    if (tests_seen == 1) {
      Wizard().BitBtn2Click();
      Wizard().BitBtn1Click();
      EXPECT_EQ(Wizard().PageIndex(), W::spFtpTest) << "nothing moves during the test";
    } else {
      Wizard().BitBtn3Click();
    }
  };
  auto first = std::make_unique<WhenTrue>([&] { return Wizard().TestRunning(); }, on_test);
  // The first test has ended once the deferred Back has turned the page: the first test's end,
  // Back, Next and the second test's start all run in one go, with no timer between them.
  bool first_ended = false;
  const QMetaObject::Connection back = QObject::connect(
      &Control<QStackedWidget>("PageControl1"), &QStackedWidget::currentChanged,
      [&](int page) { first_ended = first_ended || (tests_seen == 1 && page == W::spFtp); });
  WhenTrue second([&] { return first_ended && Wizard().TestRunning(); }, on_test);
  QuestionAnswerer answerer(QMessageBox::Yes);
  Wizard().BitBtn1Click();
  EXPECT_EQ(tests_seen, 2);
  EXPECT_EQ(TextOf("Label47"), "BREAK");
  EXPECT_EQ(Wizard().PageIndex(), W::spFtpTest);
  EXPECT_EQ(answerer.Questions(), std::vector<std::string>{"Close without saving?"});
  EXPECT_FALSE(Wizard().isVisible());
  EXPECT_FALSE(Wizard().TestRunning());
  QObject::disconnect(back);
}

}  // namespace
}  // namespace lkp
