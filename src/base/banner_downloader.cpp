/*
 * Looks for a newer banner package on the maker's web server on a background thread and reports
 * back through window messages. TBannerUpdateDownloader and its thread share a
 * TBannerDownloaderState: SetServer and SetPaths write it under its lock, and the thread copies it
 * once when it is created. The thread deletes older packages of its prefix, reads the server's
 * listing, picks the newest version above the installed one, downloads it to a ".part" file,
 * checks that it loads, renames it into place and posts its path. The window procedure hands log,
 * status and downloaded messages to the owner's handlers.
 */
#include "base/banner_downloader.h"

#include <filesystem>
#include <system_error>

#include "base/dircont_listing.h"
#include "base/file_tools.h"
#include "base/maker_host.h"
#include "base/message_wait.h"
#include "base/tolvan_http.h"
#include "base/tools.h"
#include "base/vs_bannerpackage.h"
#include "platform/clock.h"
#include "platform/critical_section.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "platform/string_list.h"
#include "platform/thread.h"
#include "platform/user_dirs.h"
#include "platform/version_record.h"

namespace lkp {

namespace fs = std::filesystem;

// What the downloader shares with its check thread; a thread that outlives the downloader keeps it
// alive and finds the window gone.
struct TBannerDownloaderState {
  // Guards every field below, for both the owner and the thread.
  TCriticalSection lock;
  // Set to 0 by the destructor, so a thread that is still running afterwards posts with no window.
  HWND window = 0;
  std::string host;
  int port = 80;
  std::string remote_folder;
  std::string local_folder;
  // The running check, or null; StartThread refuses to replace one that is younger than
  // kCheckLifetimeMs.
  std::shared_ptr<TThread> thread;
  int64_t thread_started_ms = 0;
};

namespace {

constexpr uint32_t WM_BANNER_LOG = WM_USER + 1;
constexpr uint32_t WM_BANNER_STATUS = WM_USER + 2;
constexpr uint32_t WM_BANNER_DOWNLOADED = WM_USER + 3;

// The window is read under the lock, but the post happens outside it; the text travels as the
// message payload and the number as lparam.
void Post(TBannerDownloaderState& state, uint32_t message, const std::string& text,
          int64_t number) {
  HWND window;
  {
    std::lock_guard lock(state.lock);
    window = state.window;
  }
  PostMessage(window, message, 0, static_cast<LPARAM>(number), text);
}

class TBannerUpdateThread : public TThread {
 public:
  TBannerUpdateThread(std::shared_ptr<TBannerDownloaderState> state, std::string prefix,
                      std::string mask, TVersionParts installed)
      : state_(std::move(state)),
        prefix_(std::move(prefix)),
        mask_(std::move(mask)),
        installed_(installed) {
    // Copied once, so SetServer or SetPaths called during a check only affect the next one.
    std::lock_guard lock(state_->lock);
    host_ = state_->host;
    port_ = state_->port;
    remote_folder_ = state_->remote_folder;
    local_folder_ = state_->local_folder;
    // A stop must also reach a request that starts after it was asked for.
    http_.OnStatus = [this](TKvTCPConnection&, TKvStatus status, const std::string&) {
      if (status == TKvStatus::hsConnecting && Terminated()) http_.CancelTransfer();
    };
    // Checked on each piece of transfer work, so a stop also cuts a download that is already
    // running.
    http_.OnWork = [this](TKvTCPConnection&, TKvWorkMode, int64_t) {
      if (Terminated()) http_.CancelTransfer();
    };
  }

 protected:
  // An error is logged only when no stop was asked for, since a stop cancels the transfer and
  // makes it throw. The final empty status is posted in every case.
  void Execute() override {
    std::string error;
    try {
      Check();
    } catch (const std::exception& e) {
      if (!Terminated()) error = e.what();
    }
    http_.Disconnect();
    {
      std::lock_guard lock(state_->lock);
      // Only its own entry is cleared; StopThread may already have reset it and a newer check may
      // be stored there.
      if (state_->thread.get() == this) state_->thread.reset();
    }
    Post(*state_, WM_BANNER_STATUS, "", 0);
    if (!error.empty()) Post(*state_, WM_BANNER_LOG, "Chyba aktualizačního threadu: " + error, 1);
  }

  // Cancelling the transfer lets a blocked request return so Terminated() can be seen.
  void Wake() override { http_.CancelTransfer(); }

 private:
  void Check() {
    RemoveOutdatedPackages();
    const std::string page =
        FetchListingPage(http_, ServerUrl(host_, port_, JoinUrl(remote_folder_, kListingPage)));
    // Only the newest is ever shown, so a listing of many newer packages costs one download.
    std::string newest;
    TVersionParts newest_version = installed_;
    // Unsafe or non-matching names are skipped, and a version must be strictly above the best so
    // far, starting at the installed one. Example: with 1.2 installed and 1.1, 1.3 and 1.5 listed,
    // 1.1 is skipped, 1.3 is taken and then replaced by 1.5.
    for (const std::string& entry : ParseListingBody(page)) {
      std::string name = NameAfterLastSlash(entry);
      if (!IsSafeListedName(entry) || !MatchFileMask(name, mask_)) continue;
      const TVersionParts version = BannerPackageVersion(name, prefix_);
      if (!(version > newest_version)) continue;
      // The version is read from the listed name, dot included, but the local file gets the name
      // without the leading dot.
      if (name.front() == '.') name.erase(0, 1);
      newest = name;
      newest_version = version;
    }
    if (newest.empty() || Terminated()) return;
    Post(*state_, WM_BANNER_STATUS, "Stahování aktualizací...", 0);
    const std::string path = JoinPath(local_folder_, newest);
    if (IsBannerPackageFile(local_folder_, newest)) RemoveIfItDoesNotLoad(newest, path);
    if (!IsBannerPackageFile(local_folder_, newest)) {
      if (!Download(newest, path)) return;
      Post(*state_, WM_BANNER_STATUS, "Aktualizační balík " + newest, 1);
    }
    // Posted both for a newly downloaded file and for one already present; the "Aktualizační
    // balík" status is posted only after a download.
    Post(*state_, WM_BANNER_DOWNLOADED, path, 0);
    if (Terminated()) return;
    Post(*state_, WM_BANNER_STATUS, "Dokončeno stahování aktualizací " + mask_, 1);
    Post(*state_, WM_BANNER_STATUS, "", 0);
  }

  // Packages of our prefix older than the installed one are never shown again; the installed one
  // and anything newer stay, as does every other file of the folder.
  void RemoveOutdatedPackages() {
    // The mask also matches names that continue the prefix without "_"; the prefix check below
    // drops those, and only regular files are deleted, so a folder or link of a matching name
    // stays.
    TStringList names;
    ListFiles(JoinPath(local_folder_, mask_), 0, names);
    for (int i = 0; i < names.Count(); ++i) {
      const std::string path = JoinPath(local_folder_, names[i]);
      if (!names[i].starts_with(prefix_ + "_")) continue;
      if (!(BannerPackageVersion(names[i], prefix_) < installed_)) continue;
      if (GetEntryStatus(path).kind != TEntryKind::kRegular) continue;
      try {
        DeleteFile(path);
      } catch (const EOSError&) {
        // Tried again at the next check.
      }
    }
  }

  // A file of the newest one's name that does not load (a cut download an older program kept)
  // would hold the place of the package for good.
  void RemoveIfItDoesNotLoad(const std::string& name, const std::string& path) {
    // An open failure keeps the file; any other load failure deletes it, so the check below
    // downloads it again.
    try {
      TBannerPackage().LoadFromFile(path);
    } catch (const EFOpenError&) {
      // Says nothing of what the file holds.
    } catch (const std::exception& error) {
      DeleteFile(path);
      Post(*state_, WM_BANNER_LOG,
           "Banner package " + name + " removed: " + error.what() + "; it is downloaded again", 1);
    }
  }

  // False when the check was stopped; only the part file is removed then. A download that does
  // not load as a package (a server that closed early without a length) never takes the name.
  bool Download(const std::string& name, const std::string& path) {
    // The folder is made before the part file is created in it.
    MakePrivateFolders(local_folder_);
    const std::string part = path + ".part";
    try {
      // A part file left behind is ours; a link of its name is never written through.
      std::error_code ignored;
      fs::remove(part, ignored);
      TFileStream file(part, fmCreateNew);
      http_.Get(ServerUrl(host_, port_, JoinUrl(remote_folder_, name)), file);
      // After a stop the content is not checked; a package that fails to load throws into the
      // handler below, which removes the part and rethrows unless stopped, so Execute logs the
      // error.
      if (!Terminated() && !http_.Cancelled()) {
        file.SetPosition(0);
        TBannerPackage().LoadFromStream(name, file);
        file.Flush();
      }
    } catch (const std::exception&) {
      std::error_code ignored;
      fs::remove(part, ignored);
      if (Terminated()) return false;
      throw;
    }
    std::error_code error;
    // A stop after the transfer leaves no file at all: the part is removed and the name is never
    // taken.
    if (Terminated() || http_.Cancelled()) {
      fs::remove(part, error);
      return false;
    }
    // When the rename fails, the part is removed and the OS error is raised for Execute to log.
    fs::rename(part, path, error);
    if (error) {
      std::error_code ignored;
      fs::remove(part, ignored);
      RaiseOSError(error.value(), path);
    }
    return true;
  }

  std::shared_ptr<TBannerDownloaderState> state_;
  TTolvanHttp http_;
  std::string prefix_;
  std::string mask_;
  TVersionParts installed_;
  std::string host_;
  int port_ = 80;
  std::string remote_folder_;
  std::string local_folder_;
};

}  // namespace

TBannerUpdateDownloader::TBannerUpdateDownloader(const std::string& prefix,
                                                 const std::string& setting_name)
    : prefix_(prefix),
      setting_name_(setting_name),
      state_(std::make_shared<TBannerDownloaderState>()) {
  // Messages without a string payload are refused with 0. A log's flag is the low byte of lparam,
  // and a status's code is the whole lparam.
  state_->window = AllocateHWnd([this](TMessage& message) -> LRESULT {
    const std::string* text = message.Payload<std::string>();
    if (text == nullptr) return 0;
    switch (message.message) {
      case WM_BANNER_LOG:
        if (on_log_) on_log_(*this, *text, static_cast<uint8_t>(message.lparam & 0xFF));
        return 1;
      case WM_BANNER_STATUS:
        if (on_status_) on_status_(*this, *text, static_cast<int>(message.lparam));
        return 1;
      case WM_BANNER_DOWNLOADED:
        if (on_downloaded_) on_downloaded_(*this, *text);
        return 1;
      default:
        return 0;
    }
  });
}

// The thread is stopped first, but the wait is bounded, so the window is cleared under the lock
// before it is freed; a thread still running then finds no window.
TBannerUpdateDownloader::~TBannerUpdateDownloader() {
  StopThread();
  HWND window;
  {
    std::lock_guard lock(state_->lock);
    window = state_->window;
    state_->window = 0;
  }
  DeallocateHWnd(window);
}

void TBannerUpdateDownloader::SetServer(const std::string& host, int port) {
  std::lock_guard lock(state_->lock);
  state_->host = host;
  state_->port = port;
}

void TBannerUpdateDownloader::SetPaths(const std::string& remote_folder,
                                       const std::string& local_folder) {
  std::lock_guard lock(state_->lock);
  state_->remote_folder = remote_folder;
  state_->local_folder = local_folder;
}

void TBannerUpdateDownloader::SetOnGetInstalledFile(TGetInstalledFileEvent event) {
  on_get_installed_file_ = std::move(event);
}

void TBannerUpdateDownloader::SetOnDownloaded(TDownloadedEvent event) {
  on_downloaded_ = std::move(event);
}

void TBannerUpdateDownloader::SetOnStatus(TStatusEvent event) {
  on_status_ = std::move(event);
}

void TBannerUpdateDownloader::SetOnLog(TLogEvent event) {
  on_log_ = std::move(event);
}

// Throws when the program's own version is unknown, and returns false with a log when no host is
// set. The installed file name is empty when no handler is set or the handler returns false; the
// mask is the prefix followed by "*.rbn".
bool TBannerUpdateDownloader::StartUpdateCheck() {
  int major = 0, minor = 0, release = 0, build = 0;
  if (!GetOwnVersionParts(major, minor, release, build))
    throw Exception("Nelze najít informaci o verzi aplikace");
  {
    std::lock_guard lock(state_->lock);
    if (state_->host.empty()) {
      PostLog("Banner check skipped: no maker's web server is set", 0);
      return false;
    }
  }
  PostStatus("Hledají se nové aktualizace", 0);
  std::string installed_name;
  if (!on_get_installed_file_ || !on_get_installed_file_(*this, setting_name_, installed_name))
    installed_name.clear();
  std::string local_folder;
  {
    std::lock_guard lock(state_->lock);
    local_folder = state_->local_folder;
  }
  return StartThread(prefix_ + "*.rbn",
                     InstalledBannerVersion(local_folder, prefix_, installed_name));
}

bool TBannerUpdateDownloader::StartThread(const std::string& mask, const TVersionParts& installed) {
  {
    std::lock_guard lock(state_->lock);
    // A check started less than kCheckLifetimeMs ago is left running and the call returns false;
    // an older one is stopped before a new one starts.
    if (state_->thread && MonotonicMs() - state_->thread_started_ms < kCheckLifetimeMs)
      return false;
  }
  StopThread();
  std::lock_guard lock(state_->lock);
  // A thread that did not finish within StopThread's wait is still stored here, so no second one
  // starts beside it.
  if (state_->thread) return false;
  auto thread = std::make_shared<TBannerUpdateThread>(state_, prefix_, mask, installed);
  // Stored before Start, so the thread's Execute finds itself here when it clears its entry.
  state_->thread = thread;
  state_->thread_started_ms = MonotonicMs();
  thread->Start();
  return true;
}

void TBannerUpdateDownloader::StopThread() {
  // Messages already queued are handled before the stop.
  ProcessPendingMessages();
  std::shared_ptr<TThread> thread;
  {
    std::lock_guard lock(state_->lock);
    thread = state_->thread;
  }
  if (!thread) return;
  thread->Terminate();
  // Waits at most kStopWaitMs for the thread to finish; a thread that runs longer stays stored.
  WaitWithMessages(thread->Finished(), kStopWaitMs);
  std::lock_guard lock(state_->lock);
  // Reset only if it is still the same thread, so a newer entry is kept.
  if (state_->thread == thread) state_->thread.reset();
}

// True from StartThread until the thread's Execute or StopThread clears its entry.
bool TBannerUpdateDownloader::CheckRunning() const {
  std::lock_guard lock(state_->lock);
  return state_->thread != nullptr;
}

void TBannerUpdateDownloader::PostLog(const std::string& text, uint8_t flag) {
  Post(*state_, WM_BANNER_LOG, text, flag);
}

void TBannerUpdateDownloader::PostStatus(const std::string& text, int code) {
  Post(*state_, WM_BANNER_STATUS, text, code);
}

}  // namespace lkp
