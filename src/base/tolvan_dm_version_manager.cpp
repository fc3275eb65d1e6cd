/*
 * Finds, downloads and hands over program updates. CheckForUpdate fetches the listing page through
 * the shared HTTP client and picks the last listed entry that is newer than the program file's own
 * version. It then either reuses a matching package already in the local folder or downloads one
 * to a part file, which is renamed to the package name only after its header checks out.
 * RunUpdater starts the updater with six arguments and posts a quit. PlaceUpdaterProgram writes
 * the updater's bytes into the data folder. The atomic cancelled_ flag links CancelDownload,
 * reached through the progress receiver's abort method, to DownloadPackage.
 */
#include "base/tolvan_dm_version_manager.h"

#include <filesystem>
#include <system_error>

#include "base/dircont_listing.h"
#include "base/dm_base_lang.h"
#include "base/file_tools.h"
#include "base/maker_host.h"
#include "base/tools.h"
#include "base/update_package_header.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/message_loop.h"
#include "platform/process.h"
#include "platform/streams.h"
#include "platform/user_dirs.h"

namespace lkp {

namespace fs = std::filesystem;

namespace {

constexpr int kTextMissingUpdater = 4;
constexpr int kTextUnknownFormat = 5;
constexpr int kTextUnsupportedVersion = 6;
constexpr int kTextLooking = 11;
constexpr int kTextLoading = 12;
constexpr int kTextLoaded = 13;
constexpr int kTextNewVersion = 14;
constexpr int kTextRestart = 15;

constexpr char kUpdaterName[] = "tolvupd";
constexpr char kUpdaterNewCopy[] = "tolvupd.$$$";
constexpr char kPartSuffix[] = ".part";

// Drops a single trailing NUL, so a text that carries its terminator, such as "mx\0" of size 4,
// passes as "mx". An empty text, or one that ends in any other character, is returned unchanged.
std::string WithoutTrailingNul(const std::string& text) {
  return !text.empty() && text.back() == '\0' ? text.substr(0, text.size() - 1) : text;
}

// Modes 1 and 2 have their own commands; every other value, 0 and negatives included, gives
// "UCL3".
std::string UpdateCommand(int mode) {
  return mode == 1 ? "UCL1" : mode == 2 ? "UCL2" : "UCL3";
}

// Removal errors, such as a file that does not exist, are swallowed. It is used where leftovers
// are cleaned up and the error or result already at hand must win.
void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Progress texts always go with position 0. An empty abort method is passed for steps that offer
// no cancel.
void Report(Tdm_VersionManager& sender, const Tdm_VersionManager::TProgressEvent& progress,
            const std::string& text, const Tdm_VersionManager::TAbortMethod& abort) {
  if (progress) progress(sender, text, abort, 0);
}

}  // namespace

// The program path defaults to the running program's file. SetProgramPath can replace it before
// CheckForUpdate or RunUpdater reads it.
Tdm_VersionManager::Tdm_VersionManager() : program_path_(OwnProgramPath()) {
  http_.Request.Accept = "text/html, */*";
}

Tdm_VersionManager::~Tdm_VersionManager() = default;

void Tdm_VersionManager::Setup(Tdm_base_lang* language_module, const std::string& client_name) {
  language_module_ = language_module;
  if (!client_name.empty())
    http_.Request.UserAgent = "Mozilla/3.0 (compatible; " + client_name + ")";
}

// Dropping an open connection makes the next request connect afresh to the new host and port.
void Tdm_VersionManager::SetServer(const std::string& host, int port) {
  if (http_.Connected()) http_.Disconnect();
  host_ = host;
  port_ = port;
}

// Without a module, a temporary Tdm_update_lang gives the texts.
std::string Tdm_VersionManager::LangText(int number) const {
  std::string text;
  if (language_module_ != nullptr) {
    language_module_->GetText(Tdm_update_lang::kUpdateGroup, number, text);
  } else {
    Tdm_update_lang().GetText(Tdm_update_lang::kUpdateGroup, number, text);
  }
  return text;
}

std::string Tdm_VersionManager::CheckForUpdate(const std::string& base_path,
                                               const std::string& local_folder, int mode,
                                               const std::string& mask, uint16_t product,
                                               const TConfirmEvent& confirm,
                                               const TProgressEvent& progress) {
  // Closes the connection on every way out of the check, early returns and throws included.
  struct Disconnect {
    TTolvanHttp& http;
    ~Disconnect() { http.Disconnect(); }
  } disconnect{http_};
  Report(*this, progress, LangText(kTextLooking), {});
  // Without SetServer there is nothing to ask, so this raises rather than returning an empty name.
  if (host_.empty()) throw Exception("No web server is set for the update check");

  const std::string page =
      FetchListingPage(http_, ServerUrl(host_, port_, JoinUrl(base_path, kListingPage)));
  // A program file without a readable version cannot be compared, so no update is sought. The
  // listing has already been fetched at this point, so its failures still raise.
  const std::optional<TVersionParts> local = ReadFileVersion(program_path_);
  if (!local) return {};

  std::string candidate;
  // Entries are taken in listing order and each newer match overwrites the candidate. The last
  // match therefore wins, which is not necessarily the highest version.
  for (const std::string& entry : ParseUpdateListing(page)) {
    const std::string name = NameAfterLastSlash(entry);
    // Entries that fail the name check or do not match the mask are skipped before any version is
    // compared.
    if (!IsSafeListedName(entry) || !MatchFileMask(name, mask)) continue;
    if (CompareUpdateVersion(*local, PackageNameVersion(name), mode)) candidate = entry;
  }
  if (candidate.empty()) return {};
  // A leading dot, as in "./pkg", is dropped before the entry is joined to the base path.
  if (candidate.front() == '.') candidate.erase(0, 1);
  const std::string name = NameAfterLastSlash(candidate);
  const TPackageName package{name, product, PackageNameVersion(name)};
  // Anything at the name but the package it promises would send the program to the updater and
  // back unchanged, at every check: only a regular file can be it, and a file that is not goes.
  const std::string path = JoinPath(local_folder, package.name);
  if (GetEntryStatus(path).kind == TEntryKind::kRegular) {
    const TUpdatePackageCheck check = CheckUpdatePackage(path, package.product, package.version);
    // A package whose header holds up is returned without asking the user and without downloading.
    if (check.usable) return package.name;
    DeleteFile(path);
    Log("Removed " + path + ": " + check.fault + "; it is downloaded again");
  }
  // Without a confirm callback the download goes ahead unasked. A false answer gives an empty
  // name.
  if (confirm && !confirm(*this, LangText(kTextNewVersion))) return {};

  // Only the download step hands the receiver an abort method; that method sets cancelled_ and
  // cancels the HTTP transfer.
  Report(*this, progress, LangText(kTextLoading), [this] { CancelDownload(); });
  // Cleared for this download, so that a true value left by an earlier cancel does not make it
  // return empty.
  cancelled_ = false;
  const std::string result = DownloadPackage(ServerUrl(host_, port_, JoinUrl(base_path, candidate)),
                                             local_folder, package);
  Report(*this, progress, LangText(kTextLoaded), {});
  return result;
}

std::string Tdm_VersionManager::DownloadPackage(const std::string& url,
                                                const std::string& local_folder,
                                                const TPackageName& package) {
  // The folder must exist before the part file can be created in it.
  MakePrivateFolders(local_folder);
  const std::string path = JoinPath(local_folder, package.name);
  const std::string part = path + kPartSuffix;
  try {
    // A part file left behind is ours; a link of its name is never written through.
    RemoveQuietly(part);
    TFileStream file(part, fmCreateNew);
    http_.Get(url, file);
    // On the disk before it takes the name: a crash must not leave a cut package there.
    if (!cancelled_) file.Flush();
  } catch (const std::exception&) {
    // A cancel that surfaces as an exception is treated like a quiet cancel: the part file goes
    // and the name is empty. Any other failure is rethrown after the part file is removed.
    RemoveQuietly(part);
    if (cancelled_) return {};
    throw;
  }
  // Catches a cancel that ended the transfer without an exception.
  if (cancelled_) {
    RemoveQuietly(part);
    return {};
  }
  // A server may answer "200 OK" with a page of its own. The header is checked here; the packed
  // stream behind it is the updater's to judge as it unpacks.
  const TUpdatePackageCheck check = CheckUpdatePackage(part, package.product, package.version);
  if (!check.usable) {
    RemoveQuietly(part);
    Log("The download of " + package.name + " is no usable package: " + check.fault);
    // The check tells an unsupported format version apart from an unknown format, and the text is
    // chosen from that.
    throw Exception(
        LangText(check.unsupported_format ? kTextUnsupportedVersion : kTextUnknownFormat) + " (" +
        package.name + ")");
  }
  std::error_code error;
  // fs::rename replaces an existing file of the final name in one step.
  fs::rename(part, path, error);
  if (error) {
    RemoveQuietly(part);
    RaiseOSError(error.value(), path);
  }
  return package.name;
}

void Tdm_VersionManager::Log(const std::string& text) {
  if (on_log_) on_log_(*this, text);
}

// cancelled_ is std::atomic. DownloadPackage checks it after http_.Get returns or throws.
void Tdm_VersionManager::CancelDownload() {
  cancelled_ = true;
  http_.CancelTransfer();
}

bool Tdm_VersionManager::RunUpdater(const std::string& update_folder, const std::string& mutex_name,
                                    int mode, int product, const TConfirmEvent& confirm,
                                    const std::string& updater_path) {
  // The question comes before the updater path is checked, so a declined restart returns false
  // even when the updater is missing.
  if (confirm && !confirm(*this, LangText(kTextRestart))) return false;
  const std::string updater =
      updater_path.empty() ? JoinPath(fs::path(program_path_).parent_path().string(), kUpdaterName)
                           : updater_path;
  // Without a language module, the language argument is 0.
  const std::vector<std::string> arguments = {
      program_path_,
      WithoutTrailingNul(update_folder),
      WithoutTrailingNul(mutex_name),
      std::to_string(language_module_ != nullptr ? language_module_->Language() : 0),
      UpdateCommand(mode),
      std::to_string(product)};
  if (!fs::is_regular_file(updater)) throw Exception(LangText(kTextMissingUpdater));
  try {
    RunProcess(updater, arguments, false, true);
  } catch (const EOSError&) {
    // An OS error from starting the process is turned into the same missing-updater text as a
    // missing file.
    throw Exception(LangText(kTextMissingUpdater));
  }
  // The quit is posted only after the process has started, so any failure above leaves the program
  // running.
  PostQuitMessage(0);
  return true;
}

std::string Tdm_VersionManager::ProgramFolderProblem() const {
  const std::string folder = fs::path(program_path_).parent_path().string();
  if (CanWriteFolder(folder)) return {};
  const bool czech = language_module_ != nullptr && language_module_->IsCzech();
  return czech ? "Do složky programu " + folder +
                     " nelze zapisovat; aktualizujte program správcem balíčků systému."
               : "The program folder " + folder +
                     " cannot be written; update the program with the system's package manager.";
}

std::string PlaceUpdaterProgram(std::span<const uint8_t> program, const std::string& data_folder) {
  const std::string updater = JoinPath(data_folder, kUpdaterName);
  const std::string new_copy = JoinPath(data_folder, kUpdaterNewCopy);
  // A copy left behind is ours; a link of its name is removed, never written through.
  RemoveQuietly(new_copy);
  {
    TFileStream file(new_copy, fmCreateNew);
    // Mode 0700 lets only the owner read, write and run the updater.
    file.SetPermissions(0700);
    file.WriteBuffer(program.data(), static_cast<int64_t>(program.size()));
  }
  std::error_code error;
  // Only a regular file is an updater to keep: a link of the name is replaced.
  if (GetEntryStatus(updater).kind == TEntryKind::kRegular) {
    // A file whose version cannot be read counts as a default-constructed TVersionParts, instead
    // of failing the placement.
    const TVersionParts placed = ReadFileVersion(updater).value_or(TVersionParts{});
    const TVersionParts offered = ReadFileVersion(new_copy).value_or(TVersionParts{});
    // A placed updater that is at least as new as the offered copy is kept, and the new copy is
    // deleted.
    if (!(offered > placed)) {
      fs::remove(new_copy, error);
      if (error) RaiseOSError(error.value(), new_copy);
      return updater;
    }
  }
  if (!error) fs::rename(new_copy, updater, error);
  // A failed rename removes the new copy and raises with the updater's path.
  if (error) {
    RemoveQuietly(new_copy);
    RaiseOSError(error.value(), updater);
  }
  return updater;
}

}  // namespace lkp
