#include "platform/reg_file_key.h"

#include <unistd.h>

#include <QDateTime>
#include <QtDebug>
#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/file_lock.h"

namespace lkp {

TRegFileKey::TRegFileKey(std::string file_path, std::string key_path)
    : file_path_(std::move(file_path)), key_path_(std::move(key_path)) {}

// Reads without the lock: a rename replaces the file whole, so a reader never sees a part.
TRegValues TRegFileKey::Load() {
  const std::optional<std::string> text = ReadWholeFile(file_path_);
  if (!text) return {};
  try {
    return ParseRegFile(*text);
  } catch (const ERegFileError&) {
    TFileLock lock(LockPath());
    return LoadLocked();
  }
}

TRegValues TRegFileKey::LoadLocked() {
  const std::optional<std::string> text = ReadWholeFile(file_path_);
  if (!text) return {};
  try {
    return ParseRegFile(*text);
  } catch (const ERegFileError& error) {
    const std::string kept =
        file_path_ + ".damaged-" +
        QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz").toStdString();
    if (rename(file_path_.c_str(), kept.c_str()) != 0) RaiseOSError(errno, file_path_);
    qWarning("Settings file %s is damaged (%s); it was kept as %s and defaults apply",
             file_path_.c_str(), error.Message().c_str(), kept.c_str());
    return {};
  }
}

std::optional<TRegData> TRegFileKey::Read(const std::string& name) {
  const TRegValues values = Load();
  if (const TRegData* data = values.Find(name)) return *data;
  return std::nullopt;
}

void TRegFileKey::Write(const std::string& name, TRegData data) {
  TFileLock lock(LockPath());
  TRegValues values = LoadLocked();
  values.Set(name, std::move(data));
  WriteFileAtomically(file_path_, FormatRegFile(key_path_, values));
}

void TRegFileKey::WriteAll(std::vector<TRegEntry> entries) {
  TFileLock lock(LockPath());
  TRegValues values = LoadLocked();
  for (TRegEntry& entry : entries) values.Set(entry.name, std::move(entry.data));
  WriteFileAtomically(file_path_, FormatRegFile(key_path_, values));
}

bool TRegFileKey::Delete(const std::string& name) {
  TFileLock lock(LockPath());
  TRegValues values = LoadLocked();
  if (!values.Erase(name)) return false;
  WriteFileAtomically(file_path_, FormatRegFile(key_path_, values));
  return true;
}

bool TRegFileKey::DeleteFile() {
  TFileLock lock(LockPath());
  const bool existed = unlink(file_path_.c_str()) == 0;
  if (!existed && errno != ENOENT) RaiseOSError(errno, file_path_);
  lock.RemoveLockFile();
  return existed;
}

}  // namespace lkp
