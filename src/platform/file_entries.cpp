#include "platform/file_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace lkp {

namespace {

TEntryStatus StatusOf(const struct stat& status) {
  TEntryStatus entry;
  if (S_ISREG(status.st_mode)) {
    entry.kind = TEntryKind::kRegular;
  } else if (S_ISDIR(status.st_mode)) {
    entry.kind = TEntryKind::kDirectory;
  } else if (S_ISLNK(status.st_mode)) {
    entry.kind = TEntryKind::kSymbolicLink;
  } else {
    entry.kind = TEntryKind::kOther;
  }
  entry.write_time = UnixToDateTime(status.st_mtime);
  return entry;
}

}  // namespace

TEntryStatus GetEntryStatus(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return {};
  return StatusOf(status);
}

TEntryStatus GetTargetStatus(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return StatusOf(status);
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

void DeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) RaiseOSError(errno, path);
}

}  // namespace lkp
