#include "platform/reg_file_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"
#include "platform/reg_file_cache.h"

namespace lkp {
namespace {

const std::shared_ptr<const TRegValues>& NoValues() {
  static const auto none = std::make_shared<const TRegValues>();
  return none;
}

}  // namespace

TRegFileKey::TRegFileKey(std::string file_path, std::string key_path)
    : file_path_(std::move(file_path)), key_path_(std::move(key_path)) {}

std::shared_ptr<const TRegValues> TRegFileKey::ReadValues() {
  TRegFileCache& cache = TRegFileCache::Instance();
  // Most reads find the file parsed already: then one stat is all they cost.
  struct stat status {};
  if (stat(file_path_.c_str(), &status) == 0) {
    if (auto kept = cache.Find(file_path_, VersionOf(status))) return kept;
  }
  // Without waiting: a pipe in the file's place would hold the open until a writer came.
  TFileDescriptor file(open(file_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno != ENOENT) RaiseOSError(errno, file_path_);
    cache.Forget(file_path_);
    return NoValues();
  }
  const int64_t read_ns = TRegFileCache::WallClockNs();
  if (fstat(file.Get(), &status) != 0) RaiseOSError(errno, file_path_);
  if (S_ISDIR(status.st_mode)) throw ERegFileError(TRegFileFault::kFolder, 0, file_path_);
  if (!S_ISREG(status.st_mode)) throw ERegFileError(TRegFileFault::kNotRegularFile, 0, file_path_);
  const TFileVersion version = VersionOf(status);
  if (auto kept = cache.Find(file_path_, version)) return kept;
  const TFileBytes text =
      ReadRestOf(file.Get(), file_path_, static_cast<size_t>(std::max<off_t>(status.st_size, 0)));
  std::shared_ptr<const TRegValues> values;
  try {
    values = std::make_shared<const TRegValues>(ParseRegFile(text.View()));
  } catch (const ERegFileError& error) {
    throw ERegFileError(error.Fault(), error.Line(), file_path_);
  }
  cache.Keep(file_path_, version, read_ns, values);
  return values;
}

void TRegFileKey::Replace(const TRegValues& values) {
  WriteFileAtomically(file_path_, FormatRegFile(key_path_, values));
  // Just written, so not yet settled (see reg_file_cache.h): the next access reads it.
  TRegFileCache::Instance().Forget(file_path_);
}

// Reads without the lock: a rename replaces the file whole, so a reader never sees a part.
std::shared_ptr<const TRegData> TRegFileKey::Read(const std::string& name) {
  std::shared_ptr<const TRegValues> values = ReadValues();
  const TRegData* data = values->Find(name);
  // Keeps the whole parsed file alive while the caller holds the value.
  return data ? std::shared_ptr<const TRegData>(std::move(values), data) : nullptr;
}

void TRegFileKey::Write(const std::string& name, TRegData data) {
  TFileLock lock(LockPath());
  TRegValues values = *ReadValues();
  values.Set(name, std::move(data));
  Replace(values);
}

void TRegFileKey::WriteAll(std::vector<TRegEntry> entries) {
  TFileLock lock(LockPath());
  TRegValues values = *ReadValues();
  for (TRegEntry& entry : entries) values.Set(entry.name, std::move(entry.data));
  Replace(values);
}

bool TRegFileKey::Delete(const std::string& name) {
  TFileLock lock(LockPath());
  TRegValues values = *ReadValues();
  if (!values.Erase(name)) return false;
  Replace(values);
  return true;
}

void TRegFileKey::CheckUsable() {
  TFileLock lock(LockPath());
  ReadValues();
}

bool TRegFileKey::DeleteFile() {
  TFileLock lock(LockPath());
  TRegFileCache::Instance().Forget(file_path_);
  const bool existed = unlink(file_path_.c_str()) == 0;
  if (!existed && errno != ENOENT) RaiseOSError(errno, file_path_);
  lock.RemoveLockFile();
  return existed;
}

}  // namespace lkp
