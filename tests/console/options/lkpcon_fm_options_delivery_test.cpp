// The options' delivery pages against real loopback servers: the three set-up tests, the status
// mails with their rate limit and event choice, the port rules and one test at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "base/kv_lang_manager.h"
#include "base/lkpcon_fm_simplemsglist.h"
#include "base/ul_pxo_du_pgcontrol.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/options/lkpcon_fm_statusmailopts.h"
#include "platform/jpeg_codec.h"
#include "platform/message_loop.h"
#include "support/fake_clock.h"
#include "support/modal.h"
#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "support/xdg_sandbox.h"
#include "surveillance/delivery_log.h"

namespace lkp {
namespace {

using test::PeerProcess;
using test::TempDir;
using test::WaitUntil;
using test::WhenModal;
using test::WhenTrue;

constexpr const char* kEmailSetupSucc =
    "The scheduled parameters for sending emails are all right. Check if the test email has been "
    "delivered to the desired address:";
constexpr const char* kEmailSetupErr = "An error on scheduled email parameters has occured";
constexpr const char* kFtpSuccess = "Nastavení parametrů je v pořádku.";

// What a set-up test showed: the box's text (empty when none came) and the progress lines seen
// when it came, newest first.
struct TTestOutcome {
  std::string box;
  std::vector<std::string> lines;
};

Tfm_lkpcon_simplemsglist* OpenProgressList() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* list = qobject_cast<Tfm_lkpcon_simplemsglist*>(widget)) return list;
  return nullptr;
}

std::vector<std::string> ProgressLines() {
  std::vector<std::string> lines;
  if (Tfm_lkpcon_simplemsglist* list = OpenProgressList()) {
    auto& box = list->Child<QListWidget>("ListBox1");
    for (int row = 0; row < box.count(); ++row) lines.push_back(FromQString(box.item(row)->text()));
  }
  return lines;
}

class OptionsDelivery : public ::testing::Test {
 protected:
  // English is set before the window is built and again afterwards, so every caption and message
  // the tests compare is English.
  void SetUp() override {
    LangManager().SetLanguage(kvlEnglish);
    TOptionsLinks links;
    // The log link appends under log_mutex_, since the window may call it from a thread other than
    // the test's.
    links.log = [this](const std::string& text, int kind) {
      std::lock_guard guard(log_mutex_);
      log_.push_back({text, kind});
    };
    options_ = std::make_unique<Tfm_lkpcon_options>(std::move(links), TAskLanguage());
    LangManager().SetLanguage(kvlEnglish);
  }
  // The window is destroyed explicitly, so it goes while the peers and temporary folders it may
  // still use are alive.
  void TearDown() override { options_.reset(); }

  template <class T>
  T& Control(const char* name) {
    return options_->Child<T>(name);
  }
  void Set(const char* edit, const std::string& text) {
    Control<QLineEdit>(edit).setText(ToQString(text));
  }

  // The SMTP peer's first argument is the folder it writes received mails into; options such as
  // "--stall" or "--silent" follow it. A second call replaces the earlier peer.
  void StartSmtp(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{mail_folder_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    smtp_ = std::make_unique<PeerProcess>("smtp_peer.py", arguments);
  }
  // The FTP peer serves ftp_root_ as its root, so tests check uploads by looking at files under
  // that folder.
  void StartFtp(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{ftp_root_.Path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ftp_ = std::make_unique<PeerProcess>("ftp_peer.py", arguments);
  }

  // Points the alarm e-mail page at the loopback peer. The tests pass "wrong" as the password when
  // they want the server to refuse the login.
  void FillEmailPage(const std::string& password = "heslo") {
    Set("Edit3", "127.0.0.1");
    Set("Edit4", std::to_string(smtp_->Port()));
    Set("Edit5", "alarm@example.cz");
    Set("Edit6", "camera@example.cz");
    Set("Edit18", "larkos");
    Set("Edit19", password);
  }
  // Turns status mails on and fills the status page for the given peer, which need not be smtp_:
  // the saving test points it at a second peer with another recipient.
  void FillStatusMail(const PeerProcess& peer, const std::string& recipient = "status@example.cz") {
    Control<QCheckBox>("CheckBox9").setChecked(true);
    Set("Edit13", recipient);
    Set("Edit14", "127.0.0.1");
    Set("Edit15", std::to_string(peer.Port()));
    Set("Edit16", "camera@example.cz");
    Set("Edit20", "larkos");
    Set("Edit21", "heslo");
  }
  void FillFtpPage(const std::string& folder = "/") {
    Set("Edit7", "127.0.0.1");
    Set("Edit8", std::to_string(ftp_->Port()));
    Set("Edit9", folder);
    Set("Edit10", "larkos");
    Set("Edit11", "heslo");
    Control<QCheckBox>("CheckBox6").setChecked(true);
  }

  // Runs a test link; the box it shows is answered and reported with the lines seen meanwhile.
  TTestOutcome RunTest(void (Tfm_lkpcon_options::*link)()) {
    // outcome.box stays empty unless a message box appears before the link returns, which is how
    // the tests recognise an aborted test.
    TTestOutcome outcome;
    // The watcher fires once a message box is the active modal. It copies the progress lines
    // before pressing OK, because the test ends and frees the list once the box closes.
    WhenTrue answer([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                    [&] {
                      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                      outcome.box = FromQString(box->text());
                      outcome.lines = ProgressLines();
                      box->button(QMessageBox::Ok)->click();
                    });
    ((*options_).*link)();
    EXPECT_FALSE(options_->TestRunning());
    EXPECT_EQ(OpenProgressList(), nullptr) << "the progress list is freed";
    return outcome;
  }

  // The peer stores mail N as mailN.json, with each attachment beside it as mailN-<name>.
  std::string MailPath(int number, const std::string& suffix) const {
    return mail_folder_.File("mail" + std::to_string(number) + suffix);
  }
  // Counts mails numbered from 1 and stops at the first missing number. Three files mail1 to mail3
  // give 3; a gap hides every later mail.
  int MailCount() const {
    int count = 0;
    while (std::filesystem::exists(MailPath(count + 1, ".json"))) ++count;
    return count;
  }
  // A file that is not valid JSON yields an empty object, so field checks on it fail rather than
  // throw.
  QJsonObject Mail(int number) const {
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(test::ReadFileBytes(MailPath(number, ".json"))))
        .object();
  }
  // Returns the trimmed text of each mail in number order, which is the order the peer received
  // them in.
  std::vector<std::string> MailTexts() const {
    std::vector<std::string> texts;
    for (int number = 1; number <= MailCount(); ++number)
      texts.push_back(Mail(number)["text"].toString().trimmed().toStdString());
    return texts;
  }
  // Sends a power event as a marker and waits for its mail: status mails go out in order, so
  // everything asked for before it has been mailed or dropped by then.
  void WaitForMarker(const std::string& marker) {
    // Kind 1 is the event used as a marker; the rate and event-choice tests rely on it being
    // mailed while motion is limited or switched off.
    options_->SendStatusMail(marker, 1);
    ASSERT_TRUE(WaitUntil([&] {
      const auto texts = MailTexts();
      return std::find(texts.begin(), texts.end(), marker) != texts.end();
    }));
  }

  // The sandbox is declared first, so it is built before the window and torn down after everything
  // else.
  test::XdgSandbox sandbox_;
  TempDir mail_folder_;
  TempDir ftp_root_;
  std::unique_ptr<PeerProcess> smtp_;
  std::unique_ptr<PeerProcess> ftp_;
  std::mutex log_mutex_;
  std::vector<std::pair<std::string, int>> log_;
  std::unique_ptr<Tfm_lkpcon_options> options_;
  // Holds the moment SmtpStalled first saw the progress list; a test that runs several stalls
  // resets it before each one.
  std::optional<std::chrono::steady_clock::time_point> list_seen_at_;

  // The SMTP peer gives no sign of a stalled mail: a second after the test's start it is deep in
  // its wait.
  bool SmtpStalled() {
    // Returns false until a progress list is open and notes the first time it sees one. It becomes
    // true only after more than one second has passed since then.
    if (!OpenProgressList()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!list_seen_at_) list_seen_at_ = now;
    return now - *list_seen_at_ > std::chrono::seconds(1);
  }
};

TEST_F(OptionsDelivery, IntervalTablesOfBothPages) {
  // Index i of the e-mail interval box maps to email_ms[i]. Index 2, for example, gives 60000 ms,
  // and index 0 gives -1, which the getters also return when nothing is selected.
  const std::vector<int> email_ms = {-1, 0, 60000, 120000, 300000, 600000, 1800000, 3600000};
  auto& email = Control<QComboBox>("ComboBox3");
  ASSERT_EQ(email.count(), static_cast<int>(email_ms.size()));
  for (int index = 0; index < email.count(); ++index) {
    email.setCurrentIndex(index);
    EXPECT_EQ(options_->GetEmailIntervalMs(), email_ms[index]) << index;
  }
  // The FTP box has three more short steps, so its index 2 gives 10000 ms where the e-mail box's
  // index 2 gives 60000 ms.
  const std::vector<int> ftp_ms = {-1,     0,      10000,  20000,   30000,  60000,
                                   120000, 300000, 600000, 1800000, 3600000};
  auto& ftp = Control<QComboBox>("ComboBox4");
  ASSERT_EQ(ftp.count(), static_cast<int>(ftp_ms.size()));
  for (int index = 0; index < ftp.count(); ++index) {
    ftp.setCurrentIndex(index);
    EXPECT_EQ(options_->GetFtpIntervalMs(), ftp_ms[index]) << index;
  }
  // An index of -1 clears the selection, and both getters then return -1, the same as index 0.
  email.setCurrentIndex(-1);
  ftp.setCurrentIndex(-1);
  EXPECT_EQ(options_->GetEmailIntervalMs(), -1);
  EXPECT_EQ(options_->GetFtpIntervalMs(), -1);
}

TEST_F(OptionsDelivery, PortEditsTakeOnlyPortNumbers) {
  struct Case {
    const char* typed;
    const char* kept;
  };
  // insert() goes through the edit's validator the way typing does. A rejected string leaves the
  // edit empty, so leading zeros, signs, spaces, letters, 0 and anything above 65535 all keep "".
  const Case cases[] = {
      {"25", "25"}, {"65535", "65535"}, {"1", "1"},     {"65536", ""},
      {"0", ""},    {"080", ""},        {"2a", ""},     {"-1", ""},
      {" 21", ""},  {"99999", ""},      {"123456", ""}, {"6553", "6553"},
  };
  // The same rule holds for the alarm SMTP, FTP and status SMTP port edits.
  for (const char* name : {"Edit4", "Edit8", "Edit15"}) {
    auto& edit = Control<QLineEdit>(name);
    for (const Case& c : cases) {
      edit.clear();
      edit.insert(c.typed);
      EXPECT_EQ(FromQString(edit.text()), c.kept) << name << " " << c.typed;
    }
    // Backspace at the end turns 65531 into 6553. Appending 6 would make 65536 and is refused;
    // appending 5 makes 65535 and is kept.
    edit.setText("65531");
    edit.setCursorPosition(5);
    edit.backspace();
    EXPECT_EQ(edit.text(), "6553");
    edit.insert("6");
    EXPECT_EQ(edit.text(), "6553") << "beyond 65535";
    edit.insert("5");
    EXPECT_EQ(edit.text(), "65535");
  }
}

TEST_F(OptionsDelivery, EmailTestSendsThePictureAndSaysWhereTo) {
  StartSmtp();
  FillEmailPage();
  const TTestOutcome outcome = RunTest(&Tfm_lkpcon_options::SpeedButton2Click);
  // The success box ends with a space, the recipient from Edit5 and a period.
  EXPECT_EQ(outcome.box, std::string(kEmailSetupSucc) + " alarm@example.cz.");
  ASSERT_EQ(MailCount(), 1);
  const QJsonObject mail = Mail(1);
  EXPECT_EQ(mail["subject"].toString(), "Larkos Pro - test of e-mail setup");
  EXPECT_EQ(mail["login"].toString(), "larkos");
  ASSERT_EQ(mail["attachments"].toArray().size(), 1);
  EXPECT_EQ(mail["attachments"].toArray().at(0).toObject()["name"].toString(), "larkos.jpg");
  // The peer saves the attachment next to the mail's JSON. The test picture must decode as a 320
  // by 250 JPEG.
  const std::string jpeg = test::ReadFileBytes(MailPath(1, "-larkos.jpg"));
  TBitmap decoded;
  TJpegDecoder().Decode({reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()}, decoded);
  EXPECT_EQ(decoded.Width(), 320);
  EXPECT_EQ(decoded.Height(), 250);
  // std::search needs the three lines next to each other in this order. Because the list shows the
  // newest line first, the connect line comes last.
  const std::vector<std::string> expected = {
      "Test message sent to 127.0.0.1",
      "[e-mail] - Sent frame \"Larkos Pro - test of e-mail setup\" to alarm@example.cz",
      "Connecting to 127.0.0.1"};
  EXPECT_TRUE(std::search(outcome.lines.begin(), outcome.lines.end(), expected.begin(),
                          expected.end()) != outcome.lines.end());
  // The link's button is enabled again once the test is over.
  EXPECT_EQ(Control<QPushButton>("SpeedButton2").isEnabled(), true);
}

TEST_F(OptionsDelivery, StatusEmailTestSendsTheTestText) {
  StartSmtp();
  FillStatusMail(*smtp_);
  const TTestOutcome outcome = RunTest(&Tfm_lkpcon_options::SpeedButton7Click);
  // The recipient from Edit13 follows the success text.
  EXPECT_EQ(outcome.box, std::string(kEmailSetupSucc) + "status@example.cz.");
  ASSERT_EQ(MailCount(), 1);
  EXPECT_EQ(Mail(1)["subject"].toString(), "Larkos Pro - test of status e-mail setup");
  EXPECT_EQ(Mail(1)["text"].toString().trimmed(), "Larkos Pro test message.");
  EXPECT_EQ(Mail(1)["to"].toArray().at(0).toString(), "status@example.cz");
}

TEST_F(OptionsDelivery, EmailTestFailuresShowTheReason) {
  StartSmtp();
  struct Case {
    const char* edit;
    const char* value;
    std::string expected;
  };
  // Each case refills the page and then blanks or changes a single field. Only the two
  // missing-field cases pin the reason text; the wrong password is checked only for the prefix.
  const Case cases[] = {
      {"Edit19", "wrong", std::string(kEmailSetupErr) + ": "},
      {"Edit3", "", std::string(kEmailSetupErr) + ": Chybí nastavení SMTP serveru v konfiguraci!"},
      {"Edit5", "",
       std::string(kEmailSetupErr) + ": Chybí nastavení e-mailové adresy v konfiguraci!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    FillEmailPage();
    Set(c.edit, c.value);
    const TTestOutcome outcome = RunTest(&Tfm_lkpcon_options::SpeedButton2Click);
    EXPECT_TRUE(outcome.box.starts_with(c.expected)) << outcome.box;
  }
  // The refusal box carries the server's 535 reply code. None of the cases leaves a mail behind.
  FillEmailPage("wrong");
  const std::string refused = RunTest(&Tfm_lkpcon_options::SpeedButton2Click).box;
  EXPECT_NE(refused.find("535"), std::string::npos) << refused;
  EXPECT_EQ(MailCount(), 0);
}

TEST_F(OptionsDelivery, FtpTestUploadsAndRemovesItsFileAndHidesThePassword) {
  StartFtp();
  // The folder name contains the password text, so the check below requires every occurrence of it
  // in the lines to be hidden, even inside the path, while the STOR line stays visible.
  std::filesystem::create_directory(ftp_root_.File("heslo-inbox"));
  FillFtpPage("/heslo-inbox");
  const TTestOutcome outcome = RunTest(&Tfm_lkpcon_options::SpeedButton3Click);
  EXPECT_EQ(outcome.box, kFtpSuccess);
  // The upload file ftpsetup.tmp is removed after the check, so the folder ends empty.
  EXPECT_FALSE(std::filesystem::exists(ftp_root_.File("heslo-inbox/ftpsetup.tmp")));
  EXPECT_TRUE(std::filesystem::is_empty(ftp_root_.File("heslo-inbox")));
  bool stored = false;
  for (const std::string& line : outcome.lines) {
    EXPECT_EQ(line.find("heslo"), std::string::npos) << line;
    stored |= line.find("STOR ftpsetup.tmp") != std::string::npos;
  }
  EXPECT_TRUE(stored);
  EXPECT_TRUE(Control<QPushButton>("SpeedButton3").isEnabled());
}

TEST_F(OptionsDelivery, AFolderPickedInTheBrowserIsUploadedToByTheServersOwnBytes) {
  // The server names its folder in Windows-1250: "/čtení".
  StartFtp({"--byte-names"});
  const std::string folder = "/\xe8ten\xed";
  std::filesystem::create_directory(ftp_root_.Path() + folder);
  FillFtpPage("/");
  // In the browser the first row is selected, double-clicked to enter it, and BitBtn1 confirms the
  // choice.
  test::WhenModalIs<Tfm_ftp_dir_browse>([](Tfm_ftp_dir_browse& browser) {
    browser.Child<QListWidget>("ListBox2").setCurrentRow(0);
    browser.ListBox2DblClick();
    browser.Child<QPushButton>("BitBtn1").click();
  });
  options_->SpeedButton1Click();
  // The field shows the server's bytes decoded to readable text.
  EXPECT_EQ(FromQString(Control<QLineEdit>("Edit9").text()), "/čtení");

  const TTestOutcome outcome = RunTest(&Tfm_lkpcon_options::SpeedButton3Click);
  EXPECT_EQ(outcome.box, kFtpSuccess);
  // No second folder of that name in UTF-8 either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ftp_root_.Path()),
                          std::filesystem::directory_iterator()),
            1);
  // Saving stores the server's original bytes, not the text shown in the field.
  options_->BitBtn1Click();
  EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_FTD), folder);

  // A path typed over it is the text typed.
  Set("Edit9", "/nové");
  options_->BitBtn1Click();
  EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_FTD), "/nové");
}

TEST_F(OptionsDelivery, FtpTestWithoutPasswordHidesNothing) {
  StartFtp();
  FillFtpPage();
  Set("Edit10", "anonymous");
  // With an anonymous login and an empty password the test fails, yet the progress lines must
  // still hold entries: an empty password must not blank out what is logged.
  Set("Edit11", "");
  const TTestOutcome outcome = RunTest(&Tfm_lkpcon_options::SpeedButton3Click);
  EXPECT_TRUE(outcome.box.starts_with("Test skončil s chybou: \"")) << outcome.box;
  EXPECT_FALSE(outcome.lines.empty());
}

TEST_F(OptionsDelivery, FtpTestIntoAMissingDirectoryQuotesTheServer) {
  StartFtp();
  FillFtpPage("/missing");
  const TTestOutcome outcome = RunTest(&Tfm_lkpcon_options::SpeedButton3Click);
  const std::string prefix = "Test skončil s chybou: \"";
  const std::string suffix = "\". Zkontrolujte, prosím, nastavené parametry.";
  ASSERT_TRUE(outcome.box.starts_with(prefix)) << outcome.box;
  ASSERT_TRUE(outcome.box.ends_with(suffix)) << outcome.box;
  // The box must be longer than prefix plus suffix, so the server's quoted reply between them is
  // never empty.
  EXPECT_GT(outcome.box.size(), prefix.size() + suffix.size());
  // Nothing may be created on the server, not even the missing folder.
  EXPECT_TRUE(std::filesystem::is_empty(ftp_root_.Path()));
}

// While a test runs every way into another test, the page change, Save, Cancel and the language
// do nothing; an abort then ends the test without a message and the window works again.
TEST_F(OptionsDelivery, OneTestAtATimeAndAnAbortEndsItQuietly) {
  // The FTP peer stalls on STOR and the SMTP peer stays silent, so each test below hangs long
  // enough to be poked.
  StartFtp({"--stall-store"});
  StartSmtp({"--silent"});
  struct Case {
    void (Tfm_lkpcon_options::*link)();
    std::function<bool()> stalled;
  };
  // FTP counts as stalled once the upload file appears on the server; both SMTP tests count as
  // stalled once their progress list has been open for over a second.
  const Case cases[] = {
      {&Tfm_lkpcon_options::SpeedButton3Click,
       [&] { return std::filesystem::exists(ftp_root_.File("ftpsetup.tmp")); }},
      {&Tfm_lkpcon_options::SpeedButton2Click, [&] { return SmtpStalled(); }},
      {&Tfm_lkpcon_options::SpeedButton7Click, [&] { return SmtpStalled(); }},
  };
  auto& pages = Control<TPxoPageControl>("PxoPageControl1");
  for (const Case& c : cases) {
    list_seen_at_.reset();
    FillFtpPage();
    FillEmailPage();
    FillStatusMail(*smtp_);
    // Page 1 is selected first, so the blocked page change to 3 can be told apart from a page
    // change that worked.
    pages.SelectPage(1);
    // Removing the file left by the previous case keeps the FTP stall check from firing before the
    // new upload starts.
    std::filesystem::remove(ftp_root_.File("ftpsetup.tmp"));
    bool poked = false;
    int lists_seen = 0;
    // Fires once per case, while the test hangs. It tries every other way in; each must be
    // ignored, and exactly one visible progress list must be seen before its BitBtn1 aborts the
    // test.
    WhenTrue poke(c.stalled, [&] {
      EXPECT_TRUE(options_->TestRunning());
      for (const char* link :
           {"SpeedButton2", "SpeedButton3", "SpeedButton7", "SpeedButton9", "SpeedButton6"})
        Control<QPushButton>(link).click();
      for (const char* tool : {"ToolButton1", "ToolButton2", "ToolButton3"})
        Control<QToolButton>(tool).click();
      options_->BitBtn1Click();
      options_->ToolButton2Click();
      pages.findChild<QTabBar*>()->setCurrentIndex(3);
      EXPECT_EQ(pages.ActivePageIndex(), 1);
      EXPECT_FALSE(ModalWindowOpen()) << "no dialog opened";
      for (QWidget* widget : QApplication::topLevelWidgets())
        lists_seen += qobject_cast<Tfm_lkpcon_simplemsglist*>(widget) && widget->isVisible();
      poked = true;
      OpenProgressList()->Child<QPushButton>("BitBtn1").click();
    });
    const TTestOutcome outcome = RunTest(c.link);
    EXPECT_TRUE(poked);
    EXPECT_EQ(lists_seen, 1);
    EXPECT_EQ(outcome.box, "") << "an aborted test says nothing";
    EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_SMHN), "") << "Save did nothing";
    // mrNone means Cancel did not close the window.
    EXPECT_EQ(options_->ModalResult(), mrNone) << "nor did Cancel";
    pages.findChild<QTabBar*>()->setCurrentIndex(3);
    EXPECT_EQ(pages.ActivePageIndex(), 3) << "pages change again";
  }
  EXPECT_TRUE(Control<QPushButton>("SpeedButton3").isEnabled());
}

// A server that stalls after DATA: the e-mail test's Cancel ends it within a second.
TEST_F(OptionsDelivery, CancelEndsAnEmailTestStalledAfterDataWithinASecond) {
  // The peer accepts DATA and then never answers.
  StartSmtp({"--stall"});
  FillEmailPage();
  // Set by the watcher at the moment it clicks the list's cancel button.
  std::chrono::steady_clock::time_point cancelled_at;
  WhenTrue cancel([&] { return SmtpStalled(); },
                  [&] {
                    cancelled_at = std::chrono::steady_clock::now();
                    OpenProgressList()->Child<QPushButton>("BitBtn1").click();
                  });
  EXPECT_EQ(RunTest(&Tfm_lkpcon_options::SpeedButton2Click).box, "");
  // The time from that click until the link returns must be under a second, and no mail may be
  // stored.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(1));
  EXPECT_EQ(MailCount(), 0);
}

// The browser holds the window as a test does; its choice lands in the directory field.
TEST_F(OptionsDelivery, BrowsedFtpDirectoryFillsTheFieldWhileEverythingElseWaits) {
  StartFtp();
  std::filesystem::create_directory(ftp_root_.File("inbox"));
  FillFtpPage();
  auto& pages = Control<TPxoPageControl>("PxoPageControl1");
  pages.SelectPage(2);
  // While the browser is modal, the window counts as running a test. The browse button is
  // disabled, and the test link, Save and a page change do nothing; no progress list opens.
  WhenModal([&](QWidget& modal) {
    EXPECT_TRUE(options_->TestRunning());
    EXPECT_FALSE(Control<QPushButton>("SpeedButton1").isEnabled());
    Control<QPushButton>("SpeedButton3").click();
    options_->BitBtn1Click();
    pages.findChild<QTabBar*>()->setCurrentIndex(0);
    EXPECT_EQ(pages.ActivePageIndex(), 2);
    EXPECT_EQ(OpenProgressList(), nullptr);
    auto& browser = dynamic_cast<Tfm_ftp_dir_browse&>(modal);
    // The browser is given the folder directly and confirmed with BitBtn1Click.
    browser.SetDirectory("/inbox");
    browser.BitBtn1Click();
  });
  options_->SpeedButton1Click();
  EXPECT_EQ(options_->Child<QLineEdit>("Edit9").text(), "/inbox");
  EXPECT_FALSE(options_->TestRunning());
  EXPECT_TRUE(Control<QPushButton>("SpeedButton1").isEnabled());
  // The stored folder still reads "/", so the Save pressed during browsing saved nothing.
  EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_FTD), "/") << "Save did nothing";
}

TEST_F(OptionsDelivery, AFailingEmailTestAfterACancelledFtpTestStillSaysWhy) {
  StartFtp({"--stall-store"});
  FillFtpPage();
  {
    WhenTrue abort([&] { return std::filesystem::exists(ftp_root_.File("ftpsetup.tmp")); },
                   [&] { options_->AbortTest(); });
    EXPECT_EQ(RunTest(&Tfm_lkpcon_options::SpeedButton3Click).box, "");
  }
  StartSmtp();
  FillEmailPage("wrong");
  // After the aborted FTP test, a failing e-mail test must still show the error box, not end
  // silently.
  EXPECT_TRUE(RunTest(&Tfm_lkpcon_options::SpeedButton2Click).box.starts_with(kEmailSetupErr));
}

// A cancel while the test logs between two steps ends it before the next step.
TEST_F(OptionsDelivery, FtpTestCancelledBetweenStepsGoesNoFurther) {
  StartFtp();
  FillFtpPage();
  // Aborts as soon as a line starting "Connected to" appears, which is before the upload. Hence no
  // upload file may exist afterwards.
  WhenTrue abort(
      [&] {
        const auto lines = ProgressLines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.starts_with("Connected to");
        });
      },
      [&] { options_->AbortTest(); });
  EXPECT_EQ(RunTest(&Tfm_lkpcon_options::SpeedButton3Click).box, "");
  EXPECT_FALSE(std::filesystem::exists(ftp_root_.File("ftpsetup.tmp")));
}

// A port left empty, or one outside 1-65535 that the settings file held (the edits refuse such a
// port only as it is typed), is refused where a port is needed: nothing is tried or saved.
TEST_F(OptionsDelivery, AnEmptyPortIsRefusedWhereItIsNeeded) {
  StartSmtp();
  auto& pages = Control<TPxoPageControl>("PxoPageControl1");
  std::string box;
  // Arms a one-shot handler that records the next modal box's text and presses OK. box is cleared
  // first, so a box that never came leaves it empty.
  auto answer = [&] {
    box.clear();
    WhenModal([&](QWidget& modal) {
      auto* message = qobject_cast<QMessageBox*>(&modal);
      box = FromQString(message->text());
      message->button(QMessageBox::Ok)->click();
    });
  };
  struct Case {
    std::string port;  // set as loading the settings sets it
    std::string warning;
  };
  const Case cases[] = {
      {"", "Please enter the port number."},
      {"4294967321", "The port number must be from 1 to 65535."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    FillStatusMail(*smtp_);
    // Index 0 of the FTP interval box gives -1, which turns FTP sending off for the first saves.
    Control<QComboBox>("ComboBox4").setCurrentIndex(0);
    Set("Edit15", c.port);
    answer();
    options_->SpeedButton7Click();
    EXPECT_EQ(box, c.warning) << "the status e-mail test";
    answer();
    options_->BitBtn1Click();
    EXPECT_EQ(box, c.warning) << "saving with status mails on";
    // The refused save switches to page 3, where the status mail fields are, and AMSE stays false.
    EXPECT_EQ(pages.ActivePageIndex(), 3);
    EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_AMSE), false) << "nothing saved";

    // With status mails and FTP both off, the empty or out-of-range ports are stored verbatim.
    Control<QCheckBox>("CheckBox9").setChecked(false);
    Set("Edit4", c.port);
    Set("Edit8", c.port);
    options_->BitBtn1Click();
    EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_SMPAP), c.port) << "off: stored as it is";
    EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_FP), c.port);

    // Index 2 gives 10000 ms and turns FTP sending on, so saving now stops on page 2. The FTP and
    // e-mail tests refuse with the same warning, before any progress list opens.
    Control<QComboBox>("ComboBox4").setCurrentIndex(2);
    answer();
    options_->BitBtn1Click();
    EXPECT_EQ(box, c.warning) << "saving with FTP sending on";
    EXPECT_EQ(pages.ActivePageIndex(), 2);
    answer();
    options_->SpeedButton3Click();
    EXPECT_EQ(box, c.warning) << "the FTP test";
    answer();
    options_->SpeedButton2Click();
    EXPECT_EQ(box, c.warning) << "the e-mail test";
    EXPECT_EQ(OpenProgressList(), nullptr);
  }
  EXPECT_EQ(MailCount(), 0);
}

TEST_F(OptionsDelivery, AnUploadedFileNameWithoutAFileOrOfAPresentationFileIsRefusedWhereTyped) {
  auto& pages = Control<TPxoPageControl>("PxoPageControl1");
  const std::string stored = options_->Store().Read(rk::RK_LKPCON_FUFN);
  const std::string missing = "Please enter the uploaded file name.";
  const std::string taken =
      "A file of the web presentation has this name and the picture would overwrite it. Please "
      "enter another uploaded file name.";
  // An empty name, a name ending in a slash and ".." all count as having no file. Presentation
  // file names are refused whatever folder they sit in and whatever their letter case.
  const std::pair<const char*, const std::string&> cases[] = {
      {"", missing},     {"kamery/", missing},  {"..", missing},
      {"lkp.js", taken}, {"index.html", taken}, {"kamery/Brelvin-Frame.HTML", taken},
  };
  for (const auto& [name, refusal] : cases) {
    SCOPED_TRACE(name);
    Set("Edit22", name);
    // Page 0 is selected first, so the refusal is seen to move the window to page 2.
    pages.SetActivePage(pages.Page(0));
    std::string box;
    // The watch answers every box that appears while it is in scope.
    const test::ModalWatch watch([&box](QWidget& modal) {
      auto* message = qobject_cast<QMessageBox*>(&modal);
      box = FromQString(message->text());
      message->button(QMessageBox::Ok)->click();
    });
    options_->BitBtn1Click();
    EXPECT_EQ(box, refusal);
    EXPECT_EQ(pages.ActivePageIndex(), 2);
    EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_FUFN), stored) << "nothing saved";
  }
  // A name with folders is the server's: stored as typed.
  Set("Edit22", "kamery/vchod.jpg");
  options_->BitBtn1Click();
  EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_FUFN), "kamery/vchod.jpg");
}

class StatusMails : public OptionsDelivery {
 protected:
  // With these two spinner values the tests below see three motion mails per 60000 ms of the fake
  // clock.
  void SetUp() override {
    OptionsDelivery::SetUp();
    StartSmtp();
    FillStatusMail(*smtp_);
    Control<QSpinBox>("SpinEdit5").setValue(3);
    Control<QSpinBox>("SpinEdit6").setValue(1);
  }
  // A FakeClock that the rate test advances by hand, in milliseconds.
  test::FakeClock clock_;
};

TEST_F(StatusMails, MotionMailsKeepToTheirRate) {
  // Motion 1 to 3 are mailed and motion 4 is dropped. After 60000 ms, motion 5 to 7 go and 8 is
  // dropped. At 59999 ms later motion 9 is still dropped; 1 ms more lets motion 10 through.
  // Markers are kind 1 and never count toward the limit.
  for (int i = 1; i <= 4; ++i) options_->SendStatusMail("motion " + std::to_string(i), 0);
  WaitForMarker("marker 1");
  clock_.Advance(60000);
  for (int i = 5; i <= 8; ++i) options_->SendStatusMail("motion " + std::to_string(i), 0);
  WaitForMarker("marker 2");
  clock_.Advance(59999);
  options_->SendStatusMail("motion 9", 0);
  clock_.Advance(1);
  options_->SendStatusMail("motion 10", 0);
  WaitForMarker("marker 3");
  EXPECT_EQ(MailTexts(), (std::vector<std::string>{"motion 1", "motion 2", "motion 3", "marker 1",
                                                   "motion 5", "motion 6", "motion 7", "marker 2",
                                                   "motion 10", "marker 3"}));
  EXPECT_EQ(Mail(1)["subject"].toString(), "Larkos Pro - 15.01.2026 12:00:00:000");
  EXPECT_EQ(Mail(1)["to"].toArray().at(0).toString(), "status@example.cz");
}

TEST_F(StatusMails, AClearEventSendsNothingButMotionStillCounts) {
  // Position i of the eight-character string holds event i, so "01011111" switches off motion (0)
  // and power off (2). Kind 8 has no position and is not mailed either.
  options_->Store().Write(rk::RK_LKPCON_SMOP, "01011111");
  options_->Store().Write(rk::RK_LKPCON_AMSE, true);
  options_->LoadSettings();
  FillStatusMail(*smtp_);
  Control<QSpinBox>("SpinEdit5").setValue(3);
  Control<QSpinBox>("SpinEdit6").setValue(1);
  for (int i = 1; i <= 3; ++i) options_->SendStatusMail("motion " + std::to_string(i), 0);
  options_->SendStatusMail("power off", 2);
  options_->SendStatusMail("out of range", 8);
  WaitForMarker("marker 1");
  // The one-character string turns motion back on, and the marker (kind 1) still goes out. Motion
  // 4 is still dropped, because the three earlier motion events count toward the limit even though
  // none of them was mailed.
  options_->Store().Write(rk::RK_LKPCON_SMOP, "1");
  options_->LoadSettings();
  FillStatusMail(*smtp_);
  Control<QSpinBox>("SpinEdit5").setValue(3);
  options_->SendStatusMail("motion 4", 0);
  WaitForMarker("marker 2");
  EXPECT_EQ(MailTexts(), (std::vector<std::string>{"marker 1", "marker 2"}));

  // With status mails off, power on is not mailed. DispatchThreadMessages handles anything queued
  // for it before the box is ticked again.
  Control<QCheckBox>("CheckBox9").setChecked(false);
  options_->SendStatusMail("power on", 1);
  DispatchThreadMessages();
  Control<QCheckBox>("CheckBox9").setChecked(true);
  WaitForMarker("marker 3");
  EXPECT_EQ(MailCount(), 3) << "nothing while status mails are off";
}

TEST_F(StatusMails, CzechMailsLoseTheirDiacritics) {
  LangManager().SetLanguage(kvlCzech);
  // Under Czech the mail text loses its diacritics, while the same kind of text sent under English
  // keeps them.
  options_->SendStatusMail("Zachycení pohybu", 0);
  WaitForMarker("konec");
  LangManager().SetLanguage(kvlEnglish);
  options_->SendStatusMail("Žluťoučký kůň", 1);
  WaitForMarker("end");
  EXPECT_EQ(MailTexts(),
            (std::vector<std::string>{"Zachyceni pohybu", "konec", "Žluťoučký kůň", "end"}));
}

TEST_F(StatusMails, EventsFromAWorkerThreadAreMailedFromTheWindowsThread) {
  // Both events are sent from another thread. They must arrive in the order sent, ahead of the
  // marker sent afterwards from the test's thread.
  std::thread worker([&] {
    options_->SendStatusMail("Monitoring camera images stopped", 7);
    options_->SendStatusMail("Motion detected", 0);
  });
  worker.join();
  WaitForMarker("marker");
  EXPECT_EQ(MailTexts(), (std::vector<std::string>{"Monitoring camera images stopped",
                                                   "Motion detected", "marker"}));
}

TEST_F(StatusMails, SavingRebuildsTheModuleWithTheNewServer) {
  options_->SendStatusMail("before", 1);
  ASSERT_TRUE(WaitUntil([&] { return MailCount() == 1; }));
  TempDir other_folder;
  PeerProcess other("smtp_peer.py", {other_folder.Path()});
  FillStatusMail(other, "other@example.cz");
  // Saving points status mails at the second peer and recipient. The first folder keeps only the
  // mail sent before saving.
  options_->BitBtn1Click();
  options_->SendStatusMail("after", 1);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(other_folder.File("mail1.json")); }));
  const QJsonObject mail =
      QJsonDocument::fromJson(
          QByteArray::fromStdString(test::ReadFileBytes(other_folder.File("mail1.json"))))
          .object();
  EXPECT_EQ(mail["text"].toString().trimmed(), "after");
  EXPECT_EQ(mail["to"].toArray().at(0).toString(), "other@example.cz");
  EXPECT_EQ(MailCount(), 1);
}

TEST_F(OptionsDelivery, StatusEventChoiceIsSavedAsEightCharacters) {
  struct Case {
    bool confirm;
    std::string stored;
  };
  // Cancelling with ToolButton2 keeps all eight events on. Confirming with ToolButton1 clears
  // events 1 and 6, which become '0' at positions 1 and 6.
  const Case cases[] = {{false, "11111111"}, {true, "10111101"}};
  for (const Case& c : cases) {
    WhenModal([&](QWidget& modal) {
      auto& dialog = dynamic_cast<Tfm_lkpcon_statusmailopts&>(modal);
      EXPECT_TRUE(dialog.IsEventChecked(1));
      EXPECT_FALSE(dialog.IsEventChecked(8)) << "no such event";
      dialog.SetEventChecked(1, false);
      dialog.SetEventChecked(6, false);
      dialog.Child<QToolButton>(c.confirm ? "ToolButton1" : "ToolButton2").click();
    });
    options_->SpeedButton9Click();
    options_->BitBtn1Click();
    EXPECT_EQ(options_->Store().Read(rk::RK_LKPCON_SMOP), c.stored);
  }
  // Reloading the saved string gives back every event except 1 and 6.
  options_->LoadSettings();
  EXPECT_EQ(options_->GetStatusEvents(), TStatusEvents().set().reset(1).reset(6));
}

TEST_F(OptionsDelivery, StatusEventDialogListsTheEventsInCodeOrder) {
  Tfm_lkpcon_statusmailopts dialog;
  auto& list = dialog.Child<QListWidget>("CheckListBox1");
  // The list has eight items, one per event code 0 to 7, so code 8 has no box.
  ASSERT_EQ(list.count(), 8);
  EXPECT_EQ(list.item(0)->text(), "Motion detected");
  EXPECT_EQ(list.item(7)->text(), "Monitoring camera images stopped");
  EXPECT_EQ(dialog.Caption(), "Advanced status options");
  // Changing the language translates the dialog while it is open, caption and buttons included.
  LangManager().SetLanguage(kvlCzech);
  EXPECT_EQ(FromQString(list.item(1)->text()), "Připojení počítače k napájení ze sítě");
  EXPECT_EQ(dialog.Caption(), "Další nastavení udlálostí odesílání");
  EXPECT_EQ(dialog.Child<QToolButton>("ToolButton1").text(), "Potvrdit");
}

TEST_F(OptionsDelivery, AlarmSoundIsChosenFromWavFiles) {
  TempDir folder;
  const std::string wav = folder.File("alarm.wav");
  std::ofstream(wav) << "RIFF";
  WhenModal([&](QWidget& modal) {
    // The dialog is found through its fileNameEdit child; the path is typed there and the dialog
    // accepted.
    auto* name = modal.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(ToQString(wav));
    QMetaObject::invokeMethod(&modal, "accept");
  });
  options_->SpeedButton6Click();
  EXPECT_EQ(options_->GetAlarmSoundFile(), wav);
  Set("Edit12", folder.File("missing.wav"));
  options_->SpeedButton8Click();  // a missing file plays nothing and says nothing
  EXPECT_FALSE(ModalWindowOpen());
}

}  // namespace
}  // namespace lkp
