// The console's error reports against the maker's loopback peer: the handler's one report at a
// time, the dialog's buttons, the sender's limits, and the dialog's texts in both languages.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "base/kv_lang_manager.h"
#include "base/tolvan_http.h"
#include "base/tools.h"
#include "console/dialogs/cam_fm_except.h"
#include "console/dialogs/lkpcon_error_reports.h"
#include "console/dialogs/lkpcon_report_sender.h"
#include "console/lang/fm_cam_except_lgd.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/system_info.h"
#include "platform/window_snapshot.h"
#include "support/loopback.h"
#include "support/peer_process.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

// Upper bound, in milliseconds, for every wait on a sender to finish its queued reports.
constexpr uint32_t kIdleWaitMs = 20000;

// Loopback address with the peer's port; it serves as the sender's host and as the address for
// fetching the peer's record.
std::string HostOf(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

// The report targets the peer recorded, with each sending time shown as "<time>".
std::string Received(const test::PeerProcess& peer) {
  TTolvanHttp http;
  // The peer answers "/received" with one line per report target it has recorded, in arrival
  // order.
  const std::string targets = http.GetUrlText("http://" + HostOf(peer.Port()) + "/received");
  std::string shown = targets;
  // A value is replaced only when it is exactly 17 digits followed by '&': substr takes 18
  // characters so the check can see the closing '&', while replace covers just the 17 digits. For
  // example "fzptdt=12345678901234567&" becomes "fzptdt=<time>&", and a shorter or non-digit value
  // is left as it is.
  for (size_t at = shown.find("fzptdt="); at != std::string::npos;
       at = shown.find("fzptdt=", at + 1)) {
    // 7 is the length of "fzptdt=", so digits indexes the first character of the value.
    const size_t digits = at + 7;
    const std::string stamp = shown.substr(digits, 18);
    if (stamp.size() == 18 && stamp.back() == '&' &&
        std::all_of(stamp.begin(), stamp.end() - 1, [](char c) { return std::isdigit(c); }))
      shown.replace(digits, 17, "<time>");
  }
  return shown;
}

// One recorded line for a report: an empty message or description drops the parameter's name and
// value but keeps the '&' around it, the computer name is URL-encoded, and the time already reads
// <time> as Received shows it.
std::string ExpectedTarget(const std::string& message, const std::string& description) {
  return "/fotarum.php?fzsw=11&fzpstid=" + UrlEncode(GetComputerNameText()) + "&fzptdt=<time>&" +
         (message.empty() ? "" : "fzpemg=" + message) + "&fzver=Larkos%20Pro%20Console%20&" +
         (description.empty() ? "" : "fzcdesc=" + description) + "\n";
}

// The request head a client sent, up to its empty line.
std::string ReceiveRequestHead(const TSocketHandle& socket) {
  std::string head;
  // Reads one byte at a time so nothing past the blank line is taken from the socket; it stops
  // early once a read returns nothing.
  while (!head.ends_with("\r\n\r\n")) {
    const std::string byte = test::ReceiveExactly(socket, 1);
    if (byte.empty()) break;
    head += byte;
  }
  return head;
}

// Looks through the application's top-level widgets rather than asking the handler, so a report
// window that is still visible is found even after the handler has let go of it.
bool ReportWindowShown() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == "fm_cam_except" && window->isVisible()) return true;
  return false;
}

class ErrorReportsTest : public ::testing::Test {
 protected:
  ErrorReportsTest() { SetApplicationTitle("Larkos Pro Console"); }

  // Each hook reads the fixture's fields when it is called, not when it is built, so a test may
  // change may_report_, automatic_ or description_ after calling Hooks(). A log entry gains its
  // kind in parentheses: text "x" with kind 0 is kept as "x (0)".
  TErrorReportHooks Hooks() {
    TErrorReportHooks hooks;
    hooks.may_report = [this] { return may_report_; };
    hooks.send_automatically = [this] { return automatic_; };
    hooks.configuration_description = [this] { return description_; };
    hooks.log = [this](const std::string& text, int kind) {
      log_.push_back(text + " (" + std::to_string(kind) + ")");
    };
    // Does nothing here; only the exit test replaces it.
    hooks.before_exit = [] {};
    return hooks;
  }

  // Delivers the dialog's close notice.
  static void Dispatch() { DispatchThreadMessages(); }

  // Declared before sender_ because members are initialized in declaration order, and sender_
  // needs the peer's port.
  test::PeerProcess peer_{"report_peer.py"};
  TReportSender sender_{HostOf(peer_.Port())};
  bool may_report_ = true;
  bool automatic_ = false;
  std::string description_ = "1,Test pattern,x86_64,Linux";
  std::vector<std::string> log_;
};

// With automatic sending, the first exception goes straight to the sender and the second one is
// dropped, so the peer records a single target. In the message, "." is encoded as %2E; in the
// description, "," is encoded as %2C.
TEST_F(ErrorReportsTest, AutomaticReportsSendOnceAndShowNoWindow) {
  automatic_ = true;
  TLkpconErrorReports reports(sender_, Hooks());
  reports.ApplicationException(Exception("Access violation at 0.1"));
  reports.ApplicationException(Exception("Second error"));
  EXPECT_EQ(reports.ReportWindow(), nullptr);
  EXPECT_FALSE(ReportWindowShown());
  // The record is read only after the sender has gone idle, so it is complete.
  ASSERT_TRUE(sender_.WaitUntilIdle(kIdleWaitMs));
  EXPECT_EQ(Received(peer_), ExpectedTarget("Access%20violation%20at%200%2E1",
                                            "1%2CTest%20pattern%2Cx86_64%2CLinux"));
  EXPECT_TRUE(log_.empty());
}

TEST_F(ErrorReportsTest, TwoExceptionsOfferOneDialog) {
  TLkpconErrorReports reports(sender_, Hooks());
  reports.ApplicationException(Exception("First"));
  Tfm_cam_except* window = reports.ReportWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // The dialog is not modal, so ApplicationException returns while it is up and a second exception
  // can arrive in the meantime.
  EXPECT_FALSE(window->IsModal());
  reports.ApplicationException(Exception("Second"));
  // The second exception leaves the open dialog on the first message instead of replacing or
  // stacking it.
  EXPECT_EQ(reports.ReportWindow(), window);
  EXPECT_EQ(window->ExceptionText(), "First");
  EXPECT_EQ(window->Description(), description_);
  ASSERT_TRUE(sender_.WaitUntilIdle(kIdleWaitMs));
  // Nothing is sent until the user presses a button.
  EXPECT_EQ(Received(peer_), "");
}

TEST_F(ErrorReportsTest, AnExceptionWhileAReportIsPreparedIsDropped) {
  // Each pass builds a fresh handler on the same sender and peer, so both passes add to one
  // record, which is checked once after the loop.
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic" : "dialog");
    automatic_ = automatic;
    std::unique_ptr<TLkpconErrorReports> reports;
    // The description hook runs while the outer report is being prepared; the nested exception it
    // raises must not produce a report or a dialog of its own.
    TErrorReportHooks hooks = Hooks();
    // As if a message dispatched while the report is prepared raised again.
    hooks.configuration_description = [&] {
      reports->ApplicationException(Exception("Nested"));
      return std::string("0");
    };
    reports = std::make_unique<TLkpconErrorReports>(sender_, hooks);
    reports->ApplicationException(Exception("Outer"));
    if (!automatic) {
      ASSERT_NE(reports->ReportWindow(), nullptr);
      EXPECT_EQ(reports->ReportWindow()->ExceptionText(), "Outer");
      // BitBtn1Click sends the report shown in the dialog.
      reports->ReportWindow()->BitBtn1Click();
    }
  }
  ASSERT_TRUE(sender_.WaitUntilIdle(kIdleWaitMs));
  // One "Outer" report per pass, each carrying the hook's description "0"; "Nested" appears in
  // neither.
  EXPECT_EQ(Received(peer_), ExpectedTarget("Outer", "0") + ExpectedTarget("Outer", "0"));
}

TEST_F(ErrorReportsTest, SendThenCloseReportsOnceAndTheNextExceptionOffersAgain) {
  TLkpconErrorReports reports(sender_, Hooks());
  reports.ApplicationException(Exception("Disk full"));
  ASSERT_NE(reports.ReportWindow(), nullptr);
  // Send hides the window at once, but the handler clears its pointer only when Dispatch delivers
  // the close notice.
  reports.ReportWindow()->Child<QPushButton>("BitBtn1").click();
  EXPECT_FALSE(ReportWindowShown());
  Dispatch();
  EXPECT_EQ(reports.ReportWindow(), nullptr);
  ASSERT_TRUE(sender_.WaitUntilIdle(kIdleWaitMs));
  EXPECT_EQ(Received(peer_), ExpectedTarget("Disk%20full", "1%2CTest%20pattern%2Cx86_64%2CLinux"));

  // With the handler cleared by the close notice, a new exception opens a new dialog.
  reports.ApplicationException(Exception("Again"));
  ASSERT_NE(reports.ReportWindow(), nullptr);
  EXPECT_EQ(reports.ReportWindow()->ExceptionText(), "Again");
}

TEST_F(ErrorReportsTest, CancelAndTheCloseBoxSendNothing) {
  TLkpconErrorReports reports(sender_, Hooks());
  reports.ApplicationException(Exception("First"));
  // BitBtn2 and, below, close() (the close box) both end the dialog through the close notice and
  // send nothing.
  reports.ReportWindow()->Child<QPushButton>("BitBtn2").click();
  Dispatch();
  EXPECT_EQ(reports.ReportWindow(), nullptr);
  reports.ApplicationException(Exception("Second"));
  ASSERT_NE(reports.ReportWindow(), nullptr);
  reports.ReportWindow()->close();
  Dispatch();
  EXPECT_EQ(reports.ReportWindow(), nullptr);
  ASSERT_TRUE(sender_.WaitUntilIdle(kIdleWaitMs));
  EXPECT_EQ(Received(peer_), "");
}

TEST_F(ErrorReportsTest, MissingMessageAndDescriptionStayAsEmptyElements) {
  automatic_ = true;
  description_.clear();
  TLkpconErrorReports reports(sender_, Hooks());
  reports.ApplicationException(Exception(""));
  ASSERT_TRUE(sender_.WaitUntilIdle(kIdleWaitMs));
  const std::string received = Received(peer_);
  EXPECT_EQ(received, ExpectedTarget("", ""));
  // An empty message leaves "&&" between the time and fzver, and an empty description leaves the
  // line ending right after the version's trailing "%20&".
  EXPECT_NE(received.find("&fzptdt=<time>&&fzver="), std::string::npos) << received;
  EXPECT_TRUE(received.ends_with("%20&\n")) << received;
}

TEST_F(ErrorReportsTest, NothingIsReportedWhileTheProgramEnds) {
  // With reporting refused, neither automatic mode nor dialog mode sends anything or opens a
  // window.
  may_report_ = false;
  for (const bool automatic : {true, false}) {
    automatic_ = automatic;
    TLkpconErrorReports reports(sender_, Hooks());
    reports.ApplicationException(Exception("During exit"));
    EXPECT_EQ(reports.ReportWindow(), nullptr);
  }
  ASSERT_TRUE(sender_.WaitUntilIdle(kIdleWaitMs));
  EXPECT_EQ(Received(peer_), "");
}

TEST_F(ErrorReportsTest, WithoutAMakersHostALogLineSaysTheReportWasSkipped) {
  // An empty host makes Send return false, and the handler logs a line of kind 0 instead of
  // reporting.
  TReportSender no_host("");
  automatic_ = true;
  TLkpconErrorReports reports(no_host, Hooks());
  reports.ApplicationException(Exception("Lost"));
  EXPECT_EQ(log_,
            std::vector<std::string>{"Error report skipped: no maker's web server is set (0)"});
  EXPECT_FALSE(no_host.Send(ErrorReportRequest("x", "y")));
}

TEST_F(ErrorReportsTest, ExitProgramClosesTheLogAndEndsAtOnceWithCode1) {
  // The threadsafe style re-executes the test binary for the child instead of only forking, so the
  // child runs this test from the start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying test runs again in a child process, so both must know the file by name.
  const std::string pending =
      std::string(std::getenv("LKP_BINARY_DIR")) + "/error_reports_exit_pending.txt";
  // Removing any leftover file first means the check below sees only what this run's child wrote.
  std::filesystem::remove(pending);
  const auto exit_from_dialog = [&] {
    TErrorReportHooks hooks = Hooks();
    hooks.before_exit = [] { std::fputs("log closed\n", stderr); };
    TLkpconErrorReports reports(sender_, hooks);
    reports.ApplicationException(Exception("Fatal"));
    // Buffered output of the process still reaches its file.
    std::FILE* file = std::fopen(pending.c_str(), "w");
    // The file is neither flushed nor closed before the click, so "written" reaches the disk only
    // if the exit path flushes stdio buffers.
    std::fputs("written", file);
    // BitBtn3 ends the program: before_exit prints "log closed" to stderr, which EXPECT_EXIT
    // matches, and the exit code is 1.
    reports.ReportWindow()->Child<QPushButton>("BitBtn3").click();
  };
  EXPECT_EXIT(exit_from_dialog(), ::testing::ExitedWithCode(1), "log closed");
  EXPECT_EQ(test::ReadFileBytes(pending), "written");
  std::filesystem::remove(pending);
}

TEST_F(ErrorReportsTest, ClosingTheDialogLeavesARunningSendAlone) {
  // A bare listener that answers only when the test writes, so the send is still in progress when
  // the dialog goes away.
  test::LoopbackListener server;
  TReportSender sender(HostOf(server.Port()));
  TLkpconErrorReports reports(sender, Hooks());
  reports.ApplicationException(Exception("Slow server"));
  reports.ReportWindow()->BitBtn1Click();
  Dispatch();
  ASSERT_EQ(reports.ReportWindow(), nullptr);  // the dialog is gone; its report is on its way

  const TSocketHandle client = server.Accept();
  // Only the request head is read; the test then checks its path and the encoded message inside
  // it.
  const std::string head = ReceiveRequestHead(client);
  EXPECT_TRUE(head.starts_with("GET /fotarum.php?fzsw=11&")) << head;
  EXPECT_NE(head.find("&fzpemg=Slow%20server&"), std::string::npos) << head;
  // The answer lets the sender finish its read and go idle.
  test::SendAll(client,
                "HTTP/1.1 200 OK\r\nContent-Length: 26\r\n\r\n<html><body>OK</body></html>");
  EXPECT_TRUE(sender.WaitUntilIdle(kIdleWaitMs));
}

TEST(ReportSender, ASilentPeerEndsTheSendByTheReadLimit) {
  test::LoopbackListener silent;
  // The listener never answers, so with a 300 ms read limit each of the two queued sends ends by
  // timeout, well inside kIdleWaitMs.
  TReportSender sender(HostOf(silent.Port()), {.read_timeout_ms = 300});
  ASSERT_TRUE(sender.Send(ErrorReportRequest("x", "")));
  ASSERT_TRUE(sender.Send(ErrorReportRequest("y", "")));
  EXPECT_TRUE(sender.WaitUntilIdle(kIdleWaitMs));
}

TEST(ReportSender, TheExitWaitIsBoundedWhileAPeerStaysSilent) {
  // Its own limit, or the program's exit deadline when that comes first.
  for (const bool deadline : {false, true}) {
    SCOPED_TRACE(deadline ? "exit deadline" : "exit wait");
    test::LoopbackListener silent;
    TSocketHandle client;
    const auto started = std::chrono::steady_clock::now();
    {
      // The sender lives only inside this block, so its destructor, which runs the bounded exit
      // wait measured below, ends the block. Without a deadline the exit wait is set to 200 ms;
      // with one, the default exit wait stays and SetExitDeadline caps it at 200 ms from now.
      TReportSender sender(HostOf(silent.Port()),
                           {.exit_wait_ms = deadline ? TReportSenderLimits{}.exit_wait_ms : 200});
      if (deadline) sender.SetExitDeadline(MonotonicMs() + 200);
      ASSERT_TRUE(sender.Send(ErrorReportRequest("x", "")));
      // A second report is queued behind the first, so destruction must not wait for it either.
      ASSERT_TRUE(sender.Send(ErrorReportRequest("never sent", "")));
      client = silent.Accept();
      ReceiveRequestHead(client);  // the first report waits for its answer
    }
    // Well before the 10 s limits: the sender gave up waiting and let its thread finish alone.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  }
}

// The dialog in each language: every key names one of its parts, and a PNG for a look.
TEST(ReportWindow, TextsInBothLanguages) {
  const std::string folder = test::PictureFolder("window_png");
  SetApplicationTitle("Larkos Pro Console");
  Tfm_cam_except window;
  const TLangTable& table = lang_tables::fm_cam_except;
  for (int n = 1; n <= std::stoi(table.constant("KV_LANG_CONST_MAX")); ++n) {
    // sizeof "fm_cam_except" counts the terminating null, 14, which equals the length of
    // "fm_cam_except." with its dot, so the substring starts at the component name.
    const std::string name = std::string(table.key(n)).substr(sizeof "fm_cam_except");
    EXPECT_TRUE(name == window.Name() || window.findChild<QObject*>(ToQString(name)))
        << table.key(n);
  }
  window.SetExceptionText("Access violation at address 0040A1B2 in module 'lkpcon'. <b>Read</b>");
  // Label2 shows the message as plain text, so markup such as <b> in an exception message is not
  // interpreted.
  EXPECT_EQ(window.Child<QLabel>("Label2").textFormat(), Qt::PlainText);
  struct {
    TKvLangType language;
    const char* suffix;
    const char* caption;
    const char* send;
  } const cases[] = {
      {kvlCzech, "_cz.png", "Důležitá zpráva o chybě v programu", "Odeslat"},
      {kvlEnglish, "_en.png", "Important report about the program error", "Send"},
  };
  for (const auto& c : cases) {
    LangManager().SetLanguage(c.language);
    EXPECT_EQ(window.Caption(), c.caption);
    EXPECT_EQ(FromQString(window.Child<QPushButton>("BitBtn1").text()), c.send);
    // One picture per language, named by the case's suffix, in the shared window_png folder.
    SaveWindowPng(window, folder + "/fm_cam_except" + c.suffix);
  }
  // Back in Czech, the longer explanatory label is checked too; the double spaces in the expected
  // prefix belong to the table's text.
  LangManager().SetLanguage(kvlCzech);
  EXPECT_TRUE(
      FromQString(window.Child<QLabel>("Label3").text()).starts_with("Doporučujeme  Vám  "));
}

}  // namespace
}  // namespace lkp
