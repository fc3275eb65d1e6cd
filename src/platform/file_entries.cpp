#include "platform/file_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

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

// What a file system answers for a kind of rename or link it does not offer.
bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EPERM;
}

// `to` as a hard link to `from`, then `from` removed; nothing when `to` is taken.
std::optional<bool> LinkAndUnlink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    if (Unsupported(errno)) return std::nullopt;
    RaiseOSError(errno, from);
  }
  if (unlink(from.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    RaiseOSError(error, from);
  }
  return true;
}

// Claims `to` by creating it new, then puts `from` in place of that placeholder of our own.
bool RenameOverPlaceholder(const std::string& from, const std::string& to) {
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    RaiseOSError(errno, to);
  }
  close(fd);
  if (rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    RaiseOSError(error, from);
  }
  return true;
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

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (!Unsupported(errno)) RaiseOSError(errno, from);
  if (const std::optional<bool> linked = LinkAndUnlink(from, to)) return *linked;
  return RenameOverPlaceholder(from, to);
}

}  // namespace lkp
