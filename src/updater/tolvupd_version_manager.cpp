/*
 * Carries out an update of one installed program from a package folder. PerformUpdate checks the
 * arguments, locks the program's folder, picks a matching package and waits for the calling
 * program to end. It then opens and unpacks the package, checks the unpacked file, swaps it in,
 * and starts it while watching its first moments. Once the lock is settled, each failure ends in
 * KeepOldProgram, which starts whatever program is in place and reports the reason. A package
 * judged broken is deleted, while disk or folder trouble leaves it for the next run. File steps go
 * through TUpdateSteps, and passing failures are retried with pauses until a time limit.
 */
#include "updater/tolvupd_version_manager.h"

#include <filesystem>

#include "base/dm_base_lang.h"
#include "base/file_tools.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/process.h"
#include "platform/string_list.h"
#include "updater/program_file_check.h"
#include "updater/upd_package.h"

namespace lkp {

namespace fs = std::filesystem;

namespace {

constexpr int kTextInvalidParameter = 1;
constexpr int kTextPreparing = 2;
constexpr int kTextLoading = 3;
constexpr int kTextUnknownFormat = 5;
constexpr int kTextUnsupportedVersion = 6;

// An argument holding a blank is quoted so the echoed line reads as given: {"/opt/my app", "x"}
// gives "/opt/my app" in quotes followed by x; quotes inside an argument are not escaped.
std::string CommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument.find(' ') != std::string::npos ? "\"" + argument + "\"" : argument;
  }
  return line;
}

}  // namespace

TUpdateOutcome Tdm_UpdaterVersionManager::PerformUpdate(const std::vector<std::string>& arguments,
                                                        const TProgressEvent& progress,
                                                        const TMessageEvent& message,
                                                        const TStartEvent& start,
                                                        TUpdateSteps& steps) {
  // A text with position 0 only replaces the status line and leaves the gauge counts alone.
  if (progress) progress(*this, LangText(kTextPreparing), {}, 0);
  const auto invalid = [&](const std::string& which) {
    // The suffix names the failing argument by position, " [2]" for the update folder and " [1]"
    // for the program, and the full command line follows so the report shows what was passed.
    return Exception(LangText(kTextInvalidParameter) + which + "\r\n>> " + CommandLine(arguments));
  };
  // Checked before parsing, since ParseUpdaterParameters needs exactly six arguments.
  if (arguments.size() != kUpdaterArgumentCount) throw invalid("");
  const TUpdaterParameters parameters = ParseUpdaterParameters(arguments);
  if (!fs::is_directory(parameters.update_folder)) throw invalid(" [2]");
  // The folder check above runs before this, so its message still comes in the default language;
  // every later text comes in the requested one.
  if (LanguageModule()) LanguageModule()->SetLanguage(static_cast<uint16_t>(parameters.language));
  if (!fs::exists(parameters.program)) throw invalid(" [1]");
  SetProgramPath(parameters.program);
  // The start callback runs only once the arguments have passed.
  if (start) start(*this);

  // The lock lives until PerformUpdate returns, so the folder stays locked through the restart and
  // its watch.
  std::unique_ptr<TFileLock> lock;
  std::string lock_problem;
  const TFolderLock locked = LockProgramFolder(parameters.program, steps, lock, lock_problem);
  // Nothing is started on this path, unlike the failure paths through KeepOldProgram.
  if (locked == TFolderLock::kBusy) {
    const std::string folder = fs::path(parameters.program).parent_path().string();
    if (message) {
      message(*this,
              Localized("Another update runs in the folder " + folder + "; nothing was updated",
                        "Ve složce " + folder + " běží jiná aktualizace; nic nebylo aktualizováno"),
              0);
    }
    return TUpdateOutcome::kAnotherUpdate;
  }
  // Without the lock another updater could work in the folder at the same time: nothing there is
  // touched, and the program starts as it is once its caller has ended.
  const TVersionParts local = ReadFileVersion(parameters.program).value_or(TVersionParts{});
  const std::string package =
      locked == TFolderLock::kHeld ? ChoosePackage(parameters, local, message, steps) : "";
  // While the caller still runs nothing is started or replaced.
  if (!WaitForCaller(parameters.mutex_name, steps)) {
    if (message) {
      message(*this,
              Localized("The program did not end within 20 s; nothing was updated",
                        "Program neskončil do 20 s; nic nebylo aktualizováno"),
              0);
    }
    return TUpdateOutcome::kCallerStillRunning;
  }
  if (locked == TFolderLock::kUnavailable) {
    return KeepOldProgram(
        Localized(
            "The update lock cannot be held (" + lock_problem + "); nothing was updated",
            "Zámek aktualizace nelze získat (" + lock_problem + "); nic nebylo aktualizováno"),
        parameters.program, message, steps);
  }

  // No package found: the installed program is restarted without a watch, and position -1 clears
  // the gauge and the status.
  if (package.empty()) {
    steps.StartProgram(parameters.program);
    if (progress) progress(*this, "", {}, -1);
    return TUpdateOutcome::kUnchanged;
  }
  const std::string problem = ProgramFolderProblem();
  if (!problem.empty()) return KeepOldProgram(problem, parameters.program, message, steps);
  // The new file sits beside the program, in the same folder and so on the same file system, which
  // the final rename needs.
  const std::string new_file = parameters.program + ".tmp";
  TOpenedPackage opened;
  try {
    // OpenPackage deletes the package itself before rethrowing any failure.
    opened = OpenPackage(package, progress, steps);
  } catch (const std::exception& error) {
    return KeepOldProgram(error.what(), parameters.program, message, steps);
  }
  std::unique_ptr<TFileStream> target;
  try {
    // CreateNewFile has already retried for kCreateFileWaitMs before this catch sees the error.
    target = CreateNewFile(new_file, parameters.program, steps);
  } catch (const Exception& error) {
    // Something of ours in the way is no fault of the package: it stays for the next update.
    return KeepOldProgram(error.Message(), parameters.program, message, steps);
  }
  const std::optional<std::string> unpack_problem =
      UnpackPackage(opened, package, std::move(target), new_file, progress, steps);
  if (unpack_problem) return KeepOldProgram(*unpack_problem, parameters.program, message, steps);
  try {
    ReplaceProgram(parameters.program, new_file, steps);
  } catch (const Exception& error) {
    // ReplaceProgram leaves `program` in place until its final rename, so only the unpacked file
    // needs removing here.
    RemoveQuietly(new_file, steps);
    return KeepOldProgram(error.Message(), parameters.program, message, steps);
  }
  const TUpdateOutcome outcome = StartNewProgram(parameters.program, package, message, steps);
  if (progress) progress(*this, "", {}, -1);
  return outcome;
}

TUpdateOutcome Tdm_UpdaterVersionManager::StartNewProgram(const std::string& program,
                                                          const std::string& package,
                                                          const TMessageEvent& message,
                                                          TUpdateSteps& steps) {
  std::string failure;
  try {
    // An empty text means the program was still running after the watch, or ended in a way that is
    // not blamed on it.
    failure = WatchStart(program, steps.StartProgram(program), steps);
  } catch (const Exception& error) {
    failure = error.Message();  // the exec itself failed
  }
  if (failure.empty()) return TUpdateOutcome::kUpdated;
  // The previous program is whole in ".old" and goes back, and the package goes, as one that
  // cannot run here.
  Retry([&] { steps.RenameFile(program + ".old", program); }, kFileStepWaitMs, steps);
  RemoveQuietly(package, steps);
  return KeepOldProgram(failure, program, message, steps);
}

std::string Tdm_UpdaterVersionManager::WatchStart(const std::string& program,
                                                  const TProgramWatch& watch, TUpdateSteps& steps) {
  // Polls every kPollMs: a program still running after kStartWatchMs counts as started, and one
  // that ends sooner is judged by how it ended, so an exit code 0 within the watch also counts as
  // started.
  const int64_t started = MonotonicMs();
  for (;;) {
    if (const std::optional<TProgramEnd> end = watch()) return FailedStartText(program, *end);
    if (MonotonicMs() - started >= kStartWatchMs) return {};
    steps.Pause(kPollMs);
  }
}

std::string Tdm_UpdaterVersionManager::FailedStartText(const std::string& program,
                                                       const TProgramEnd& end) const {
  if (end.signal != 0) {
    // A signal FaultSignalName gives no name for counts as ended from outside, and the start is
    // not blamed.
    const std::string name = FaultSignalName(end.signal);
    if (name.empty()) return {};  // ended from outside
    return Localized("The new program " + program + " crashed at its start (" + name +
                         "); the previous version was put back",
                     "Nový program " + program + " při spuštění havaroval (" + name +
                         "); předchozí verze byla vrácena");
  }
  // The shell's and the loader's codes for a program that could not be run or loaded.
  if (end.exit_code != 126 && end.exit_code != 127) return {};
  // Code 127 gives "... could not be run (exit code 127) ..."; any other code, 1 included, counts
  // as the program's own and so as a good start.
  const std::string code = std::to_string(end.exit_code);
  return Localized("The new program " + program + " could not be run (exit code " + code +
                       "); the previous version was put back",
                   "Nový program " + program + " nešel spustit (návratový kód " + code +
                       "); předchozí verze byla vrácena");
}

Tdm_UpdaterVersionManager::TFolderLock Tdm_UpdaterVersionManager::LockProgramFolder(
    const std::string& program, TUpdateSteps& steps, std::unique_ptr<TFileLock>& lock,
    std::string& problem) {
  // The lock file sits in the program's folder, so updaters for the same program share it.
  const std::string lock_path = JoinPath(fs::path(program).parent_path().string(), kLockFileName);
  const int64_t start = MonotonicMs();
  for (;;) {
    try {
      lock = steps.TryLock(lock_path);
    } catch (const EOSError& error) {
      problem = error.Message();
      return TFolderLock::kUnavailable;
    }
    if (lock) return TFolderLock::kHeld;
    if (MonotonicMs() - start >= kFolderLockWaitMs) return TFolderLock::kBusy;
    steps.Pause(kPollMs);
  }
}

std::string Tdm_UpdaterVersionManager::Localized(const std::string& english,
                                                 const std::string& czech) const {
  // Without a language module the English text is used.
  return LanguageModule() != nullptr && LanguageModule()->IsCzech() ? czech : english;
}

TUpdateOutcome Tdm_UpdaterVersionManager::KeepOldProgram(const std::string& error,
                                                         const std::string& program,
                                                         const TMessageEvent& message,
                                                         TUpdateSteps& steps) {
  // The program comes first: the message may wait in a window until somebody reads it.
  try {
    steps.StartProgram(program);
  } catch (const Exception&) {
    if (message) message(*this, error, 0);
    throw;
  }
  if (message) message(*this, error, 0);
  // Every return from here is kReplaceFailed, whatever the reason in `error`.
  return TUpdateOutcome::kReplaceFailed;
}

std::string Tdm_UpdaterVersionManager::ChoosePackage(const TUpdaterParameters& parameters,
                                                     const TVersionParts& local,
                                                     const TMessageEvent& message,
                                                     TUpdateSteps& steps) {
  TStringList names;
  // The first file that passes, in the order ListFiles gives, is chosen, and the files after it
  // are not looked at.
  ListFiles(JoinPath(parameters.update_folder, "*.upd"), 0, names);
  for (int i = 0; i < names.Count(); ++i) {
    const std::string path = JoinPath(parameters.update_folder, names[i]);
    // Opening a FIFO would wait for a writer for ever, with the folder locked.
    if (GetEntryStatus(path).kind != TEntryKind::kRegular) {
      if (message) {
        message(*this,
                Localized(path + " is not a regular file; skipped",
                          path + " není obyčejný soubor; přeskočeno"),
                kNoteKind);
      }
      continue;
    }
    TUpdatePackageHeader header;
    try {
      TFileStream file(path, fmOpenRead | fmRegularOnly);
      // A file shorter than a header is skipped but not deleted.
      if (file.Size() < kUpdatePackageHeaderSize) continue;
      header = ReadUpdatePackageHeader(file);
    } catch (const EStreamError&) {
      continue;  // unreadable: not ours to judge
    }
    // Foreign files, with another magic or product number, are left untouched.
    if (header.magic != kUpdatePackageMagic || header.product != parameters.product) continue;
    if (CompareUpdateVersion(local, header.version, parameters.mode)) return path;
    // A package of ours that the comparison rejects for this mode is deleted, so it is not weighed
    // again.
    RemoveQuietly(path, steps);
  }
  return {};
}

bool Tdm_UpdaterVersionManager::WaitForCaller(const std::string& mutex_name, TUpdateSteps& steps) {
  const int64_t start = MonotonicMs();
  // Returns true at once when the mutex is already gone; otherwise polls every kPollMs until
  // kCallerWaitMs has passed.
  while (steps.MutexExists(mutex_name)) {
    if (MonotonicMs() - start >= kCallerWaitMs) return false;
    steps.Pause(kPollMs);
  }
  return true;
}

Tdm_UpdaterVersionManager::TOpenedPackage Tdm_UpdaterVersionManager::OpenPackage(
    const std::string& package, const TProgressEvent& progress, TUpdateSteps& steps) {
  // Every failure from opening the file to a size over the limit deletes the package, then
  // rethrows unchanged.
  try {
    TOpenedPackage opened;
    opened.file = std::make_unique<TFileStream>(package, fmOpenRead | fmRegularOnly);
    opened.header = ReadUpdatePackageHeader(*opened.file);
    if (opened.header.magic != kUpdatePackageMagic) throw Exception(LangText(kTextUnknownFormat));
    if (opened.header.format_version != kUpdatePackageFormat)
      throw Exception(LangText(kTextUnsupportedVersion));
    // The declared size is checked before a byte is unpacked.
    const int64_t declared = DeclaredProgramSize(*opened.file);
    if (declared > kMaxUnpackedProgramBytes) {
      const std::string bytes = std::to_string(declared);
      // The limit is shown in whole MB: a limit of 268,435,456 bytes would show as 256.
      const std::string limit = std::to_string(kMaxUnpackedProgramBytes / (1024 * 1024));
      throw Exception(Localized(
          "The package's program of " + bytes + " bytes is larger than the limit of " + limit +
              " MB",
          "Program v balíku má " + bytes + " bajtů, víc než dovolených " + limit + " MB"));
    }
    if (progress) {
      // The bytes left after the header become the gauge's new maximum, and the unpack callback's
      // counts then advance the gauge against it.
      progress(*this, LangText(kTextLoading), {}, opened.file->Size() - opened.file->Position());
    }
    return opened;
  } catch (...) {
    RemoveQuietly(package, steps);
    throw;
  }
}

std::unique_ptr<TFileStream> Tdm_UpdaterVersionManager::CreateNewFile(const std::string& new_file,
                                                                      const std::string& program,
                                                                      TUpdateSteps& steps) {
  const int64_t first_try = MonotonicMs();
  for (;;) {
    try {
      // Each Exception is retried after a pause until kCreateFileWaitMs has passed since the first
      // try, and then the last one is rethrown.
      return steps.CreateProgramFile(new_file, program);
    } catch (const Exception&) {
      if (MonotonicMs() - first_try >= kCreateFileWaitMs) throw;
      steps.Pause(kPollMs);
    }
  }
}

std::optional<std::string> Tdm_UpdaterVersionManager::UnpackPackage(
    TOpenedPackage& opened, const std::string& package, std::unique_ptr<TFileStream> target,
    const std::string& new_file, const TProgressEvent& progress, TUpdateSteps& steps) {
  // `write_error` is read from the target stream only when unpacking or syncing throws; a non-zero
  // value blames the disk, not the package.
  int write_error = 0;
  std::string problem;
  try {
    try {
      UnpackUpdatePackage(*opened.file, *target, [&](int64_t count) {
        if (progress) progress(*this, "", {}, count);
      });
      steps.SyncProgramFile(*target);
    } catch (...) {
      write_error = target->LastWriteError();
      throw;
    }
    // Both files close before the check, so it reads the fully written file.
    target.reset();
    opened.file.reset();
    CheckUnpackedProgram(new_file, opened.header.version);
    return std::nullopt;
  } catch (const std::exception& error) {
    problem = error.what();
  }
  // Closing again costs nothing on the success path's already empty pointers, and the failure path
  // needs the files closed before removing.
  target.reset();
  opened.file.reset();
  RemoveQuietly(new_file, steps);
  // A full or failing disk is no fault of the package.
  if (write_error != 0) return new_file + ": " + SysErrorMessage(write_error);
  // Any other problem, such as broken package data or a wrong program inside it, deletes the
  // package.
  RemoveQuietly(package, steps);
  return problem;
}

void Tdm_UpdaterVersionManager::CheckUnpackedProgram(const std::string& new_file,
                                                     const TVersionParts& version) {
  // The running updater's own file shows what this machine runs.
  switch (ProgramFileKind(new_file, OwnProgramPath())) {
    case TProgramFileKind::kEmpty:
      throw Exception(Localized("The package holds an empty file instead of a program",
                                "Balík obsahuje místo programu prázdný soubor"));
    case TProgramFileKind::kNoProgram:
      throw Exception(Localized("The package does not hold a program", "Balík neobsahuje program"));
    case TProgramFileKind::kOtherMachine:
      throw Exception(Localized("The package holds a program for another kind of computer",
                                "Balík obsahuje program pro jiný typ počítače"));
    case TProgramFileKind::kScript:
      return;  // a script carries no version record
    case TProgramFileKind::kRunnable:
      break;
  }
  // Installed under another version, the program would be offered the same package for ever.
  const std::optional<TVersionParts> carried = ReadFileVersion(new_file);
  // A program without a version record reads as empty, never equals `version`, and is reported as
  // "none".
  if (carried != version) {
    const std::string named = VersionText(version, '.');
    const std::string found = carried ? VersionText(*carried, '.') : Localized("none", "žádnou");
    throw Exception(
        Localized("The program in the package has version " + found + ", not " + named +
                      " as the package says",
                  "Program v balíku má verzi " + found + ", ne " + named + ", jak uvádí balík"));
  }
}

void Tdm_UpdaterVersionManager::ReplaceProgram(const std::string& program,
                                               const std::string& new_file, TUpdateSteps& steps) {
  // The old ".old" must go first, since linking fails on an existing name. The link then keeps the
  // previous program whole under both names. The rename finally puts the new file over `program`
  // in one step, so `program` always names a whole file, and StartNewProgram relies on ".old" to
  // undo.
  const std::string old_file = program + ".old";
  Retry([&] { steps.RemoveFile(old_file); }, kFileStepWaitMs, steps);
  Retry([&] { steps.LinkFile(program, old_file); }, kFileStepWaitMs, steps);
  Retry([&] { steps.RenameFile(new_file, program); }, kFileStepWaitMs, steps);
}

// Runs `step` until it succeeds. An Exception is retried after kPollMs until `limit_ms` has passed
// since the first try, and then the last one is rethrown. Any other exception type passes straight
// through, and a limit of 2000 ms allows tries over about two seconds.
void Tdm_UpdaterVersionManager::Retry(const std::function<void()>& step, uint32_t limit_ms,
                                      TUpdateSteps& steps) {
  const int64_t first_try = MonotonicMs();
  for (;;) {
    try {
      step();
      return;
    } catch (const Exception&) {
      if (MonotonicMs() - first_try >= limit_ms) throw;
    }
    steps.Pause(kPollMs);
  }
}

void Tdm_UpdaterVersionManager::RemoveQuietly(const std::string& path, TUpdateSteps& steps) {
  try {
    steps.RemoveFile(path);
  } catch (const Exception&) {
    // What cannot be removed now is removed or replaced by the next update.
  }
}

}  // namespace lkp
