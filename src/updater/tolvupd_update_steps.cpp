/*
 * Carries out the system steps the version manager calls through the virtual TUpdateSteps
 * interface. These cover probing the caller's mutex, pauses that let messages run, the folder
 * lock, and creating, syncing, removing, linking and renaming files. They also start the program
 * and return a watch over how it ends. Filesystem calls report through std::error_code, and Check
 * turns a set code into an OS error that names the path concerned, which the manager's retry loops
 * catch.
 */
#include "updater/tolvupd_update_steps.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/message_wait.h"
#include "platform/exceptions.h"
#include "platform/named_mutex.h"
#include "platform/process.h"

namespace lkp {

namespace fs = std::filesystem;

namespace {

void Check(const std::error_code& error, const std::string& context) {
  // The context names the path a step failed on: for a rename that is the target, and for a link
  // the new name.
  if (error) RaiseOSError(error.value(), context);
}

}  // namespace

bool TUpdateSteps::MutexExists(const std::string& name) {
  return TNamedMutex::Exists(name);
}

void TUpdateSteps::Pause(uint32_t ms) {
  // Messages run before the sleep, so a shown window stays responsive across every poll.
  ProcessPendingMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<TFileLock> TUpdateSteps::TryLock(const std::string& lock_path) {
  return TFileLock::TryAcquire(lock_path);
}

std::unique_ptr<TFileStream> TUpdateSteps::CreateProgramFile(const std::string& path,
                                                             const std::string& model) {
  std::error_code error;
  // The model's permissions are read before anything is removed, so a missing model raises here
  // and leaves `path` untouched.
  const fs::perms mode = fs::status(model, error).permissions();
  Check(error, model);
  // A missing `path` is no error, since RemoveFile treats it as already removed.
  RemoveFile(path);
  auto file = std::make_unique<TFileStream>(path, fmCreateNew);
  // perms::all masks to the read, write and execute bits of owner, group and others, so setuid,
  // setgid and sticky bits of the model are not copied.
  file->SetPermissions(static_cast<unsigned>(mode & fs::perms::all));
  return file;
}

void TUpdateSteps::SyncProgramFile(TFileStream& file) {
  file.Flush();
}

void TUpdateSteps::RemoveFile(const std::string& path) {
  std::error_code error;
  // fs::remove on a missing name returns false without setting the error code, which is why a
  // missing file counts as removed; on a symbolic link it removes the link itself.
  fs::remove(path, error);
  Check(error, path);
}

void TUpdateSteps::LinkFile(const std::string& existing, const std::string& link) {
  std::error_code error;
  // create_hard_link sets an error when `link` already exists, so callers must remove that name
  // first.
  fs::create_hard_link(existing, link, error);
  Check(error, link);
}

void TUpdateSteps::RenameFile(const std::string& from, const std::string& to) {
  std::error_code error;
  // On POSIX a rename replaces an existing `to` in one step.
  fs::rename(from, to, error);
  Check(error, to);
}

TProgramWatch TUpdateSteps::StartProgram(const std::string& path) {
  // The watch captures the process information by value, so it stays usable after StartProgram
  // returns.
  const TProcessInformation child = RunProcess(path, {}, false, true, TChildStreams::csNull);
  return [child]() -> std::optional<TProgramEnd> {
    const std::optional<int> exit_code = child.ExitCode();
    // No exit code yet means the child is still running.
    if (!exit_code) return std::nullopt;
    return TProgramEnd{*exit_code, child.EndSignal()};
  };
}

}  // namespace lkp
