// The console's main window against the maker's loopback peer: banners fetched, shown, rotated
// and clicked; errors reported through the application's handler; the update command replacing
// the program through the real updater.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/banner_controls.h"
#include "base/banner_package_writer.h"
#include "base/kv_lang_manager.h"
#include "base/package_versions.h"
#include "base/tolvan_dm_version_manager.h"
#include "base/tolvan_http.h"
#include "base/ul_fz_fm_updprg.h"
#include "console/dialogs/cam_fm_except.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_settings.h"
#include "console/settings/lkpcon_store.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/named_mutex.h"
#include "platform/window_snapshot.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/peer_process.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "updater/update_package_writer.h"

namespace lkp {
namespace {

using test::WaitUntil;
namespace fs = std::filesystem;

constexpr int64_t kWaitMs = 30000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

// Opens in binary so the bytes compare exactly with the peer's files. A file that does not exist
// yet reads as an empty string, so WaitUntil loops can poll files such as the opener record or the
// started file before the program creates them.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts overlapping matches, because the next search starts one past the previous hit. For
// example, "aa" in "aaa" counts 2.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Raises `text` from a window procedure under the message loop, so it reaches the application's
// exception handler as any unhandled error of the program does.
void RaiseInMessageLoop(const std::string& text) {
  // Quit is posted before the throw because the throw leaves the lambda. The quit lets
  // RunMessageLoop return once the application's handler has dealt with the exception.
  const HWND window = AllocateHWnd([text](TMessage&) -> LRESULT {
    PostQuitMessage(0);
    throw Exception(text);
  });
  // The posted WM_USER is what calls the procedure above from inside the loop that follows.
  PostMessage(window, WM_USER);
  RunMessageLoop();
  DeallocateHWnd(window);
}

class MainWindowUpdates : public ::testing::Test {
 protected:
  // The maker's host is emptied here, so a test that never calls StartPeer runs as a console with
  // no maker at all, as the last test checks. The banners folder is created so the peer has a
  // listing to serve even when a test writes no package into it.
  void SetUp() override {
    SetApplicationTitle("Larkos Pro Console");
    LangManager().SetLanguage(kvlEnglish);
    store_.Write(rk::RK_LKPCON_LG, 1);
    setenv("LKP_MAKER_HOST", "", 1);
    fs::create_directories(root_.File("distrib/larkos/banners"));
  }
  // The window goes first, then any quit it left posted (an update posts one) is run off.
  // Otherwise that quit would end the next test's message loop early.
  void TearDown() override {
    window_.reset();
    if (QuitRequested()) RunMessageLoop();
    unsetenv("LKP_MAKER_HOST");
  }
  // The maker's peer serving root_, and the console pointed at it.
  void StartPeer(const std::vector<std::string>& options = {}) {
    // Extra options such as a fault rule follow the root. Calling this again replaces the running
    // peer, and the host variable then names the new port.
    std::vector<std::string> arguments = {"--root", root_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    peer_ = std::make_unique<test::PeerProcess>("report_peer.py", arguments);
    setenv("LKP_MAKER_HOST", ("127.0.0.1:" + std::to_string(peer_->Port())).c_str(), 1);
  }
  // headless opens the window as a console without a display. This matters for error reports,
  // which then offer no dialog.
  void Open(const std::string& program_path = "/opt/larkos/lkpcon", bool headless = false) {
    window_ = std::make_unique<Tfm_lkpcon_main>(program_path, headless);
    window_->CreateServices(false);
    window_->InitializeMainForm();
  }
  // /requests and /received are the peer's own records of what it was asked for and what it was
  // sent. Tests read them to see what the console fetched or reported.
  std::string PeerText(const std::string& path) {
    TTolvanHttp http;
    return http.GetUrlText("http://127.0.0.1:" + std::to_string(peer_->Port()) + path);
  }
  // Looked up by object name on each call, so it keeps working after Open builds a new window.
  TBannerImage& Banner() { return window_->Child<TBannerImage>("BannerImage1"); }
  // Every test picture is a single solid colour, so one pixel at (10, 10) tells which picture is
  // showing.
  QRgb BannerPixel() { return Banner().BannerPicture().pixel(10, 10); }

  // Declared first, so it is constructed before store_ and the window reach any data folders, and
  // destroyed after them.
  test::XdgSandbox sandbox_;
  test::TempDir root_;
  TLkpconStore store_;
  std::unique_ptr<test::PeerProcess> peer_;
  std::unique_ptr<Tfm_lkpcon_main> window_;
};

TEST_F(MainWindowUpdates, BannersComeFromTheMakerRotateOpenTheirLinksAndStayInstalled) {
  // The English package holds a red JPEG with a link and weight 1, a blue BMP with no link and
  // weight 3, and an entry that is not a picture. The Czech package further down is empty, and no
  // request for it may be made.
  test::WriteBannerPackage(
      root_.File("distrib/larkos/banners/lkpbe_1_0_0_1.rbn"),
      {{"https://example.invalid/offer", 1, test::JpegBytes(test::SolidBitmap(320, 100, kRed))},
       {"", 3, test::BmpBytes(test::SolidBitmap(320, 100, kBlue))},
       {"", 1, "not a picture"}},
      60000);
  test::WriteBannerPackage(root_.File("distrib/larkos/banners/lkpbc_9_0_0_0.rbn"), {});
  StartPeer();
  const std::string opener_record = root_.File("opened");
  const std::string opener = root_.File("bin/xdg-open");
  fs::create_directories(root_.File("bin"));
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << opener_record << "\n";
  fs::permissions(opener, fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (root_.File("bin") + ":" + path).c_str(), 1);

  Open();
  window_->show();
  EXPECT_TRUE(Banner().BannerPicture().isNull()) << "nothing installed yet";
  // The check runs from the window's message, as the download timer would trigger it, and the test
  // waits for a picture to appear.
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgCheckBanners);
  ASSERT_TRUE(WaitUntil([&] { return !Banner().BannerPicture().isNull(); }));
  // Only the English version key is written, because the language is English. The Czech key stays
  // empty.
  EXPECT_EQ(store_.Read(rk::BANNER_LASTVERSION_EN), "lkpbe_1_0_0_1.rbn");
  EXPECT_EQ(store_.Read(rk::BANNER_LASTVERSION), "") << "the Czech package is another language's";
  EXPECT_TRUE(fs::exists(GetUpdateFolder() + "/lkpbe_1_0_0_1.rbn"));
  EXPECT_EQ(window_->BannerLink(), "https://example.invalid/offer");
  EXPECT_GT(qRed(BannerPixel()), 200);
  const std::string png_folder = test::PictureFolder("window_png");
  SaveWindowPng(*window_, png_folder + "/fm_lkpcon_main_banner_en.png");

  // A click on the red banner opens its link. The timer then turns the rotation to the blue
  // picture, which has no link.
  window_->BannerImage1Click();
  window_->tm_bannerupdateTimer();
  EXPECT_GT(qBlue(BannerPixel()), 200);
  EXPECT_EQ(window_->BannerLink(), "");
  // A banner with no link opens the maker's introduction page instead, naming the package in bfn
  // with the dot encoded as %2E.
  window_->BannerImage1Click();
  window_->tm_bannerupdateTimer();  // the broken picture is logged and skipped
  window_->tm_bannerupdateTimer();
  EXPECT_GT(qRed(BannerPixel()), 200);
  // The URL is built from the peer's port, so it matches whatever port this run's peer took.
  const std::string introduction = "http://127.0.0.1:" + std::to_string(peer_->Port()) +
                                   "/intro-en.php?bfn=lkpbe_1_0_0_1%2Erbn\n";
  // Each click starts its own browser; they may finish in either order.
  EXPECT_TRUE(
      WaitUntil([&] { return ReadText(opener_record).size() >= 30 + introduction.size(); }));
  EXPECT_EQ(Occurrences(ReadText(opener_record), "https://example.invalid/offer\n"), 1u);
  EXPECT_EQ(Occurrences(ReadText(opener_record), introduction), 1u) << ReadText(opener_record);
  setenv("PATH", path.c_str(), 1);

  // A check finding nothing newer fetches only the listing; a restart shows the installed package.
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgCheckBanners);
  // A second listing request (2 in all) shows the second check ran. The package file itself must
  // still have been fetched only once.
  EXPECT_TRUE(WaitUntil([&] {
    return Occurrences(PeerText("/requests"), "/distrib/larkos/banners/dircont.php\n") == 2;
  })) << PeerText("/requests");
  // A non-empty status line is taken as the sign that the check has finished, before the request
  // log is read.
  WaitUntil([&] { return !window_->StatusLine().empty(); });
  EXPECT_EQ(Occurrences(PeerText("/requests"), "lkpbe_1_0_0_1.rbn"), 1u);
  EXPECT_EQ(PeerText("/requests").find("lkpbc"), std::string::npos);
  // The peer is gone but the host variable still names its port. The red picture after reopening
  // therefore comes from the installed package, not from a download.
  window_.reset();
  peer_.reset();
  Open();
  EXPECT_GT(qRed(BannerPixel()), 200);
}

// A broken banner picture is the maker's fault, not the user's: it goes to the log file once and
// never to the status line, however many turns the rotation takes.
TEST_F(MainWindowUpdates, ABrokenBannerPictureIsLoggedOnceAndNeverShown) {
  // The package is placed straight into the update folder and named in the store, as an earlier
  // check would have left it, so no download is involved.
  fs::create_directories(GetUpdateFolder());
  test::WriteBannerPackage(
      GetUpdateFolder() + "/lkpbe_1_0_0_1.rbn",
      {{"", 3, test::BmpBytes(test::SolidBitmap(320, 100, kBlue))}, {"", 1, "not a picture"}},
      1000);
  store_.Write(rk::BANNER_LASTVERSION_EN, std::string("lkpbe_1_0_0_1.rbn"));
  StartPeer();  // banners show only with a maker's host
  Open();
  window_->show();
  // Sixteen turns pass the broken entry more than once. The log must still hold its line only
  // once.
  for (int turn = 0; turn < 16; ++turn) window_->tm_bannerupdateTimer();
  // Pending messages are dispatched so any queued log or status writes land before they are read.
  DispatchThreadMessages();
  const std::string log = ReadText(GetDataFolder() + "lkpcon.log");
  EXPECT_EQ(Occurrences(log, "Banner package lkpbe_1_0_0_1.rbn: "), 1u) << log;
  EXPECT_EQ(window_->StatusLine().find("Banner"), std::string::npos) << window_->StatusLine();
  EXPECT_GT(qBlue(BannerPixel()), 200) << "the good picture goes on showing";
}

// The maker sends a newer banner package without a length and closes early: the package that
// shows, and its stored version, stay. Served whole at the next check, it is installed, and only
// then is the package before it removed.
TEST_F(MainWindowUpdates, ACutBannerDownloadLeavesTheInstalledPackageShowing) {
  fs::create_directories(GetUpdateFolder());
  const std::string installed = GetUpdateFolder() + "/lkpbe_1_0_0_1.rbn";
  test::WriteBannerPackage(installed,
                           {{"", 3, test::BmpBytes(test::SolidBitmap(320, 100, kBlue))}});
  store_.Write(rk::BANNER_LASTVERSION_EN, std::string("lkpbe_1_0_0_1.rbn"));
  test::WriteBannerPackage(root_.File("distrib/larkos/banners/lkpbe_1_0_0_2.rbn"),
                           {{"", 3, test::BmpBytes(test::SolidBitmap(320, 100, kRed))}});
  StartPeer({"--fault", "lkpbe_1_0_0_2.rbn=unsized"});
  Open();
  window_->show();
  ASSERT_GT(qBlue(BannerPixel()), 200);
  const std::string log = GetDataFolder() + "lkpcon.log";
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgCheckBanners);
  // The log line is the sign the cut download was rejected. The stored version, the installed file
  // and the blue picture must all survive it, and no file of the new name may remain.
  ASSERT_TRUE(WaitUntil([&] {
    return ReadText(log).find("Invalid banner file lkpbe_1_0_0_2.rbn") != std::string::npos;
  }));
  EXPECT_EQ(store_.Read(rk::BANNER_LASTVERSION_EN), "lkpbe_1_0_0_1.rbn");
  EXPECT_TRUE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(GetUpdateFolder() + "/lkpbe_1_0_0_2.rbn"));
  window_->tm_bannerupdateTimer();
  EXPECT_GT(qBlue(BannerPixel()), 200);

  // A new peer without the fault replaces the faulty one, and the host variable moves to its port.
  StartPeer();
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgCheckBanners);
  ASSERT_TRUE(WaitUntil([&] { return qRed(BannerPixel()) > 200; }));
  EXPECT_EQ(store_.Read(rk::BANNER_LASTVERSION_EN), "lkpbe_1_0_0_2.rbn");
  // The old package outlives the install of the new one. Only the following check, started below,
  // removes it.
  EXPECT_TRUE(fs::exists(installed)) << "removed by the next check, once the new one shows";
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgCheckBanners);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(installed); }));
}

// A stored package that does not load (a cut download an older console installed) is removed
// with a line, so that the next check fetches it again and shows it.
TEST_F(MainWindowUpdates, AStoredBannerPackageThatDoesNotLoadIsFetchedAgain) {
  fs::create_directories(GetUpdateFolder());
  const std::string remote = root_.File("distrib/larkos/banners/lkpbe_1_0_0_2.rbn");
  test::WriteBannerPackage(remote, {{"", 3, test::BmpBytes(test::SolidBitmap(320, 100, kRed))}});
  const std::string stored = GetUpdateFolder() + "/lkpbe_1_0_0_2.rbn";
  // The stored copy is the remote package cut to its first 6000 bytes, as a cut download would
  // leave it.
  std::ofstream(stored, std::ios::binary) << ReadText(remote).substr(0, 6000);
  store_.Write(rk::BANNER_LASTVERSION_EN, std::string("lkpbe_1_0_0_2.rbn"));
  StartPeer();
  Open();
  window_->show();
  // Opening already rejects the cut file: nothing shows and the file is gone before any check
  // runs.
  EXPECT_TRUE(Banner().BannerPicture().isNull());
  EXPECT_FALSE(fs::exists(stored));
  DispatchThreadMessages();
  EXPECT_EQ(
      Occurrences(ReadText(GetDataFolder() + "lkpcon.log"),
                  "Banner package lkpbe_1_0_0_2.rbn removed; the next check downloads it again"),
      1u);
  PostMessage(window_->Handle(), Tfm_lkpcon_main::kMsgCheckBanners);
  ASSERT_TRUE(WaitUntil([&] { return !Banner().BannerPicture().isNull(); }));
  EXPECT_GT(qRed(BannerPixel()), 200);
  // After the check the stored file matches the remote package byte for byte, so a whole copy
  // replaced the cut one.
  EXPECT_EQ(ReadText(stored), ReadText(remote));
}

TEST_F(MainWindowUpdates, ErrorsAreReportedOnceAndWithoutADisplayNeverOffered) {
  StartPeer();
  // The console opens headless.
  Open("/opt/larkos/lkpcon", true);
  // Two failures are raised in turn. Only the first is expected to reach the peer.
  RaiseInMessageLoop("first failure");
  RaiseInMessageLoop("second failure");
  // No modal window may be open, since a console without a display shows no dialog.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  window_.reset();  // waits for the report on its way
  const std::string received = PeerText("/received");
  EXPECT_NE(received.find("fzpemg=first%20failure"), std::string::npos) << received;
  EXPECT_EQ(received.find("second"), std::string::npos);
  // Exactly one line in the peer's record means one report was received.
  EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), 1);

  // Not sent automatically: a console without a display has nobody to ask.
  store_.Write(rk::RK_LKPCON_ASE, false);
  Open("/opt/larkos/lkpcon", true);
  RaiseInMessageLoop("unasked failure");
  DispatchThreadMessages();
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->objectName() == "fm_cam_except" && widget->isVisible());
  window_.reset();
  EXPECT_EQ(PeerText("/received").find("unasked"), std::string::npos);
}

TEST_F(MainWindowUpdates, TheUpdateCommandReplacesTheProgramThroughTheUpdater) {
  const std::string program = root_.File("installed/lkpcon");
  fs::create_directories(root_.File("installed"));
  fs::copy_file(LKP_PROGRAM_1_2_3_4, program);
  const std::string newer = ReadText(LKP_PROGRAM_1_2_4_0);
  test::TPackageSpec fields;
  fields.version = {1, 2, 4, 0};
  test::WriteUpdatePackage(root_.File("distrib/larkos/lkpcon_1_2_4_0.upd"), fields, newer);
  // The same spec is reused for another product's package. It must never be requested, as the last
  // check shows.
  fields.product = 9;
  fields.version = {1, 3, 0, 0};
  test::WriteUpdatePackage(root_.File("distrib/larkos/lkpsrv_1_3_0_0.upd"), fields, "server");
  StartPeer();
  const std::string started = root_.File("started");
  // The test reads the version the updated program writes to this file when started, to know the
  // replacement ran.
  setenv("LKP_STARTED_FILE", started.c_str(), 1);
  // The install mutex must not exist beforehand, so an instance left from elsewhere cannot be
  // mistaken for the updater's.
  ASSERT_FALSE(TNamedMutex::Exists("LKPCONINSTMTX"));

  Open(program);
  std::vector<std::string> questions;
  // Records each question's text, then answers Yes.
  const auto answer_yes = [&](QWidget& modal) {
    auto& box = static_cast<QMessageBox&>(modal);
    questions.push_back(box.text().toStdString());
    box.button(QMessageBox::Yes)->click();
  };
  // The handler for the second modal is registered inside the first, before Yes is clicked. The
  // second question only opens as a result of that click, so it is caught in time.
  test::WhenModal([&](QWidget& modal) {
    test::WhenModal(answer_yes);
    answer_yes(modal);
  });
  window_->ToolButton2Click();
  // Two questions answered Yes lead to the console asking to quit for the updater.
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_TRUE(QuitRequested()) << "the console ends for the updater";
  // The updater's folder under the data folder must be accessible to the owner only.
  EXPECT_EQ(fs::status(GetDataFolder() + "tolvupd").permissions() & fs::perms::all,
            fs::perms::owner_all);

  EXPECT_TRUE(WaitUntil([&] { return ReadText(started) == "1.2.4.0\n"; })) << ReadText(started);
  unsetenv("LKP_STARTED_FILE");
  EXPECT_EQ(ReadText(program), newer);
  // The replaced program is kept beside the new one with .old appended, still reporting 1.2.3.4.
  EXPECT_EQ(ReadFileVersion(program + ".old"), (TVersionParts{1, 2, 3, 4}));
  EXPECT_EQ(PeerText("/requests").find("lkpsrv"), std::string::npos) << "another product's";
}

// A file an older console kept at the package's name - a cut download, a server's page - is no
// package: the next update command removes it with a line, downloads the package and installs it.
TEST_F(MainWindowUpdates, AFileAtThePackagesNameThatIsNoPackageIsDownloadedAgainAndInstalled) {
  const std::string program = root_.File("installed/lkpcon");
  fs::create_directories(root_.File("installed"));
  const std::string newer = ReadText(LKP_PROGRAM_1_2_4_0);
  test::WriteUpdatePackage(root_.File("distrib/larkos/lkpcon_1_2_4_0.upd"), {{1, 2, 4, 0}}, newer);
  StartPeer();
  const std::string started = root_.File("started");
  setenv("LKP_STARTED_FILE", started.c_str(), 1);
  // The three kept files are an empty one, a 17-character text ("17 bytes of text." is exactly
  // 17), and an HTML page padded with 500 spaces. None of them is a package.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"0 bytes", ""},
      {"17 bytes", "17 bytes of text."},
      {"an HTML page", "<html><head><title>Maintenance</title></head><body>" +
                           std::string(500, ' ') + "</body></html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The program, its .old copy and the started file from the previous case are removed. A
    // leftover started file would otherwise satisfy the wait below at once.
    for (const std::string& name : {program, program + ".old", started}) fs::remove(name);
    fs::copy_file(LKP_PROGRAM_1_2_3_4, program);
    fs::create_directories(GetUpdateFolder());
    const std::string kept = GetUpdateFolder() + "/lkpcon_1_2_4_0.upd";
    std::ofstream(kept, std::ios::binary) << c.bytes;
    Open(program);
    // The restart question is handled from within the first handler, as in the update test above,
    // because it opens only after the first Yes.
    test::WhenModal([&](QWidget& question) {
      test::WhenModal([](QWidget& restart) {
        static_cast<QMessageBox&>(restart).button(QMessageBox::Yes)->click();
      });
      static_cast<QMessageBox&>(question).button(QMessageBox::Yes)->click();
    });
    window_->ToolButton2Click();
    EXPECT_TRUE(QuitRequested()) << "the console ends for the updater";
    EXPECT_EQ(Occurrences(ReadText(GetDataFolder() + "lkpcon.log"), "Removed " + kept + ": "), 1u);
    EXPECT_TRUE(WaitUntil([&] { return ReadText(started) == "1.2.4.0\n"; })) << ReadText(started);
    EXPECT_EQ(ReadText(program), newer);
    window_.reset();
    // Running the loop consumes the quit this case's update posted. The next case's QuitRequested
    // then reflects only its own update.
    RunMessageLoop();  // the quit the update posted
  }
  unsetenv("LKP_STARTED_FILE");
}

// The end of the session (SIGTERM) stops the banner check, the rotation and the erase timer
// first, and a check already on its way starts nothing.
TEST_F(MainWindowUpdates, AQuitStopsTheTimersBeforeAnythingElse) {
  test::WriteBannerPackage(root_.File("distrib/larkos/banners/lkpbe_1_0_0_1.rbn"), {});
  StartPeer();
  Open();
  window_->show();
  // The download timer is already running after Open. The other two timers are started by hand, so
  // all three can be seen to stop.
  auto* check = window_->findChild<QTimer*>("tm_bannerdownload");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->isActive());
  window_->findChild<QTimer*>("Timer_autoerase")->start();
  window_->findChild<QTimer*>("tm_bannerupdate")->start();

  // EndSession stands for the end of the session the comment above names. All three timers must be
  // inactive right after it.
  window_->EndSession();
  for (const char* name : {"tm_bannerdownload", "tm_bannerupdate", "Timer_autoerase"})
    EXPECT_FALSE(window_->findChild<QTimer*>(name)->isActive()) << name;
  // A check called after the quit must start no request. The half-second wait gives any request
  // time to reach the peer, whose record must stay empty.
  window_->CheckBanners();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(PeerText("/requests"), "");
}

// The texts the update window and the error report show while the console runs: the update
// window's button cancels, and the error report's buttons and request are its own.
TEST_F(MainWindowUpdates, TheUpdateWindowAndTheErrorReportShowTheirTextsInBothLanguages) {
  Open();
  const struct {
    TKvLangType language;
    const char* cancel;
    const char* do_not_send;
    const char* request;
  } cases[] = {
      {kvlCzech, "Přerušit", "Neodesílat",
       "Doporučujeme  Vám  pomocí  příslušného  tlačítka  odeslat  kompletní inforamci  o  chybě  "
       "v programu firmě Ostrevik. Podpoříte tak jeho"},
      {kvlEnglish, "Pause", "Cancel",
       "We recomend you to send information about the error to Ostrevik company by the Send "
       "button. The Ostrevik team will be grateful to you backing up"},
  };
  // The pictures go under the build folder named by LKP_BINARY_DIR, so that variable must be set.
  const std::string png_folder = std::string(std::getenv("LKP_BINARY_DIR")) + "/window_png";
  fs::create_directories(png_folder);
  for (const auto& c : cases) {
    // The language is set before each window is constructed, because the texts are checked
    // straight after construction.
    LangManager().SetLanguage(c.language);
    Tfm_update_progress progress;
    EXPECT_EQ(progress.findChild<QPushButton*>("Button1")->text().toStdString(), c.cancel);
    Tdm_VersionManager manager;
    // The progress window is shown at position 0 so its picture can be saved with the texts in
    // place.
    progress.ShowProgress(
        manager, "Loading a new version...", [] {}, 0);
    SaveWindowPng(progress, png_folder + "/fm_update_progress_" +
                                (c.language == kvlCzech ? "cs" : "en") + ".png");
    Tfm_cam_except report;
    EXPECT_EQ(report.Child<QPushButton>("BitBtn2").text().toStdString(), c.do_not_send);
    EXPECT_EQ(report.Child<QLabel>("Label3").text().toStdString(), c.request);
  }
  // English is restored for whatever runs next in this process.
  LangManager().SetLanguage(kvlEnglish);
}

// A folder of the package's name is no package: the check downloads, cannot put the package
// there and says so in a line; the console stays for the next try, and so does the folder.
TEST_F(MainWindowUpdates, AFolderNamedLikeThePackageFailsTheDownloadAndTheConsoleStays) {
  const std::string program = root_.File("installed/lkpcon");
  fs::create_directories(root_.File("installed"));
  fs::copy_file(LKP_PROGRAM_1_2_3_4, program);
  test::WriteUpdatePackage(root_.File("distrib/larkos/lkpcon_1_2_4_0.upd"), {{1, 2, 4, 0}},
                           ReadText(LKP_PROGRAM_1_2_4_0));
  StartPeer();
  Open(program);
  const std::string folder = GetUpdateFolder() + "/lkpcon_1_2_4_0.upd";
  // The folder has content, and the test checks that this content is still there afterwards, so
  // the failed download left it untouched.
  fs::create_directories(folder + "/inside");
  std::vector<std::string> told;
  // The first modal is the update question. The second is the error box, whose text must begin
  // with the folder's path.
  test::WhenModal([&](QWidget& question) {
    test::WhenModal([&](QWidget& error) {
      told.push_back(static_cast<QMessageBox&>(error).text().toStdString());
      static_cast<QDialog&>(error).accept();
    });
    auto& box = static_cast<QMessageBox&>(question);
    told.push_back(box.text().toStdString());
    box.button(QMessageBox::Yes)->click();
  });
  window_->ToolButton2Click();
  // No quit is requested, so the console stays for the next try.
  EXPECT_FALSE(QuitRequested());
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], "A new version is avilable. Continue upgrade?");
  EXPECT_TRUE(told[1].starts_with(folder + ": ")) << told[1];
  EXPECT_TRUE(fs::exists(folder + "/inside"));
  // No partial download with .part appended is left beside the folder.
  EXPECT_FALSE(fs::exists(folder + ".part"));
  EXPECT_EQ(Occurrences(ReadText(GetDataFolder() + "lkpcon.log"), folder + ": "), 1u);
  EXPECT_EQ(ReadText(program), ReadText(LKP_PROGRAM_1_2_3_4));
}

TEST_F(MainWindowUpdates, AnUnwritableProgramFolderOrNoMakersHostFetchesNothing) {
  StartPeer();
  // The program folder does not exist. The console must refuse with the message below before
  // asking the peer for anything.
  Open("/nonexistent-folder/lkpcon");
  std::string told;
  test::WhenModal([&](QWidget& modal) {
    told = static_cast<QMessageBox&>(modal).text().toStdString();
    static_cast<QDialog&>(modal).accept();
  });
  window_->ToolButton2Click();
  EXPECT_EQ(told,
            "The program folder /nonexistent-folder cannot be written; update the program with "
            "the system's package manager.");
  EXPECT_EQ(PeerText("/requests"), "");

  window_.reset();
  // With the host emptied, the update command skips the check. It shows that in the status line
  // and creates no updater folder.
  setenv("LKP_MAKER_HOST", "", 1);
  Open(root_.File("lkpcon"));
  window_->ToolButton2Click();
  DispatchThreadMessages();
  EXPECT_NE(window_->StatusLine().find("Update check skipped"), std::string::npos);
  EXPECT_FALSE(QuitRequested());
  EXPECT_FALSE(fs::exists(GetDataFolder() + "tolvupd"));
}

}  // namespace
}  // namespace lkp
