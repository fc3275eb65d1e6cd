// The server's settings store, frame interval table, event list, exception file and reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/report_request.h"
#include "base/tolvan_http.h"
#include "base/tools.h"
#include "camserver/lkpsrv_error_reports.h"
#include "camserver/lkpsrv_event_log.h"
#include "camserver/lkpsrv_frame_interval.h"
#include "camserver/lkpsrv_password_refusals.h"
#include "camserver/lkpsrv_settings.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/windows1250.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"

namespace lkp {
namespace {

// Returns the password text as the store left it in the registry, still scrambled and hex-marked.
// Tests can then compare raw stored values between saves without unscrambling them.
std::string StoredPassword() {
  TRegistry registry;
  registry.OpenKey("\\software\\Ostrevik-cz\\Lkpsrv\\", false);
  return registry.ReadString("RK_LKPSRV_UPS", "");
}

// Reads a store that nothing has written yet, so each field takes its default. A language of -1
// marks the language as not chosen.
TEST(ServerSettings, FreshStoreGivesTheDefaults) {
  test::XdgSandbox sandbox;
  const TServerSettings settings = TServerStore().Read();
  EXPECT_EQ(settings.interval_index, 0);
  EXPECT_EQ(settings.port, 5431);
  EXPECT_FALSE(settings.auto_scan);
  EXPECT_FALSE(settings.auto_start);
  EXPECT_EQ(settings.device_name, "");
  EXPECT_EQ(settings.language, -1) << "the language is asked once";
  EXPECT_EQ(settings.password, "");
}

// Saves every field, then saves the same settings again. At least one of those saves must store a
// different password text than the first. Each field must then read back as written.
TEST(ServerSettings, RoundTripAndPasswordStoredScrambledDifferentlyEachTime) {
  test::XdgSandbox sandbox;
  TServerSettings settings;
  settings.interval_index = 8;
  settings.port = 6000;
  settings.auto_scan = true;
  settings.auto_start = true;
  settings.device_name = "Test pattern";
  settings.format_text = "Video 640x480x24b (RGB24)";
  settings.language = 1;
  settings.password = "tajné heslo";
  TServerStore().Write(settings);
  const std::string first = StoredPassword();
  // The seed is one random byte, so two saves match one time in 256; eight all match practically
  // never.
  bool seed_changed = false;
  // Stops at the first save whose stored text differs from the first one, so at most eight more
  // saves are made.
  for (int save = 0; save < 8 && !seed_changed; ++save) {
    TServerStore().Write(settings);
    seed_changed = StoredPassword() != first;
  }
  EXPECT_TRUE(seed_changed) << "a fresh seed at every save";
  // Only the first stored text is checked for this fixed prefix. Later saves are compared only for
  // being different.
  EXPECT_TRUE(first.starts_with("03AD54"));

  const TServerSettings read = TServerStore().Read();
  EXPECT_EQ(read.interval_index, 8);
  EXPECT_EQ(read.port, 6000);
  EXPECT_TRUE(read.auto_scan);
  EXPECT_TRUE(read.auto_start);
  EXPECT_EQ(read.device_name, "Test pattern");
  EXPECT_EQ(read.format_text, "Video 640x480x24b (RGB24)");
  EXPECT_EQ(read.language, 1);
  EXPECT_EQ(read.password, "tajné heslo");

  // An empty device name on save leaves the stored name in place, so the next read still gives the
  // earlier device.
  settings.device_name.clear();
  TServerStore().Write(settings);
  EXPECT_EQ(TServerStore().Read().device_name, "Test pattern") << "no device keeps the stored one";
}

// A value written straight to the registry without the hex mark is not taken as a password. The
// read gives an empty password rather than failing.
TEST(ServerSettings, PasswordWithoutTheHexMarkReadsEmpty) {
  test::XdgSandbox sandbox;
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\software\\Ostrevik-cz\\Lkpsrv\\", true));
  registry.WriteString("RK_LKPSRV_UPS", "secret");
  EXPECT_EQ(TServerStore().Read().password, "");
}

// Czech letters round-trip because Windows-1250 has them. The stored text, once hex-unmarked and
// unscrambled, equals their Windows-1250 bytes. A password with characters outside that code page
// makes Write throw EConvertError before anything is stored.
TEST(ServerSettings, PasswordIsKeptInWindows1250AndOneOutsideItWritesNothing) {
  test::XdgSandbox sandbox;
  TServerSettings settings;
  settings.password = "Žluťoučký kůň";
  TServerStore().Write(settings);
  EXPECT_EQ(TServerStore().Read().password, "Žluťoučký kůň");
  const std::string stored = StoredPassword();
  EXPECT_EQ(UnscrambleText(MarkedHexToText(stored)), Utf8ToWindows1250("Žluťoučký kůň"));

  settings.port = 6000;
  settings.password = "密码";
  EXPECT_THROW(TServerStore().Write(settings), EConvertError);
  // The earlier password text is still stored, unchanged by the failed save.
  EXPECT_EQ(StoredPassword(), stored);
  // The port changed along with the refused password also stays at its default, so the failed
  // Write stored none of the settings.
  EXPECT_EQ(TServerStore().Read().port, kDefaultServerPort);
}

TEST(ServerSettings, AutostartEntryFollowsTheCheckBoxAndComparesThePath) {
  test::XdgSandbox sandbox;
  // The entry lives in the sandbox's autostart folder, so the test never touches the user's real
  // start-up list.
  const std::string entry = sandbox.ConfigDir() + "/autostart/Vodore.desktop";
  struct Case {
    TKvLangType language;
    const char* name_line;  // what users see in their start-up list
  };
  for (const Case c : {Case{kvlCzech, "\nName=Larkos Pro kamerový server\n"},
                       Case{kvlEnglish, "\nName=Larkos Pro camera server\n"}}) {
    SCOPED_TRACE(c.language);
    // Each language case starts with no entry, because the previous case deleted it.
    EXPECT_FALSE(AutostartRunsProgram("/opt/lkp/lkpsrv"));
    SetAutostart(true, "/opt/lkp/lkpsrv", c.language);
    EXPECT_TRUE(AutostartRunsProgram("/opt/lkp/lkpsrv"));
    // AutostartRunsProgram compares the program path in the entry. An entry for another path reads
    // as off.
    EXPECT_FALSE(AutostartRunsProgram("/usr/bin/lkpsrv")) << "another path shows the box empty";
    std::ifstream file(entry);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.name_line), std::string::npos) << text;
    SetAutostart(false, "/opt/lkp/lkpsrv", c.language);
    EXPECT_FALSE(AutostartRunsProgram("/opt/lkp/lkpsrv"));
    SetAutostart(false, "/opt/lkp/lkpsrv", c.language);  // deleting a missing entry is no error
  }
}

// FrameIntervalMs maps a list index to milliseconds, with 0 meaning continuous. Indices outside
// 0–16 (here -1 and 17) give 1000 ms. FrameRateText turns 10000 ms into 60000 / 10000 = 6 frames a
// minute with one decimal. Zero gives the continuous text instead.
TEST(FrameInterval, TableAndRateTexts) {
  const struct {
    int index;
    int interval_ms;
  } cases[] = {{0, 0},      {1, 100},      {3, 500},   {8, 10000},
               {10, 60000}, {16, 3600000}, {-1, 1000}, {17, 1000}};
  for (const auto& c : cases) EXPECT_EQ(FrameIntervalMs(c.index), c.interval_ms) << c.index;
  EXPECT_EQ(FrameRateText(0, "continuous", "fr./min."), "continuous");
  const std::string rate = FrameRateText(10000, "continuous", "fr./min.");
  // Either a point or a comma is accepted as the decimal separator.
  EXPECT_TRUE(rate == "6.0 fr./min." || rate == "6,0 fr./min.") << rate;
  // The item table has 17 entries, in Czech; index 16 is the hour-long interval.
  EXPECT_STREQ(kFrameIntervalItems[0], "Průběžně");
  EXPECT_STREQ(kFrameIntervalItems[16], "60 min.");
}

TEST(ServerEventList, NewestFirstAndTheFiftyFirstPushesTheOldestOut) {
  TServerEventList list;
  const TDateTime when = EncodeDateTime({2024, 3, 9, 7, 5, 4, 0});
  for (int i = 1; i <= 51; ++i) list.Add("line " + std::to_string(i), when);
  ASSERT_EQ(list.Lines().size(), 50u);
  EXPECT_EQ(list.Lines().front(), "09.03.24 07.05.04    line 51");
  EXPECT_EQ(list.Lines().back(), "09.03.24 07.05.04    line 2");
}

// Refusals of each address, by monotonic time: a line at once, then one a minute with the count
// it stands for; an address whose last line is two minutes old starts afresh.
TEST(PasswordRefusals, OneLineAMinuteForEachAddressWithTheCount) {
  struct Refusal {
    int64_t at_ms;
    const char* address;
    int logged;  // refusals the line stands for; 0: no line
  };
  const Refusal refusals[] = {
      {0, "10.0.0.5", 1},        {200, "10.0.0.5", 0},    {400, "192.168.1.7", 1},
      {59999, "10.0.0.5", 0},    {60000, "10.0.0.5", 3},  {60200, "10.0.0.5", 0},
      {60400, "192.168.1.7", 1}, {119999, "10.0.0.5", 0}, {180000, "10.0.0.5", 1},
  };
  TPasswordRefusals log;
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(std::to_string(refusal.at_ms) + " " + refusal.address);
    EXPECT_EQ(log.Refused(refusal.address, refusal.at_ms), refusal.logged);
  }
}

class ExceptionFileTest : public ::testing::Test {
 protected:
  void WriteTwoExceptions() {
    AppendExceptionLine(file_, "Exception: Disk full", EncodeDateTime({2024, 3, 9, 7, 5, 4, 0}));
    AppendExceptionLine(file_, "Exception: Socket error", EncodeDateTime({2024, 3, 9, 7, 6, 0, 0}));
  }

  // The sandbox is declared before file_, so it is set up before ExceptionFileName runs. That puts
  // the path inside the sandbox's data folder.
  test::XdgSandbox sandbox_;
  std::string file_ = ExceptionFileName("/opt/lkp/lkpsrv");
};

TEST_F(ExceptionFileTest, LinesAreAppendedInTheDataFolderOneErrorALine) {
  EXPECT_TRUE(file_.ends_with("/_ostrevik_cz_lkpsrv/lkpsrv.msg")) << file_;
  WriteTwoExceptions();
  // A message spanning several lines must still take a single line in the file. Each CRLF inside
  // it becomes " / ".
  AppendExceptionLine(file_,
                      "Exception: Monitoring failed, error \"\". Socket Error # 10048\r\n"
                      "Address already in use\r\nPlease, check options.",
                      EncodeDateTime({2024, 3, 9, 7, 7, 0, 0}));
  // Each line is the time, two spaces and the message, ending in CRLF.
  EXPECT_EQ(test::ReadFileBytes(file_),
            "09.03.24 07.05.04  Exception: Disk full\r\n"
            "09.03.24 07.06.00  Exception: Socket error\r\n"
            "09.03.24 07.07.00  Exception: Monitoring failed, error \"\". Socket Error # 10048 / "
            "Address already in use / Please, check options.\r\n");
}

// One request is sent for each line in the file, and the peer lists every request path it received
// under /received, one per line. Traced: fzptdt is the send time as yyyymmddhhnnsszzz, so
// 2024-03-09 08:00:00.005 becomes 20240309080000005. fzpemg is the line without its CRLF.
// UrlEncode escapes even '.' and ':', giving %2E and %3A.
TEST_F(ExceptionFileTest, ReportsSendOneRequestPerLineThenTheFileGoes) {
  WriteTwoExceptions();
  test::PeerProcess peer("report_peer.py");
  const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
  EXPECT_EQ(SendExceptionReport(file_, host, "Larkos Pro Server 1.0",
                                EncodeDateTime({2024, 3, 9, 8, 0, 0, 5})),
            TExceptionReportResult::kSent);
  // Once every line has gone out, the file itself is deleted.
  EXPECT_FALSE(std::filesystem::exists(file_));

  TTolvanHttp http;
  const std::string received = http.GetUrlText("http://" + host + "/received");
  const std::string common = "/fotarum.php?fzsw=11&fzpstid=" + UrlEncode(GetComputerNameText()) +
                             "&fzptdt=20240309080000005&fzpemg=";
  EXPECT_EQ(received, common + "09%2E03%2E24%2007%2E05%2E04%20%20Exception%3A%20Disk%20full" +
                          "&fzver=Larkos%20Pro%20Server%201%2E0\n" + common +
                          "09%2E03%2E24%2007%2E06%2E00%20%20Exception%3A%20Socket%20error" +
                          "&fzver=Larkos%20Pro%20Server%201%2E0\n");
}

// The maker's server fails the second request: the first line is gone from the file, and the
// next sending sends the rest, so each line reaches the maker once.
TEST_F(ExceptionFileTest, ALineThatWasSentIsNeverSentAgain) {
  WriteTwoExceptions();
  AppendExceptionLine(file_, "Exception: Third", EncodeDateTime({2024, 3, 9, 7, 7, 0, 0}));
  // The peer fails the second report it receives.
  test::PeerProcess peer("report_peer.py", {"--fail-report", "2"});
  const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
  // The first line was sent and removed from the file before the second request failed. The call
  // then stops with the remaining two lines kept.
  EXPECT_EQ(SendExceptionReport(file_, host, "x", 0), TExceptionReportResult::kFailed);
  EXPECT_EQ(test::ReadFileBytes(file_),
            "09.03.24 07.06.00  Exception: Socket error\r\n"
            "09.03.24 07.07.00  Exception: Third\r\n");
  EXPECT_EQ(SendExceptionReport(file_, host, "x", 0), TExceptionReportResult::kSent);
  EXPECT_FALSE(std::filesystem::exists(file_));

  const std::string received = TTolvanHttp().GetUrlText("http://" + host + "/received");
  for (const char* text : {"Disk%20full", "Socket%20error", "Third"}) {
    SCOPED_TRACE(text);
    size_t count = 0;
    // Searches again from one past each hit, so overlapping matches are counted too.
    for (size_t at = received.find(text); at != std::string::npos; at = received.find(text, at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << received;
  }
}

TEST_F(ExceptionFileTest, FailedOrSkippedReportsKeepTheFile) {
  WriteTwoExceptions();
  // An empty host is refused at once, and the file stays.
  EXPECT_EQ(SendExceptionReport(file_, "", "x", 0), TExceptionReportResult::kNoHost);
  std::string dead_host;
  {
    test::PeerProcess peer("report_peer.py");
    dead_host = "127.0.0.1:" + std::to_string(peer.Port());
  }
  EXPECT_EQ(SendExceptionReport(file_, dead_host, "x", 0), TExceptionReportResult::kFailed);
  EXPECT_TRUE(std::filesystem::exists(file_));
  std::filesystem::remove(file_);
  // With no file, the result is kNoFile even though the host is dead. The file is checked before
  // any connection is tried.
  EXPECT_EQ(SendExceptionReport(file_, dead_host, "x", 0), TExceptionReportResult::kNoFile);
}

}  // namespace
}  // namespace lkp
