/*
 * Tests BrowseFtpDirectory and its Tfm_ftp_dir_browse window against local peer processes that
 * speak FTP, driving the window through the object names of its widgets. Each test prepares what
 * the server shows, either as files under the fixture's TempDir or as misbehaving_peer.py options.
 * It then queues WhenModalIs handlers that read the path edit Edit1, the listing ListBox2 and the
 * log ListBox1, and press BitBtn1 (the call returns true), BitBtn2 (false), BitBtn3 (create) or
 * Button1 (parent). Handlers are queued before the blocking BrowseFtpDirectory call, because that
 * call returns only once the window has closed. TInputWatch and TBrowserPhase record window
 * blocking for the test opened from a modal caller.
 */
#include "console/dialogs/vs_fm_ftpbrowdir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/kv_lang_manager.h"
#include "platform/window_snapshot.h"
#include "support/loopback.h"
#include "support/message_waits.h"
#include "support/modal.h"
#include "support/peer_process.h"
#include "support/picture_folder.h"
#include "support/temp_dir.h"

namespace lkp {
namespace {

using test::PeerProcess;
using test::TempDir;
using test::WhenModalIs;
namespace fs = std::filesystem;

// Shared by the fixture and the standalone tests, so ExpectNoPassword can check that the log never
// shows the value that was sent.
constexpr const char* kPassword = "heslo";

// Returns the text of every item of the named list in row order, converted with FromQString so it
// compares with UTF-8 literals.
std::vector<std::string> Lines(const QWidget& window, const char* list_name) {
  std::vector<std::string> lines;
  const auto& list = *window.findChild<QListWidget*>(list_name);
  for (int i = 0; i < list.count(); ++i) lines.push_back(FromQString(list.item(i)->text()));
  return lines;
}

// The text of Edit1, which the window shows as the current directory and which a confirming button
// returns.
std::string Path(const QWidget& window) {
  return FromQString(window.findChild<QLineEdit*>("Edit1")->text());
}

// The log must be non-empty first, so an empty log cannot pass by default; each line that contains
// the password is streamed into the failure message.
void ExpectNoPassword(const QWidget& window, const std::string& password) {
  const std::vector<std::string> log = Lines(window, "ListBox1");
  EXPECT_FALSE(log.empty());
  for (const std::string& line : log) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

class FtpBrowserTest : public ::testing::Test {
 protected:
  // The peer gets the served root first and then any options; only after this call does settings_
  // carry the peer's real port instead of 21.
  void Start(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{root_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    peer_ = std::make_unique<PeerProcess>("ftp_peer.py", arguments);
    settings_.port = peer_->Port();
  }

  // Tests create their directories here before Start, and some check the disk afterwards to see
  // what the server created.
  TempDir root_;
  std::unique_ptr<PeerProcess> peer_;
  THostRec settings_{"127.0.0.1", "larkos", kPassword, 21, true};
  TProxyRec proxy_;
};

// The file in the root shows that the listing holds directories only, and an empty start directory
// opens at "/".
TEST_F(FtpBrowserTest, EmptyStartOpensAtTheRootAndADoubleClickStepsIn) {
  fs::create_directories(root_.File("my dir/inner"));
  fs::create_directory(root_.File("other"));
  { std::ofstream(root_.File("picture.jpg")) << "x"; }
  Start();
  std::string directory;
  // Runs once the browser is shown modally, inside the blocking BrowseFtpDirectory call below.
  WhenModalIs<Tfm_ftp_dir_browse>([](Tfm_ftp_dir_browse& modal) {
    EXPECT_EQ(Path(modal), "/");
    EXPECT_EQ(Lines(modal, "ListBox2"), (std::vector<std::string>{"my dir", "other"}));
    modal.findChild<QListWidget*>("ListBox2")->setCurrentRow(0);
    // Enters the selected row 0, "my dir", and lists it again, so both the path and the listing
    // change.
    modal.ListBox2DblClick();
    EXPECT_EQ(Path(modal), "/my dir");
    EXPECT_EQ(Lines(modal, "ListBox2"), std::vector<std::string>{"inner"});
    ExpectNoPassword(modal, kPassword);
    modal.findChild<QPushButton*>("BitBtn1")->click();
  });
  EXPECT_TRUE(BrowseFtpDirectory(directory, settings_, proxy_));
  EXPECT_EQ(directory, "/my dir");
}

// A server that names its directories in Windows-1250: they read right, a double-click enters
// one by the server's own bytes, and Cancel ends at once although QUIT is never answered.
TEST(FtpBrowser, WindowsNamesReadRightAndAreEnteredByTheirOwnBytes) {
  // The server names its directories in Windows-1250 and never answers QUIT, as the options
  // request.
  PeerProcess peer("misbehaving_peer.py", {"ftp", "--silent-quit"});
  const THostRec settings{"127.0.0.1", "larkos", kPassword, peer.Port(), true};
  std::string directory = "/";
  WhenModalIs<Tfm_ftp_dir_browse>([](Tfm_ftp_dir_browse& modal) {
    EXPECT_EQ(Lines(modal, "ListBox2"), std::vector<std::string>{"čtení"});
    modal.findChild<QListWidget*>("ListBox2")->setCurrentRow(0);
    const std::string folder = std::string(std::getenv("LKP_BINARY_DIR")) + "/window_png";
    fs::create_directories(folder);
    SaveWindowPng(modal, folder + "/fm_ftp_dir_browse_windows1250.png");
    modal.ListBox2DblClick();
    EXPECT_EQ(Path(modal), "/čtení");
    EXPECT_EQ(Lines(modal, "ListBox2"), std::vector<std::string>{"inner"});
    const std::vector<std::string> log = Lines(modal, "ListBox1");
    // The log shows the CWD command with the name read correctly, so the typed-out command and the
    // listing agree.
    EXPECT_NE(std::find(log.begin(), log.end(), "CWD /čtení"), log.end());
    modal.findChild<QPushButton*>("BitBtn2")->click();
  });
  // The clock starts before the call, so the ten-second bound covers the login, the listing and
  // the close after Cancel together.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(BrowseFtpDirectory(directory, settings, TProxyRec{}));
  EXPECT_EQ(directory, "/");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(FtpBrowserTest, DotsFromTheListingAndTheParentButtonGoUp) {
  fs::create_directories(root_.File("my dir/inner"));
  Start({"--dots"});
  // One scenario is run twice, once per route up, and SCOPED_TRACE names the failing route.
  for (const bool by_button : {false, true}) {
    SCOPED_TRACE(by_button ? "parent button" : "double-click on ..");
    std::string directory = "/my dir";
    WhenModalIs<Tfm_ftp_dir_browse>([by_button](Tfm_ftp_dir_browse& modal) {
      EXPECT_EQ(Path(modal), "/my dir");
      // With --dots the server lists "." and ".." too, so row 1 is "..".
      EXPECT_EQ(Lines(modal, "ListBox2"), (std::vector<std::string>{".", "..", "inner"}));
      if (by_button) {
        modal.findChild<QPushButton*>("Button1")->click();
      } else {
        modal.findChild<QListWidget*>("ListBox2")->setCurrentRow(1);
        modal.ListBox2DblClick();
      }
      EXPECT_EQ(Path(modal), "/");
      EXPECT_EQ(Lines(modal, "ListBox2"), (std::vector<std::string>{".", "..", "my dir"}));
      modal.findChild<QPushButton*>("BitBtn1")->click();
    });
    EXPECT_TRUE(BrowseFtpDirectory(directory, settings_, proxy_));
    EXPECT_EQ(directory, "/");
  }
}

TEST_F(FtpBrowserTest, CreatesADirectoryInTheCurrentOne) {
  fs::create_directory(root_.File("site"));
  Start();
  std::string directory = "/site";
  WhenModalIs<Tfm_ftp_dir_browse>([this](Tfm_ftp_dir_browse& modal) {
    modal.ListBox2DblClick();  // nothing listed, nothing selected: nothing happens
    EXPECT_EQ(Path(modal), "/site");
    // The empty answer creates nothing; only the second answer, "nový", creates a directory, in
    // the current /site.
    for (const char* answer : {"", "nový"}) {
      WhenModalIs<QInputDialog>([answer](QInputDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "");
        EXPECT_EQ(dialog.labelText(), ": ");
        dialog.setTextValue(QString::fromUtf8(answer));
        dialog.accept();
      });
      modal.findChild<QPushButton*>("BitBtn3")->click();
    }
    EXPECT_TRUE(fs::is_directory(root_.File("site/nový")));
    // After the creation the listing is refreshed, but the path stays at /site and does not step
    // into the new directory.
    EXPECT_EQ(Lines(modal, "ListBox2"), std::vector<std::string>{"nový"});
    EXPECT_EQ(Path(modal), "/site");

    QString error;
    WhenModalIs<QMessageBox>([&error](QMessageBox& box) {
      error = box.text();
      box.accept();
    });
    // The same name is given again; the server refuses, and the refusal arrives as a message box
    // instead of closing the browser.
    WhenModalIs<QInputDialog>([](QInputDialog& dialog) {
      dialog.setTextValue(QString::fromUtf8("nový"));
      dialog.accept();
    });
    modal.findChild<QPushButton*>("BitBtn3")->click();
    EXPECT_FALSE(error.isEmpty());  // it exists already: told, and the window stays
    EXPECT_TRUE(modal.isVisible());
    EXPECT_EQ(Lines(modal, "ListBox2"), std::vector<std::string>{"nový"});
    modal.findChild<QPushButton*>("BitBtn2")->click();
  });
  // Cancel after the creation still returns false and leaves the caller's directory alone.
  EXPECT_FALSE(BrowseFtpDirectory(directory, settings_, proxy_));
  EXPECT_EQ(directory, "/site");
}

// Shows that the path typed into Edit1 is not checked against the server; Cancel discards a typed
// path.
TEST_F(FtpBrowserTest, ATypedPathIsReturnedUncheckedAndCancelKeepsTheDirectory) {
  Start();
  std::string directory;
  WhenModalIs<Tfm_ftp_dir_browse>([](Tfm_ftp_dir_browse& modal) {
    modal.findChild<QLineEdit*>("Edit1")->setText("/not/there");
    modal.findChild<QPushButton*>("BitBtn1")->click();
  });
  EXPECT_TRUE(BrowseFtpDirectory(directory, settings_, proxy_));
  EXPECT_EQ(directory, "/not/there");

  directory = "/";
  WhenModalIs<Tfm_ftp_dir_browse>([](Tfm_ftp_dir_browse& modal) {
    modal.findChild<QLineEdit*>("Edit1")->setText("/elsewhere");
    modal.findChild<QPushButton*>("BitBtn2")->click();
  });
  EXPECT_FALSE(BrowseFtpDirectory(directory, settings_, proxy_));
  EXPECT_EQ(directory, "/");
}

TEST_F(FtpBrowserTest, AFailedLoginIsShownAndTheWindowOpensEmpty) {
  fs::create_directory(root_.File("photos"));
  Start();
  // Set after Start, so the peer serves as usual but rejects this password at the login.
  settings_.password = "wrong-secret";
  QString error;
  WhenModalIs<QMessageBox>([&](QMessageBox& box) {
    error = box.text();
    box.accept();
    // Queued only from inside the box handler, so it catches the browser that appears after the
    // error has been accepted.
    WhenModalIs<Tfm_ftp_dir_browse>([](Tfm_ftp_dir_browse& modal) {
      EXPECT_TRUE(Lines(modal, "ListBox2").empty());
      EXPECT_EQ(Path(modal), "/photos");  // still the caller's, to keep or to type over
      ExpectNoPassword(modal, "wrong-secret");
      modal.findChild<QPushButton*>("BitBtn1")->click();
    });
  });
  std::string directory = "/photos";
  EXPECT_TRUE(BrowseFtpDirectory(directory, settings_, proxy_));
  // 530 is the FTP reply code for a login that was not accepted.
  EXPECT_TRUE(error.contains("530")) << FromQString(error);
  EXPECT_EQ(directory, "/photos");
}

// A server that takes the connection and never greets: the login waits until cancelled, by
// the Cancel button or by a close from the title bar.
TEST(FtpBrowser, CancelOrACloseDuringTheLoginEndsWithoutShowingTheWindowModally) {
  // Accepts connections but never sends a greeting, so the login never completes by itself.
  test::LoopbackListener silent;
  const std::pair<const char*, std::function<void(QWidget&)>> routes[] = {
      {"Cancel", [](QWidget& window) { window.findChild<QPushButton*>("BitBtn2")->click(); }},
      {"title bar", [](QWidget& window) { window.close(); }},
  };
  for (const auto& [route, cancel] : routes) {
    SCOPED_TRACE(route);
    int modal_windows = 0;
    // Polls every 5 ms and closes any modal run or box it finds, so a modal window is counted and
    // closed instead of hanging the test.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // The browser holds the input while the login runs; only a modal run or a box counts.
      auto* form = qobject_cast<TForm*>(modal);
      if (modal && (!form || form->IsModal())) {
        ++modal_windows;
        modal->close();
      }
    });
    watch.start(5);
    std::vector<std::string> log_after_cancel;
    // After 300 ms the login is still waiting; log rows are recorded from now on, and only then is
    // the cancel route taken.
    QTimer::singleShot(300, [&log_after_cancel, &cancel] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != "fm_ftp_dir_browse" || !window->isVisible()) continue;
        auto* log = window->findChild<QListWidget*>("ListBox1");
        QObject::connect(log->model(), &QAbstractItemModel::rowsInserted, log,
                         [log, &log_after_cancel](const QModelIndex&, int first, int) {
                           log_after_cancel.push_back(FromQString(log->item(first)->text()));
                         });
        cancel(*window);
      }
    });
    std::string directory = "/kept";
    EXPECT_FALSE(BrowseFtpDirectory(
        directory, {"127.0.0.1", "larkos", kPassword, silent.Port(), true}, TProxyRec{}));
    watch.stop();
    EXPECT_EQ(modal_windows, 0);
    // The login was broken off, not left to run into its time-out.
    EXPECT_EQ(log_after_cancel, std::vector<std::string>{"Operation aborted"});
    EXPECT_EQ(directory, "/kept");
  }
}

// Qt's own word that a modal window keeps the user's input (mouse, keys, the title bar's close)
// from a window.
class TInputWatch : public QObject {
 public:
  explicit TInputWatch(QWidget& window) { window.installEventFilter(this); }
  bool Blocked() const { return blocked_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowBlocked) blocked_ = true;
    if (event->type() == QEvent::WindowUnblocked) blocked_ = false;
    return false;
  }

 private:
  bool blocked_ = false;
};

// Finds the browser by its object name, and only while it is visible; the static_cast relies on
// that name.
Tfm_ftp_dir_browse* ShownBrowser() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == "fm_ftp_dir_browse" && window->isVisible())
      return static_cast<Tfm_ftp_dir_browse*>(window);
  return nullptr;
}

// What the browser and its caller look like at one moment.
struct TBrowserPhase {
  bool above_caller = false;  // the window manager keeps it over the caller
  bool caller_blocked = false;
  bool holds_input = false;  // no other window keeps the input from it: Cancel is in reach
  bool modal_run = false;
  std::vector<std::string> directories;
  bool operator==(const TBrowserPhase&) const = default;
};

// Lets gtest print both phases on a mismatch, with the flags as 0 or 1 followed by the listed
// names.
std::ostream& operator<<(std::ostream& out, const TBrowserPhase& phase) {
  out << "{above " << phase.above_caller << ", caller blocked " << phase.caller_blocked
      << ", holds input " << phase.holds_input << ", modal " << phase.modal_run << ",";
  for (const std::string& name : phase.directories) out << " " << name;
  return out << "}";
}

// Opened from a modal window (the setup wizard's button) against a server that greets late: the
// browser shows the login above that window, which takes no input from then on, and then runs
// modally; its caller takes input again once it has closed.
TEST(FtpBrowser, StandsAboveItsCallerWhichTakesNoInputFromTheLoginOn) {
  // The delayed greeting keeps the login phase open long enough for the phase to be sampled.
  PeerProcess peer("misbehaving_peer.py", {"ftp", "--greet-after", "1500"});
  TForm caller("wizard");
  caller.resize(400, 300);
  TInputWatch caller_input(caller);
  // ASSERT_NE returns only from this lambda, so a missing browser leaves the phase at its defaults
  // and the equality checks fail.
  const auto look = [&](TBrowserPhase& phase) {
    Tfm_ftp_dir_browse* browser = ShownBrowser();
    ASSERT_NE(browser, nullptr);
    phase.above_caller = browser->windowHandle()->transientParent() == caller.windowHandle();
    phase.caller_blocked = caller_input.Blocked();
    phase.holds_input = QApplication::activeModalWidget() == browser;
    phase.modal_run = browser->IsModal();
    phase.directories = Lines(*browser, "ListBox2");
  };
  TBrowserPhase login, listing;
  bool confirmed = false;
  bool caller_blocked_after = true;
  std::string directory = "/";
  // Deferred to the event loop so that it runs after caller.ShowModal below has made the caller
  // modal.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(test::WaitUntil([&] { return caller.isActiveWindow(); }));
    // Samples the phase as soon as the browser is visible, while the login is still waiting for
    // the greeting.
    const test::WhenTrue while_login([] { return ShownBrowser() != nullptr; },
                                     [&] { look(login); });
    WhenModalIs<Tfm_ftp_dir_browse>([&](Tfm_ftp_dir_browse& modal) {
      look(listing);
      modal.findChild<QPushButton*>("BitBtn1")->click();
    });
    confirmed = BrowseFtpDirectory(directory, {"127.0.0.1", "larkos", kPassword, peer.Port(), true},
                                   TProxyRec{});
    // Read after the browser has closed, and CancelModal then ends the caller's ShowModal so the
    // test can check the results.
    caller_blocked_after = caller_input.Blocked();
    caller.CancelModal();
  });
  caller.ShowModal();
  // During the login the browser already holds the input and blocks the caller, but it is not yet
  // a modal run.
  EXPECT_EQ(login, (TBrowserPhase{true, true, true, false, {}}));
  EXPECT_EQ(listing, (TBrowserPhase{true, true, true, true, {"čtení"}}));
  EXPECT_TRUE(confirmed);
  EXPECT_FALSE(caller_blocked_after);
}

// Serves "." and ".." as well, so row 2 below is the first real directory, "archiv".
TEST_F(FtpBrowserTest, RendersInBothLanguages) {
  fs::create_directories(root_.File("kamera/archiv"));
  fs::create_directory(root_.File("www"));
  Start({"--dots"});
  const std::string folder = test::PictureFolder("window_png");
  for (const TKvLangType language : {kvlCzech, kvlEnglish}) {
    LangManager().SetLanguage(language);
    const bool czech = language == kvlCzech;
    std::string directory = "/kamera";
    WhenModalIs<Tfm_ftp_dir_browse>([&](Tfm_ftp_dir_browse& modal) {
      // The title stays the same in both languages, while the create button's text follows the
      // language.
      EXPECT_EQ(modal.windowTitle(), QString::fromUtf8("Výběr adresáře na FTP serveru"));
      EXPECT_EQ(modal.findChild<QPushButton*>("BitBtn3")->text(),
                QString::fromUtf8(czech ? "Vytvořit adresář" : "Create directory"));
      modal.findChild<QListWidget*>("ListBox2")->setCurrentRow(2);
      SaveWindowPng(modal, folder + "/fm_ftp_dir_browse" + (czech ? "_cz.png" : "_en.png"));
      modal.findChild<QPushButton*>("BitBtn2")->click();
    });
    EXPECT_FALSE(BrowseFtpDirectory(directory, settings_, proxy_));
  }
  // Restores Czech after the loop has ended in English, so later tests start from Czech.
  LangManager().SetLanguage(kvlCzech);
}

}  // namespace
}  // namespace lkp
