#pragma once
// `Tdm_VersionManager`: looks on the maker's web server for a newer package of a program (the
// listing page under a base path, a name mask and an update mode), downloads it with progress and
// cancel, and hands the installation to the updater program `tolvupd`, which replaces the program
// file once the program has ended.
//
// What a program's update command does with it:
//   1. `ProgramFolderProblem()`: a non-empty text is shown and the command stops;
//   2. `Setup`, `SetServer` (MakerServer() of base/maker_host.h; none: skip with a log line);
//   3. `CheckForUpdate` (the progress window of base/ul_fz_fm_updprg.h as the progress target);
//   4. with a package: `PlaceUpdaterProgram` (the updater's bytes from the program's resources),
//      then `RunUpdater` with the package folder and the program's single-instance mutex name; it
//      ends the message loop only once the updater runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/package_versions.h"
#include "base/tolvan_http.h"

namespace lkp {

class Tdm_base_lang;

class Tdm_VersionManager {
 public:
  using TAbortMethod = std::function<void()>;
  // True goes on.
  using TConfirmEvent =
      std::function<bool(Tdm_VersionManager& sender, const std::string& question)>;
  // A negative position asks the receiver to clear its status text.
  using TProgressEvent = std::function<void(Tdm_VersionManager& sender, const std::string& text,
                                            const TAbortMethod& abort, int64_t position)>;
  // A line for the program's log: a file of the package's name removed, a download refused.
  using TLogEvent = std::function<void(Tdm_VersionManager& sender, const std::string& text)>;

  Tdm_VersionManager();
  virtual ~Tdm_VersionManager();
  Tdm_VersionManager(const Tdm_VersionManager&) = delete;
  Tdm_VersionManager& operator=(const Tdm_VersionManager&) = delete;

  // The language module (not owned; may be null) gives the texts; a client name sets the user
  // agent to "Mozilla/3.0 (compatible; <name>)".
  void Setup(Tdm_base_lang* language_module, const std::string& client_name);
  void SetServer(const std::string& host, int port);
  void SetOnLog(TLogEvent event) { on_log_ = std::move(event); }
  // The program file updates are for: the running program's file unless set.
  void SetProgramPath(const std::string& path) { program_path_ = path; }
  const std::string& ProgramPath() const { return program_path_; }

  // The name (in `local_folder`) of a package newer than the program by `mode` whose name matches
  // `mask`, or empty. The last newer entry of the listing wins. A package of `product` at the
  // version its name promises (its header says so) already in the folder is taken as it is; a
  // regular file of the name that is not one is removed with a log line. Otherwise the user is
  // asked and the package is downloaded to "<name>.part", pushed to the disk, and renamed only
  // when its header holds up; a download that does not raises "Unknown package format" (or
  // "Unsupported package version") with the name, and leaves nothing. A cancelled download leaves
  // nothing and gives an empty name. Listing and download failures raise (the connection is
  // closed in every case); a program without a version looks for nothing.
  std::string CheckForUpdate(const std::string& base_path, const std::string& local_folder,
                             int mode, const std::string& mask, uint16_t product,
                             const TConfirmEvent& confirm, const TProgressEvent& progress);
  // Asks (text 15), then starts `updater_path` (empty: "tolvupd" beside the program) with the six
  // arguments the updater takes ("UCL1", "UCL2", else "UCL3" for the mode) and posts a quit to the
  // calling thread. False when the user declined. An updater that is missing or cannot start
  // raises "Missing an installation library" and the program goes on.
  bool RunUpdater(const std::string& update_folder, const std::string& mutex_name, int mode,
                  int product, const TConfirmEvent& confirm, const std::string& updater_path);
  // The abort method handed to the progress callback: ends the running download quietly.
  void CancelDownload();

  // Empty when the program's folder can be written; else the message that sends the user to the
  // system's package manager.
  std::string ProgramFolderProblem() const;
  // Text `number` of the update texts in the module's language (English without a module).
  std::string LangText(int number) const;

 protected:
  Tdm_base_lang* LanguageModule() const { return language_module_; }

 private:
  // The package a listing entry names: its file name and what its header must say.
  struct TPackageName {
    std::string name;
    uint16_t product;
    TVersionParts version;
  };

  std::string DownloadPackage(const std::string& url, const std::string& local_folder,
                              const TPackageName& package);
  void Log(const std::string& text);

  TTolvanHttp http_;
  std::string host_;
  int port_ = 80;
  std::string program_path_;
  Tdm_base_lang* language_module_ = nullptr;
  TLogEvent on_log_;
  std::atomic<bool> cancelled_{false};
};

// Puts the updater program (its file's bytes) into the data folder as "tolvupd": written as a new
// "tolvupd.$$$" with mode 0700 (a link of that name is removed, never written through), it replaces
// an existing "tolvupd" only when its version is newer, else it is deleted; a "tolvupd" that is no
// regular file is always replaced. Returns the updater's path. Raises EOSError or stream errors.
std::string PlaceUpdaterProgram(std::span<const uint8_t> program, const std::string& data_folder);

}  // namespace lkp
