/*
 * Carries a file's permission bits and group over to an open target file. The path form opens the
 * source with O_PATH, follows or refuses a final link as asked, and calls the descriptor form only
 * for a regular file.
 */
#include "platform/file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"
#include "platform/file_descriptor.h"

namespace lkp {

void CopyModeAndGroup(int source_fd, int target_fd) {
  struct stat source {};
  if (fstat(source_fd, &source) != 0) RaiseOSError(errno, "fstat");
  // The group first: a change of group may clear the set-group-id bit that the mode then gives.
  if (fchown(target_fd, static_cast<uid_t>(-1), source.st_gid) != 0 && errno != EPERM)
    RaiseOSError(errno, "fchown");
  // The mask keeps the permission, set-id and sticky bits and drops the file-type bits.
  if (fchmod(target_fd, source.st_mode & 07777) != 0) RaiseOSError(errno, "fchmod");
}

void CopyModeAndGroupOf(const std::string& path, int target_fd, bool follow_links) {
  const TFileDescriptor source(
      open(path.c_str(), O_PATH | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW)));
  if (source.Get() < 0) {
    if (errno == ENOENT) return;
    RaiseOSError(errno, path);
  }
  struct stat status {};
  if (fstat(source.Get(), &status) != 0) RaiseOSError(errno, path);
  if (S_ISREG(status.st_mode)) CopyModeAndGroup(source.Get(), target_fd);
}

}  // namespace lkp
