#pragma once
// `TBannerUpdateDownloader`: looks on the maker's web server for the newest banner package newer
// than the installed one and downloads it into a local folder (removing the packages of its prefix
// older than the installed one there), on a thread of its own that reports back through a hidden
// window of the creating (main) thread.
//
// What the console does with it: creates one per language (prefix "lkpbc" with the setting
// "BANNER_LASTVERSION", "lkpbe" with "BANNER_LASTVERSION_EN"), sets the events (installed file ->
// the setting's value; downloaded -> NewestBannerPackage of base/vs_bannerpackage.h, then load,
// store and show it; status and log -> log lines), and on its check timer calls SetServer
// (MakerServer() of base/maker_host.h), SetPaths and StartUpdateCheck.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/package_versions.h"

namespace lkp {

struct TBannerDownloaderState;

class TBannerUpdateDownloader {
 public:
  // True when a file name came back.
  using TGetInstalledFileEvent = std::function<bool(
      TBannerUpdateDownloader& sender, const std::string& setting_name, std::string& file_name)>;
  using TDownloadedEvent =
      std::function<void(TBannerUpdateDownloader& sender, const std::string& file_path)>;
  using TStatusEvent =
      std::function<void(TBannerUpdateDownloader& sender, const std::string& text, int code)>;
  using TLogEvent =
      std::function<void(TBannerUpdateDownloader& sender, const std::string& text, uint8_t flag)>;

  // A running check younger than this is left alone by a new one; an older one is stopped.
  static constexpr int64_t kCheckLifetimeMs = 300000;
  static constexpr uint32_t kStopWaitMs = 10000;

  // Call on the thread whose messages deliver the events.
  TBannerUpdateDownloader(const std::string& prefix, const std::string& setting_name);
  ~TBannerUpdateDownloader();
  TBannerUpdateDownloader(const TBannerUpdateDownloader&) = delete;
  TBannerUpdateDownloader& operator=(const TBannerUpdateDownloader&) = delete;

  void SetServer(const std::string& host, int port);
  void SetPaths(const std::string& remote_folder, const std::string& local_folder);
  void SetOnGetInstalledFile(TGetInstalledFileEvent event);
  void SetOnDownloaded(TDownloadedEvent event);
  void SetOnStatus(TStatusEvent event);
  void SetOnLog(TLogEvent event);

  const std::string& Prefix() const { return prefix_; }
  const std::string& SettingName() const { return setting_name_; }

  // Starts a check for the newest package prefix + "*.rbn" newer than the installed one (none
  // unless it is a regular file of the local folder, InstalledBannerVersion); only a regular file
  // of the newest one's name that loads as a package counts as downloaded (one that does not is
  // removed with a log line), and a download takes that name only once it loads. False when a check
  // younger than kCheckLifetimeMs runs, or without a server (then a log line says so). Raises
  // "Nelze najít informaci o verzi aplikace" when the program has no version.
  bool StartUpdateCheck();
  // Asks the running check to stop, cancelling its transfer, and waits up to kStopWaitMs with
  // messages flowing; a check still running after that is forgotten and touches nothing of ours.
  void StopThread();
  bool CheckRunning() const;

  void PostLog(const std::string& text, uint8_t flag);
  void PostStatus(const std::string& text, int code);

 private:
  bool StartThread(const std::string& mask, const TVersionParts& installed);

  std::string prefix_;
  std::string setting_name_;
  std::shared_ptr<TBannerDownloaderState> state_;
  TGetInstalledFileEvent on_get_installed_file_;
  TDownloadedEvent on_downloaded_;
  TStatusEvent on_status_;
  TLogEvent on_log_;
};

}  // namespace lkp
