#pragma once
// The updater's version manager: `PerformUpdate` installs the newest fitting package of the update
// folder over the program once the program has ended, and starts the program again.
//
// One updater works in a program folder at a time (a lock file beside the program). The package is
// unpacked to a fresh "<program>.tmp" with the program's mode, synced, and checked to be a
// program that can run here and that carries the version its package names; then "<program>.old"
// is removed, the program is hard-linked as ".old" and ".tmp" is renamed over it, so that a whole
// program file exists at every moment. A failed replacement keeps the old program, removes ".tmp",
// starts the old program and shows the system's error through the message callback, as do a lock
// that cannot be held and a new file that cannot be made or written (the package stays for the
// next time). A package refused as damaged, of another format or with a program that cannot run
// here is deleted, and the old program is started too. The new program is watched for
// kStartWatchMs: one that cannot be started, crashes (FaultSignalName) or ends with exit code 126
// or 127 within that time is replaced by ".old" again, which is started, and its package deleted;
// an end by a request from outside or any other exit code counts as a start. A package declaring
// a program beyond kMaxUnpackedProgramBytes is refused before anything is written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/tolvan_dm_version_manager.h"
#include "updater/tolvupd_parameters.h"
#include "updater/tolvupd_update_steps.h"
#include "updater/upd_package.h"

namespace lkp {

enum class TUpdateOutcome {
  kUpdated,             // the new program was installed and started
  kUnchanged,           // no fitting newer package; the program was started as it was
  kCallerStillRunning,  // the caller did not end in time; nothing changed or started; shown
  kReplaceFailed,       // the old program stays and was started; the reason was shown
  kAnotherUpdate,       // another updater kept the folder; nothing changed or started; shown
};

class Tdm_UpdaterVersionManager : public Tdm_VersionManager {
 public:
  static constexpr uint32_t kCallerWaitMs = 20000;
  static constexpr uint32_t kCreateFileWaitMs = 20000;
  static constexpr uint32_t kFileStepWaitMs = 1000;
  static constexpr uint32_t kPollMs = 50;
  // The package has no checksum: a damaged program shows only when it dies as it starts.
  static constexpr uint32_t kStartWatchMs = 5000;
  // Longer than one updater takes to wait for its caller and to replace the program.
  static constexpr uint32_t kFolderLockWaitMs = 60000;
  static constexpr char kLockFileName[] = "tolvupd.lock";

  // A message of this kind is a line for the record, shown in no window.
  static constexpr int kNoteKind = 1;

  // Shows a service message: text + "." under caption text 9; kind 0 is an error.
  using TMessageEvent =
      std::function<void(Tdm_VersionManager& sender, const std::string& text, int kind)>;
  // The update begins: the window's caption becomes text 10.
  using TStartEvent = std::function<void(Tdm_VersionManager& sender)>;

  // The language module (Setup) takes the language of the arguments. Bad parameters and an old
  // program that cannot be started raise.
  TUpdateOutcome PerformUpdate(const std::vector<std::string>& arguments,
                               const TProgressEvent& progress, const TMessageEvent& message,
                               const TStartEvent& start, TUpdateSteps& steps);

 private:
  enum class TFolderLock { kHeld, kBusy, kUnavailable };
  struct TOpenedPackage {
    std::unique_ptr<TFileStream> file;  // behind the header
    TUpdatePackageHeader header;
  };

  // The first package of the product newer than `local`; older ones of the product are deleted,
  // short or foreign files left alone, and anything but a regular file skipped with a note. Empty
  // when none fits.
  std::string ChoosePackage(const TUpdaterParameters& parameters, const TVersionParts& local,
                            const TMessageEvent& message, TUpdateSteps& steps);
  // Takes the folder's update lock into `lock`, waiting up to kFolderLockWaitMs while another
  // updater keeps it. A lock file that cannot be made or opened (a link in its place) is
  // kUnavailable, with the system's reason in `problem`.
  TFolderLock LockProgramFolder(const std::string& program, TUpdateSteps& steps,
                                std::unique_ptr<TFileLock>& lock, std::string& problem);
  bool WaitForCaller(const std::string& mutex_name, TUpdateSteps& steps);
  // Opens the package and checks its header and the program size it declares; a refused package
  // is deleted, and raises.
  TOpenedPackage OpenPackage(const std::string& package, const TProgressEvent& progress,
                             TUpdateSteps& steps);
  // Retries up to kCreateFileWaitMs; raises the last error.
  std::unique_ptr<TFileStream> CreateNewFile(const std::string& new_file,
                                             const std::string& program, TUpdateSteps& steps);
  // Unpacks the package into `target` (the new file) and checks the program in it; the reason it
  // failed, if it did. A failure removes the new file; one that is not the disk's refusal of a
  // write also deletes the package.
  std::optional<std::string> UnpackPackage(TOpenedPackage& opened, const std::string& package,
                                           std::unique_ptr<TFileStream> target,
                                           const std::string& new_file,
                                           const TProgressEvent& progress, TUpdateSteps& steps);
  void CheckUnpackedProgram(const std::string& new_file, const TVersionParts& version);
  void ReplaceProgram(const std::string& program, const std::string& new_file, TUpdateSteps& steps);
  // Starts and watches the new program; when its start fails, puts ".old" back, starts it and
  // deletes the package.
  TUpdateOutcome StartNewProgram(const std::string& program, const std::string& package,
                                 const TMessageEvent& message, TUpdateSteps& steps);
  // Up to kStartWatchMs of the injectable clock: why the start failed, or empty.
  std::string WatchStart(const std::string& program, const TProgramWatch& watch,
                         TUpdateSteps& steps);
  // Why an end within the watch is a failed start; empty when it is not one.
  std::string FailedStartText(const std::string& program, const TProgramEnd& end) const;
  // Runs `step` until it succeeds or `limit_ms` has passed since the first try.
  void Retry(const std::function<void()>& step, uint32_t limit_ms, TUpdateSteps& steps);
  // Starts the program as it is and shows the error.
  TUpdateOutcome KeepOldProgram(const std::string& error, const std::string& program,
                                const TMessageEvent& message, TUpdateSteps& steps);
  void RemoveQuietly(const std::string& path, TUpdateSteps& steps);
  std::string Localized(const std::string& english, const std::string& czech) const;
};

}  // namespace lkp
