// The main window's links to the maker: error reports, the hidden update command and the banners.
#include <QTimer>

#include "base/banner_controls.h"
#include "base/banner_downloader.h"
#include "base/banner_links.h"
#include "base/dm_base_lang.h"
#include "base/file_tools.h"
#include "base/kv_lang_manager.h"
#include "base/maker_host.h"
#include "base/tolvan_dm_version_manager.h"
#include "base/ul_fz_fm_updprg.h"
#include "base/vs_bannerpackage.h"
#include "console/dialogs/lkpcon_error_reports.h"
#include "console/dialogs/lkpcon_report_sender.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "console/settings/lkpcon_data_folder.h"
#include "console/settings/lkpcon_settings.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/forms.h"
#include "platform/message_loop.h"
#include "platform/program_resources.h"
#include "platform/version_record.h"

namespace lkp {
namespace {

// The update path, mask, mode and product number all go to the version manager's CheckForUpdate.
// Mode and product go to RunUpdater as well.
constexpr char kUpdateBasePath[] = "/distrib/larkos/";
constexpr char kBannerBasePath[] = "/distrib/larkos/banners/";
constexpr char kUpdateMask[] = "lkpcon*.upd";
constexpr char kInstanceMutexName[] = "LKPCONINSTMTX";
constexpr int kUpdateMode = 1;
constexpr int kProductNumber = 8;
// The first banner check comes a minute (60000 ms) after BuildBannerTimers. Each later check comes
// a day (86400000 ms) after the one before.
constexpr int kFirstBannerCheckMs = 60000;
constexpr int kBannerCheckIntervalMs = 86400000;
// Banner errors are the maker's business, never the user's: they go to the log file only.
constexpr int kBannerErrorLogKind = 6;

}  // namespace

// The sender is made before the reports because TLkpconErrorReports is built on a reference to it.
// ReleaseUpdateServices drops them in the opposite order.
void Tfm_lkpcon_main::CreateErrorReports() {
  report_sender_ = std::make_unique<TReportSender>(MakerHost());
  // While options_ is not there yet, the option's default value decides.
  auto send_automatically = [this] {
    return options_ ? options_->GetSendErrorReports() : rk::RK_LKPCON_ASE.default_value;
  };
  TErrorReportHooks hooks;
  // Without a display nobody could answer the dialog: a report goes out on its own or not at all.
  hooks.may_report = [this, send_automatically] {
    // The flags are read under the form lock. Once destruction or exit is under way, no report is
    // made.
    const TMainFormLock lock(*this);
    return !destroying_ && !exit_under_way_ && (!headless_ || send_automatically());
  };
  hooks.send_automatically = send_automatically;
  hooks.configuration_description = [this] { return ConfigurationDescription(); };
  hooks.log = [this](const std::string& text, int kind) { Log(text, kind); };
  hooks.before_exit = [this] { log_file_->Close(); };
  error_reports_ = std::make_unique<TLkpconErrorReports>(*report_sender_, std::move(hooks));
  // The log line comes first: a report may end the program.
  SetApplicationExceptionHandler([this](const std::exception& error) {
    Log(error.what(), 3);
    error_reports_->ApplicationException(error);
  });
}

// The order matters here. Timers stop first so no timeout posts a banner check for a downloader
// that is gone. The exception handler is cleared before error_reports_ is reset, because the
// handler calls into it. The reports go before the sender they refer to.
void Tfm_lkpcon_main::ReleaseUpdateServices() {
  StopMakerTimers();
  banner_downloader_.reset();
  SetApplicationExceptionHandler({});
  error_reports_.reset();
  report_sender_.reset();
}

// Any exception from the check is logged as kind 1 and shown in an error box, so none leaves the
// click handler. The window comes back only if it was visible before.
void Tfm_lkpcon_main::ToolButton2Click() {
  const bool was_shown = isVisible();
  hide();
  try {
    RunUpdateCheck();
  } catch (const std::exception& error) {
    Log(error.what(), 1);
    Ask(error.what(), TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  }
  if (was_shown) show();
}

void Tfm_lkpcon_main::RunUpdateCheck() {
  Tdm_update_lang language;
  // Czech gets language 1; every other language gets 0.
  language.SetLanguage(LangManager().Language() == kvlCzech ? 1 : 0);
  std::string version;
  GetOwnVersionText(&version);
  Tdm_VersionManager manager;
  manager.SetProgramPath(program_path_);
  manager.Setup(&language, ApplicationTitle() + " " + version);
  // A non-empty text from ProgramFolderProblem ends the check before any server is contacted.
  if (const std::string problem = manager.ProgramFolderProblem(); !problem.empty()) {
    Log(problem, 1);
    Ask(problem, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  const TMakerServer server = MakerServer();
  // Without a host nothing is checked, and only a kind-0 log line tells of it.
  if (server.host.empty()) {
    Log("Update check skipped: no maker's web server is set", 0);
    return;
  }
  manager.SetServer(server.host, server.port);
  manager.SetOnLog([this](Tdm_VersionManager&, const std::string& text) { Log(text, 1); });
  // Only a Yes answer counts as consent. The same callback serves both the check and the updater
  // run.
  const Tdm_VersionManager::TConfirmEvent confirm = [this](Tdm_VersionManager&,
                                                           const std::string& question) {
    return Ask(question, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) == mrYes;
  };
  Tfm_update_progress progress;
  // A headless run shows no progress window, but the progress event is still handed to the check.
  if (!headless_) progress.show();
  const std::string package =
      manager.CheckForUpdate(kUpdateBasePath, GetUpdateFolder(), kUpdateMode, kUpdateMask,
                             kProductNumber, confirm, progress.ProgressEvent());
  progress.hide();
  // An empty package name means there is nothing to install.
  if (package.empty()) return;
  const auto updater = ReadProgramResource("tolvupd");
  // This throw ends in ToolButton2Click, which logs it and shows it to the user.
  if (!updater) throw Exception("Missing an installation library");
  const std::string updater_path = PlaceUpdaterProgram(*updater, GetDataFolder());
  manager.RunUpdater(GetUpdateFolder(), kInstanceMutexName, kUpdateMode, kProductNumber, confirm,
                     updater_path);
}

void Tfm_lkpcon_main::StopMakerTimers() {
  tm_bannerdownload->stop();
  tm_bannerupdate->stop();
}

// The first timer does not check banners itself. It posts kMsgCheckBanners to the window, so the
// check runs from the message queue. tm_bannerupdate is not started here; ShowBannerPackage starts
// it with the package's own interval.
void Tfm_lkpcon_main::BuildBannerTimers() {
  tm_bannerdownload = new QTimer(this);
  tm_bannerdownload->setObjectName("tm_bannerdownload");
  tm_bannerdownload->setInterval(kFirstBannerCheckMs);
  connect(tm_bannerdownload, &QTimer::timeout, this, [this] {
    // After the first timeout at 60 s, every later one comes 24 h apart.
    tm_bannerdownload->setInterval(kBannerCheckIntervalMs);
    PostMessage(handle_, kMsgCheckBanners);
  });
  tm_bannerdownload->start();
  tm_bannerupdate = new QTimer(this);
  tm_bannerupdate->setObjectName("tm_bannerupdate");
  connect(tm_bannerupdate, &QTimer::timeout, this, [this] { tm_bannerupdateTimer(); });
}

void Tfm_lkpcon_main::CreateBannerDownloader() {
  const bool english = LangManager().Language() == kvlEnglish;
  // English picks the "lkpbe" prefix and its own setting name. Every other language shares "lkpbc"
  // and the other setting.
  banner_downloader_ = std::make_unique<TBannerUpdateDownloader>(
      english ? "lkpbe" : "lkpbc",
      english ? rk::BANNER_LASTVERSION_EN.name : rk::BANNER_LASTVERSION.name);
  banner_downloader_->SetOnGetInstalledFile(
      [this](TBannerUpdateDownloader&, const std::string&, std::string& file_name) {
        file_name = InstalledBannerPackage();
        // With no stored name, false tells the downloader there is no installed package.
        return !file_name.empty();
      });
  banner_downloader_->SetOnDownloaded(
      [this](TBannerUpdateDownloader&, const std::string&) { OnBannerDownloaded(); });
  banner_downloader_->SetOnStatus([this](TBannerUpdateDownloader&, const std::string& text, int) {
    if (!text.empty()) Log(text, 0);
  });
  banner_downloader_->SetOnLog(
      [this](TBannerUpdateDownloader&, const std::string& text, uint8_t error) {
        if (!text.empty()) Log(text, error != 0 ? kBannerErrorLogKind : 0);
      });
  // The installed package shows at once, without waiting for the first check.
  ShowBannerPackage();
}

// This is empty when the downloader or options are absent or nothing is stored. The key depends on
// the language through SettingName.
std::string Tfm_lkpcon_main::InstalledBannerPackage() const {
  if (!banner_downloader_ || !options_) return "";
  return options_->Store().ReadString(banner_downloader_->SettingName(), "");
}

void Tfm_lkpcon_main::CheckBanners() {
  // A check already on its way when the quit came starts nothing.
  if (!banner_downloader_ || BannerImage1->isHidden() || closing_) return;
  try {
    // Any failure in the server lookup or in starting the check is logged as kind 6, off the
    // screen.
    const TMakerServer server = MakerServer();
    banner_downloader_->SetServer(server.host, server.port);
    banner_downloader_->SetPaths(kBannerBasePath, GetUpdateFolder());
    banner_downloader_->StartUpdateCheck();
  } catch (const std::exception& error) {
    Log(error.what(), kBannerErrorLogKind);
  }
}

void Tfm_lkpcon_main::OnBannerDownloaded() {
  try {
    // NewestBannerPackage weighs the downloaded files with the downloader's prefix against the
    // installed name. An empty result means nothing newer came.
    const std::string newest = NewestBannerPackage(GetUpdateFolder(), banner_downloader_->Prefix(),
                                                   InstalledBannerPackage());
    if (newest.empty()) {
      // The installed package may have come again after it was removed for not loading.
      bool showing;
      {
        // banner_package_ is read under the same lock that ShowBannerPackage and the rotation
        // timer use.
        const TMainFormLock lock(*this);
        showing = banner_package_ != nullptr;
      }
      if (!showing) ShowBannerPackage();
      return;
    }
    // Installed, and its version stored, only once it loads: a package that does not must never
    // take the place of the one that shows.
    std::unique_ptr<TBannerPackage> package = LoadBannerPackage(newest);
    if (!package) return;
    options_->Store().WriteString(banner_downloader_->SettingName(), newest);
    ShowBannerPackage(std::move(package));
  } catch (const std::exception& error) {
    Log(error.what(), kBannerErrorLogKind);
  }
}

// This returns null for a name that is not a banner package file in the update folder, including
// the empty name of no installed package. The file is kept on an open error; on any other load
// error it is deleted.
std::unique_ptr<TBannerPackage> Tfm_lkpcon_main::LoadBannerPackage(const std::string& name) {
  const std::string folder = GetUpdateFolder();
  if (!IsBannerPackageFile(folder, name)) return nullptr;
  const std::string path = JoinPath(folder, name);
  auto package = std::make_unique<TBannerPackage>();
  try {
    package->LoadFromFile(path);
    return package;
  } catch (const EFOpenError& error) {
    // Says nothing of what the file holds: it stays.
    Log("Banner package " + name + ": " + error.what(), kBannerErrorLogKind);
    return nullptr;
  } catch (const std::exception& error) {
    Log("Banner package " + name + ": " + error.what(), kBannerErrorLogKind);
  }
  // Gone, it no longer counts as installed, and the next check fetches it again.
  try {
    // A failed deletion is only logged, so this never throws.
    DeleteFile(path);
    Log("Banner package " + name + " removed; the next check downloads it again",
        kBannerErrorLogKind);
  } catch (const std::exception& error) {
    Log(error.what(), kBannerErrorLogKind);
  }
  return nullptr;
}

void Tfm_lkpcon_main::ShowBannerPackage() {
  ShowBannerPackage(LoadBannerPackage(InstalledBannerPackage()));
}

// The rotation timer stops and the old package goes before any new one is kept. While closing, no
// package is kept and the rotation does not start.
void Tfm_lkpcon_main::ShowBannerPackage(std::unique_ptr<TBannerPackage> package) {
  {
    const TMainFormLock lock(*this);
    tm_bannerupdate->stop();
    banner_package_.reset();
    if (closing_) return;
    if (package) {
      // The rotation interval is the package's own DisplayIntervalMs.
      tm_bannerupdate->start(package->DisplayIntervalMs());
      banner_package_ = std::move(package);
    }
  }
  // The first picture shows at once rather than after one interval. This call is outside the
  // lock's scope because tm_bannerupdateTimer takes the form lock itself.
  tm_bannerupdateTimer();
}

void Tfm_lkpcon_main::tm_bannerupdateTimer() {
  const TMainFormLock lock(*this);
  // A hidden banner or a missing package shows nothing and is not treated as an error.
  if (BannerImage1->isHidden() || !banner_package_) return;
  try {
    // ShowNextImage is handed banner_link_, which BannerImage1Click later opens.
    banner_package_->ShowNextImage(*BannerImage1, banner_link_);
  } catch (const std::exception& error) {
    // Raised once for a package's first broken picture; the rotation skips it from then on.
    Log("Banner package " + InstalledBannerPackage() + ": " + error.what(), kBannerErrorLogKind);
  }
}

// A non-empty banner_link_ wins, and failing to open it is only logged. Otherwise the installed
// package's introduction page for the current language opens, or nothing when its URL is empty.
void Tfm_lkpcon_main::BannerImage1Click() {
  if (!banner_link_.empty()) {
    if (!OpenBannerLink(banner_link_)) Log("Banner link not opened: " + banner_link_, 0);
    return;
  }
  const std::string url = BannerIntroductionUrl(InstalledBannerPackage(), LangManager().Language());
  if (!url.empty()) OpenDocument(handle_, url);
}

}  // namespace lkp
