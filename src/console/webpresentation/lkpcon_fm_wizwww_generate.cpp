// The wizard's generation: the pages and "lkp.js" are written, then shown in the browser or
// uploaded, with another attempt after a failure when the user asks for it.
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "base/file_tools.h"
#include "base/message_wait.h"
#include "base/tools.h"
#include "console/webpresentation/lkpcon_fm_wizwww.h"
#include "console/webpresentation/lkpcon_wizwww_files.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/process.h"

namespace lkp {
namespace {

enum : int {
  stNoPictureName = 33,
  stOpenPageYourself = 34,
  stHeaderPictureName = 35,
  stPictureNameTaken = 36
};

// An opener still running after this long is taken to have brought up the browser.
constexpr uint32_t kOpenerVerdictMs = 5000;

// Whether the user's opener took the page: false when there is none, it cannot be started or it
// fails within the verdict time.
bool OpenedInBrowser(const std::string& page) {
  TBrowserCommand command = GetBrowserCommand();
  if (command.program.empty()) return false;
  command.arguments.push_back(page);
  try {
    const TProcessInformation opener = RunProcess(command.program, command.arguments, false, true);
    if (WaitWithMessages(opener.Handle(), kOpenerVerdictMs) != kWaitSignalled) return true;
    return opener.ExitCode() == 0;
  } catch (const EOSError&) {
    return false;
  }
}

}  // namespace

void Tfm_lkpcon_wizwww::Generate(bool preview) {
  if (busy_) return;
  busy_ = true;
  abort_ = false;
  Panel11->hide();
  Panel1->hide();
  SpeedButton2->show();
  try {
    const TWizwwwFtp ftp = preview ? TWizwwwFtp{} : links_.ftp_fields();
    TWebPresentation presentation = Presentation();
    if (preview) {
      // The preview's pages show the local copy of the camera picture.
      presentation.picture_file_name = LocalPictureName(presentation.picture_file_name);
      if (presentation.picture_file_name.empty()) throw Exception(LangText(stNoPictureName));
    }
    const std::string& folder = links_.presentation_folder;
    CreateWebFolders(folder);
    TStringList upload_list;
    WritePages(folder, presentation, preview, upload_list);
    if (preview && links_.picture) WritePreviewPicture(folder, *links_.picture, presentation);
    TAttempt attempt = TAttempt::kRetry;
    while (attempt == TAttempt::kRetry && !abort_)
      attempt = RunAttempt(preview, ftp, upload_list, presentation);
  } catch (const EPictureNameTaken& error) {
    // Saved before the options window checked the name, or by hand.
    MessageDlg(LangText(stPictureNameTaken) + "\n" + error.Name(), TMsgDlgType::mtError,
               TMsgDlgButtons::mbOK);
  } catch (const EHeaderPictureName& error) {
    MessageDlg(ReplaceAll(LangText(stHeaderPictureName), "%1", error.Name()), TMsgDlgType::mtError,
               TMsgDlgButtons::mbOK);
  } catch (const std::exception& error) {
    // Input the pages cannot carry, or a folder that cannot be written: nothing was sent.
    MessageDlg(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
  ftp_.reset();
  broken_off_ = abort_;
  ListBox1->clear();
  busy_ = false;
  Panel11->hide();
  Panel1->hide();
  SpeedButton2->hide();
}

Tfm_lkpcon_wizwww::TAttempt Tfm_lkpcon_wizwww::RunAttempt(bool preview, const TWizwwwFtp& ftp,
                                                          const TStringList& upload_list,
                                                          const TWebPresentation& presentation) {
  const std::string& folder = links_.presentation_folder;
  try {
    if (!preview) {
      ftp_ = std::make_unique<Tdm_ftp>();
      ftp_->SetEngine(Tdm_ftp::kEngineFull);
      ftp_->SetConnection(ftp.host.host, ftp.host.user, ftp.host.password, ftp.host.port,
                          ftp.host.passive);
      ftp_->SetProxy("", "", "", 0);
      ftp_->SetOnLog([this](Tdm_ftp&, const std::string& text) { FtpLogLine(text); });
      ftp_->SetInterceptMode(Tdm_ftp::kTrafficLog);
      ftp_->Connect();
      // The files go where this ends: the directory as the options' FTP test and the picture
      // upload read it, relative to the login directory unless absolute.
      ftp_->ForceDir(ftp.directory);
    }
    std::string script;
    if (!abort_) script = WriteLkpJs(folder, presentation);
    if (!preview && !abort_) {
      ftp_->UploadFile(script, kWebScriptFile, false, false);
      for (const std::string& path : upload_list) {
        if (abort_) break;
        ftp_->UploadFile(path, std::filesystem::path(path).filename().string(), false, false);
      }
    }
    if (!preview) ftp_->Disconnect();
    if (!preview && !abort_)
      MessageDlg(LangText(28) + ".", TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
    if (preview) {
      if (!abort_) {
        MovePreviewFiles(folder);
        const std::string page = JoinPath(WebFolder(folder, kWebOutputFolder), kWebIndexPage);
        if (!OpenedInBrowser(page)) {
          MessageDlg(LangText(stOpenPageYourself) + "\n" + page, TMsgDlgType::mtWarning,
                     TMsgDlgButtons::mbOK);
        }
      }
    } else {
      ClearFolder(WebFolder(folder, kWebOutputFolder));
    }
    ClearFolder(WebFolder(folder, kWebPreviewFolder));
    ClearFolder(WebFolder(folder, kWebImageFolder));
    return abort_ ? TAttempt::kStop : TAttempt::kDone;
  } catch (const std::exception&) {
    if (ftp_) {
      try {
        ftp_->Disconnect();
      } catch (const std::exception&) {
        // The attempt has failed already; its connection goes with it.
      }
      ftp_.reset();
    }
    if (abort_) return TAttempt::kStop;
    return AskYesNo(LangText(29) + "?") ? TAttempt::kRetry : TAttempt::kStop;
  }
}

void Tfm_lkpcon_wizwww::FtpLogLine(const std::string& text) {
  ListBox1->insertItem(0, ToQString(text));
  ProcessMessages();
}

}  // namespace lkp
