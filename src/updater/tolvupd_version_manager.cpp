#include "updater/tolvupd_version_manager.h"

#include <filesystem>

#include "base/dm_base_lang.h"
#include "base/file_tools.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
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

std::string DottedVersion(const TVersionParts& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
         "." + std::to_string(v.build);
}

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
  if (progress) progress(*this, LangText(kTextPreparing), {}, 0);
  const auto invalid = [&](const std::string& which) {
    return Exception(LangText(kTextInvalidParameter) + which + "\r\n>> " + CommandLine(arguments));
  };
  if (arguments.size() != kUpdaterArgumentCount) throw invalid("");
  const TUpdaterParameters parameters = ParseUpdaterParameters(arguments);
  if (!fs::is_directory(parameters.update_folder)) throw invalid(" [2]");
  if (LanguageModule()) LanguageModule()->SetLanguage(static_cast<uint16_t>(parameters.language));
  if (!fs::exists(parameters.program)) throw invalid(" [1]");
  SetProgramPath(parameters.program);
  if (start) start(*this);

  std::unique_ptr<TFileLock> lock;
  if (!LockProgramFolder(parameters.program, steps, lock)) {
    const std::string folder = fs::path(parameters.program).parent_path().string();
    if (message) {
      message(*this,
              Localized("Another update runs in the folder " + folder + "; nothing was updated",
                        "Ve složce " + folder + " běží jiná aktualizace; nic nebylo aktualizováno"),
              0);
    }
    return TUpdateOutcome::kAnotherUpdate;
  }
  const TVersionParts local = ReadFileVersion(parameters.program).value_or(TVersionParts{});
  const std::string package = ChoosePackage(parameters, local, steps);
  if (!WaitForCaller(parameters.mutex_name, steps)) {
    if (message) {
      message(*this,
              Localized("The program did not end within 20 s; nothing was updated",
                        "Program neskončil do 20 s; nic nebylo aktualizováno"),
              0);
    }
    return TUpdateOutcome::kCallerStillRunning;
  }

  if (package.empty()) {
    steps.StartProgram(parameters.program);
    if (progress) progress(*this, "", {}, -1);
    return TUpdateOutcome::kUnchanged;
  }
  const std::string problem = ProgramFolderProblem();
  if (!problem.empty()) return KeepOldProgram(problem, parameters.program, message, steps);
  const std::string new_file = parameters.program + ".tmp";
  UnpackPackage(package, parameters.program, new_file, progress, steps);
  try {
    ReplaceProgram(parameters.program, new_file, steps);
  } catch (const Exception& error) {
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
  try {
    steps.StartProgram(program);
    return TUpdateOutcome::kUpdated;
  } catch (const Exception& error) {
    // The exec itself failed: the previous program is whole in ".old" and goes back, and the
    // package goes, as one that cannot run here.
    Retry([&] { steps.RenameFile(program + ".old", program); }, kFileStepWaitMs, steps);
    RemoveQuietly(package, steps);
    return KeepOldProgram(error.Message(), program, message, steps);
  }
}

bool Tdm_UpdaterVersionManager::LockProgramFolder(const std::string& program, TUpdateSteps& steps,
                                                  std::unique_ptr<TFileLock>& lock) {
  const std::string lock_path = JoinPath(fs::path(program).parent_path().string(), kLockFileName);
  const int64_t start = MonotonicMs();
  for (;;) {
    try {
      lock = steps.TryLock(lock_path);
    } catch (const EOSError&) {
      // A folder that cannot hold the lock file cannot take a new program either; that is told
      // later, and the program is started as it is.
      return true;
    }
    if (lock) return true;
    if (MonotonicMs() - start >= kFolderLockWaitMs) return false;
    steps.Pause(kPollMs);
  }
}

std::string Tdm_UpdaterVersionManager::Localized(const std::string& english,
                                                 const std::string& czech) const {
  return LanguageModule() != nullptr && LanguageModule()->IsCzech() ? czech : english;
}

TUpdateOutcome Tdm_UpdaterVersionManager::KeepOldProgram(const std::string& error,
                                                         const std::string& program,
                                                         const TMessageEvent& message,
                                                         TUpdateSteps& steps) {
  if (message) message(*this, error, 0);
  steps.StartProgram(program);
  return TUpdateOutcome::kReplaceFailed;
}

std::string Tdm_UpdaterVersionManager::ChoosePackage(const TUpdaterParameters& parameters,
                                                     const TVersionParts& local,
                                                     TUpdateSteps& steps) {
  TStringList names;
  ListFiles(JoinPath(parameters.update_folder, "*.upd"), 0, names);
  for (int i = 0; i < names.Count(); ++i) {
    const std::string path = JoinPath(parameters.update_folder, names[i]);
    TUpdatePackageHeader header;
    try {
      TFileStream file(path, fmOpenRead);
      if (file.Size() < kUpdatePackageHeaderSize) continue;
      header = ReadUpdatePackageHeader(file);
    } catch (const EStreamError&) {
      continue;  // unreadable: not ours to judge
    }
    if (header.magic != kUpdatePackageMagic || header.product != parameters.product) continue;
    if (CompareUpdateVersion(local, header.version, parameters.mode)) return path;
    RemoveQuietly(path, steps);
  }
  return {};
}

bool Tdm_UpdaterVersionManager::WaitForCaller(const std::string& mutex_name, TUpdateSteps& steps) {
  const int64_t start = MonotonicMs();
  while (steps.MutexExists(mutex_name)) {
    if (MonotonicMs() - start >= kCallerWaitMs) return false;
    steps.Pause(kPollMs);
  }
  return true;
}

void Tdm_UpdaterVersionManager::UnpackPackage(const std::string& package,
                                              const std::string& program,
                                              const std::string& new_file,
                                              const TProgressEvent& progress, TUpdateSteps& steps) {
  try {
    TFileStream source(package, fmOpenRead);
    const TUpdatePackageHeader header = ReadUpdatePackageHeader(source);
    if (header.magic != kUpdatePackageMagic) throw Exception(LangText(kTextUnknownFormat));
    if (header.format_version != kUpdatePackageFormat)
      throw Exception(LangText(kTextUnsupportedVersion));
    if (progress) progress(*this, LangText(kTextLoading), {}, source.Size() - source.Position());
    std::unique_ptr<TFileStream> target;
    const int64_t first_try = MonotonicMs();
    while (!target) {
      try {
        target = steps.CreateProgramFile(new_file, program);
      } catch (const Exception&) {
        if (MonotonicMs() - first_try >= kCreateFileWaitMs) throw;
        steps.Pause(kPollMs);
      }
    }
    UnpackUpdatePackage(source, *target, [&](int64_t count) {
      if (progress) progress(*this, "", {}, count);
    });
    steps.SyncProgramFile(*target);
    target.reset();
    CheckUnpackedProgram(new_file, header.version);
  } catch (...) {
    RemoveQuietly(new_file, steps);
    RemoveQuietly(package, steps);
    throw;
  }
}

void Tdm_UpdaterVersionManager::CheckUnpackedProgram(const std::string& new_file,
                                                     const TVersionParts& version) {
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
  if (carried != version) {
    const std::string named = DottedVersion(version);
    const std::string found = carried ? DottedVersion(*carried) : Localized("none", "žádnou");
    throw Exception(
        Localized("The program in the package has version " + found + ", not " + named +
                      " as the package says",
                  "Program v balíku má verzi " + found + ", ne " + named + ", jak uvádí balík"));
  }
}

void Tdm_UpdaterVersionManager::ReplaceProgram(const std::string& program,
                                               const std::string& new_file, TUpdateSteps& steps) {
  const std::string old_file = program + ".old";
  Retry([&] { steps.RemoveFile(old_file); }, kFileStepWaitMs, steps);
  Retry([&] { steps.LinkFile(program, old_file); }, kFileStepWaitMs, steps);
  Retry([&] { steps.RenameFile(new_file, program); }, kFileStepWaitMs, steps);
}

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
