#include "console/settings/lkpcon_data_folder.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/file_tools.h"
#include "platform/exceptions.h"
#include "platform/folder_lock.h"

namespace lkp {
namespace {

std::string Ensured(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) RaiseOSError(error.value(), path);
  return path;
}

std::string MadeDataFolder() {
  return Ensured(DataFolderPath());
}

std::unique_ptr<TFolderLock> LockedFolder(const std::string& folder) {
  auto lock = std::make_unique<TFolderLock>(folder);
  if (!lock->TryAcquire()) throw EDataFolderInUse(folder);
  return lock;
}

// The data folder this process holds; its path is kept from the hold on.
struct THeldDataFolder {
  std::mutex mutex;
  std::string path;
  std::unique_ptr<TFolderLock> lock;
};

THeldDataFolder& HeldDataFolder() {
  static THeldDataFolder held;
  return held;
}

// Makes the data folder where missing and holds it. Raises EOSError; the old hold then stays,
// so that the next call tries again.
void Hold(THeldDataFolder& held) {
  const std::string path = MadeDataFolder();
  held.lock = LockedFolder(path);
  held.path = path;
}

}  // namespace

EDataFolderInUse::EDataFolderInUse(const std::string& folder)
    : EOSError("Another Larkos Pro Console uses the data folder " + folder, EBUSY),
      folder_(folder) {}

std::string GetDataFolder() {
  THeldDataFolder& held = HeldDataFolder();
  std::lock_guard guard(held.mutex);
  if (!held.lock) return MadeDataFolder();
  // Deleted or replaced during the run: ours again before anything goes into it.
  if (!held.lock->StillNamed()) Hold(held);
  return held.path;
}

void HoldDataFolder() {
  THeldDataFolder& held = HeldDataFolder();
  std::lock_guard guard(held.mutex);
  if (!held.lock || !held.lock->Owned() || !held.lock->StillNamed()) Hold(held);
}

void ReleaseDataFolder() {
  THeldDataFolder& held = HeldDataFolder();
  std::lock_guard guard(held.mutex);
  // The folder stays watched: the last lines of the run never go into one made again unheld,
  // which may be the next console's by then.
  if (held.lock) held.lock->Release();
}

std::string DataFolderPath() {
  return JoinPath(GetTempDir(), "_ostrevik_cz_lkpcon") + "/";
}

std::string GetUpdateFolder() {
  return Ensured(JoinPath(GetDataFolder(), "upd"));
}

std::string GetDefaultRecordFolder() {
  return Ensured(JoinPath(GetDataFolder(), "frms"));
}

bool FolderExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace lkp
