// The options' set-up tests: the entered e-mail, FTP and status e-mail settings tried against
// their servers at once, the conversation shown in a progress list. One test runs at a time.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <vector>

#include "base/lkpcon_fm_simplemsglist.h"
#include "base/tools.h"
#include "console/dialogs/vs_fm_ftpbrowdir.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/dialogs.h"
#include "platform/message_loop.h"
#include "platform/streams.h"
#include "platform/windows1250.h"
#include "surveillance/ftpmod.h"
#include "surveillance/vs_dm_smtp.h"

namespace lkp {
namespace {

// Text ids passed to LangText for the mail tests' success and failure messages.
enum : int { stEmailSetupSucc = 56, stEmailSetupErr = 57 };

// The FTP test uploads a file of this name into the chosen folder and then deletes it again.
constexpr char kFtpTestFile[] = "ftpsetup.tmp";
constexpr char kFtpTestText[] = "Test FTP nastavení";

}  // namespace

// Describes one mail test for RunMailTest. link is the object name of the button whose caption
// titles the progress list. The edit fields are read when the test runs. send does the sending on
// the configured module. success_text is shown only when the test ends without an error or an
// abort.
struct Tfm_lkpcon_options::TMailTest {
  const char* link;
  QLineEdit* host;
  QLineEdit* port;
  QLineEdit* recipient;
  QLineEdit* sender;
  QLineEdit* user;
  QLineEdit* password;
  std::function<void(Tdm_vs_smtp& module)> send;
  std::string success_text;
};

void Tfm_lkpcon_options::SpeedButton2Click() {
  // Read here for the log lines. The success text likewise takes the recipient field as it stands
  // at the click.
  const std::string host = FromQString(Edit3->text());
  RunMailTest({"SpeedButton2", Edit3, Edit4, Edit5, Edit6, Edit18, Edit19,
               [this, host](Tdm_vs_smtp& module) {
                 TestLog("Connecting to " + host);
                 // The line let messages through: an abort may have come before the send.
                 if (test_cancelled_) return;
                 module.SendPicture("Larkos Pro - test of e-mail setup", test_picture_);
                 TestLog("Test message sent to " + host);
               },
               LangText(stEmailSetupSucc) + " " + FromQString(Edit5->text()) + "."});
}

void Tfm_lkpcon_options::SpeedButton7Click() {
  RunMailTest({"SpeedButton7", Edit14, Edit15, Edit13, Edit16, Edit20, Edit21,
               [](Tdm_vs_smtp& module) {
                 module.SendText("Larkos Pro - test of status e-mail setup",
                                 "Larkos Pro test message.");
               },
               LangText(stEmailSetupSucc) + FromQString(Edit13->text()) + "."});
}

void Tfm_lkpcon_options::RunMailTest(const TMailTest& test) {
  // Returns at once while another test or the web wizard holds test_running_, or when PortGiven is
  // false for the port field.
  if (test_running_ || !PortGiven(test.port)) return;
  test_cancelled_ = 0;
  test_running_ = true;
  // The module exists before the progress list, so an abort pressed at any point finds something
  // to disconnect.
  test_mail_module_ = std::make_unique<Tdm_vs_smtp>();
  // The abort button as for the FTP test: a server that never answers would hold the window.
  progress_list_ = ShowProgressList(this, FromQString(Child<QPushButton>(test.link).text()),
                                    [this](Tfm_lkpcon_simplemsglist&) { AbortTest(); });
  {
    THourglass hourglass;
    try {
      test_mail_module_->Configure(
          FromQString(test.host->text()), PortNumber(FromQString(test.port->text())),
          FromQString(test.recipient->text()), FromQString(test.sender->text()), true,
          [this](void*, const std::string& text, uint8_t) { TestLog(text); }, {}, {}, TSocksProxy{},
          0, false, FromQString(test.user->text()), FromQString(test.password->text()));
      test.send(*test_mail_module_);
      progress_list_->hide();
      // After an abort neither dialog appears, so whatever the abort's disconnect makes the send
      // raise is not reported as a set-up error.
      if (!test_cancelled_)
        MessageDlg(test.success_text, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
    } catch (const std::exception& error) {
      progress_list_->hide();
      if (!test_cancelled_)
        MessageDlg(LangText(stEmailSetupErr) + ": " + error.what(), TMsgDlgType::mtError,
                   TMsgDlgButtons::mbOK);
    }
    // The list and the module are released only after the dialogs. test_running_ is cleared last,
    // once the hourglass has gone.
    FinishProgressList(*progress_list_);
    progress_list_.reset();
    test_mail_module_.reset();
  }
  test_running_ = false;
}

void Tfm_lkpcon_options::SpeedButton3Click() {
  // The progress list must exist before RunFtpTest, which hides it. The button stays disabled for
  // the whole run.
  if (test_running_ || !PortGiven(Edit8)) return;
  test_cancelled_ = 0;
  auto& link = Child<QPushButton>("SpeedButton3");
  progress_list_ = ShowProgressList(this, FromQString(link.text()),
                                    [this](Tfm_lkpcon_simplemsglist&) { AbortTest(); });
  link.setEnabled(false);
  test_running_ = true;
  RunFtpTest();
  link.setEnabled(true);
  test_running_ = false;
  FinishProgressList(*progress_list_);
  progress_list_.reset();
}

void Tfm_lkpcon_options::RunFtpTest() {
  ftp_module_ = std::make_unique<Tdm_ftp>();
  THourglass hourglass;
  TStringStream stream(Utf8ToWindows1250(kFtpTestText));
  const std::string folder = ServerPath(*Edit9);
  // The steps capture stream and folder by reference, and both live until every step has run.
  // Uploading and then deleting exercises both rights in the folder, and it leaves no test file
  // behind when all steps pass.
  const std::vector<std::function<void()>> steps = {
      [this] { ftp_module_->Connect(); },
      [this, &folder] { ftp_module_->ChangeDir(folder); },
      [this, &stream] { ftp_module_->UploadStream(stream, kFtpTestFile, false, false); },
      [this] { ftp_module_->DeleteFile(kFtpTestFile); },
      [this] { ftp_module_->Disconnect(); },
  };
  try {
    ftp_module_->SetEngine(Tdm_ftp::kEngineFull);
    // Host, user, password, port and passive mode: the same fields the web wizard takes.
    ftp_module_->SetConnection(FromQString(Edit7->text()), FromQString(Edit10->text()),
                               FromQString(Edit11->text()), PortNumber(FromQString(Edit8->text())),
                               CheckBox6->isChecked());
    // Log lines go through FtpTestLog, which keeps the password out of the list.
    ftp_module_->SetOnLog([this](Tdm_ftp&, const std::string& text) { FtpTestLog(text); });
    ftp_module_->SetInterceptMode(Tdm_ftp::kTrafficLog);
    // A cancel between two steps ends the test there.
    for (const auto& step : steps) {
      if (test_cancelled_) break;
      step();
    }
    progress_list_->hide();
    if (!test_cancelled_)
      MessageDlg("Nastavení parametrů je v pořádku.", TMsgDlgType::mtInformation,
                 TMsgDlgButtons::mbOK);
  } catch (const std::exception& error) {
    progress_list_->hide();
    if (!test_cancelled_)
      MessageDlg("Test skončil s chybou: \"" + std::string(error.what()) +
                     "\". Zkontrolujte, prosím, nastavené parametry.",
                 TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
  // Released here, so an abort after the test no longer reaches this module.
  ftp_module_.reset();
}

void Tfm_lkpcon_options::AbortTest() {
  test_cancelled_ = 1;
  // Either module may be absent: only one test runs at a time, and each module is reset when its
  // test ends.
  if (ftp_module_) ftp_module_->Abort();
  if (test_mail_module_) test_mail_module_->Disconnect();
}

void Tfm_lkpcon_options::TestLog(const std::string& text) {
  // Lines from another thread are posted to the window as kMsgTestLogLine instead of touching the
  // list.
  if (!IsMainThread()) {
    PostMessage(handle_, kMsgTestLogLine, 0, 0, text);
    return;
  }
  // A line that arrives when no list is open is dropped.
  if (progress_list_) AddProgressLine(*progress_list_, text);
}

void Tfm_lkpcon_options::FtpTestLog(const std::string& text) {
  const std::string password = FromQString(Edit11->text());
  // Drops any line that holds the password: with the password abc, a line reading PASS abc is not
  // shown. An empty password would match every line, so in that case every line is shown.
  if (password.empty() || text.find(password) == std::string::npos) TestLog(text);
}

}  // namespace lkp
