#include "platform/file_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace lkp {

void CopyModeAndGroup(int source_fd, int target_fd) {
  struct stat source {};
  if (fstat(source_fd, &source) != 0) RaiseOSError(errno);
  if (fchown(target_fd, static_cast<uid_t>(-1), source.st_gid) != 0 && errno != EPERM)
    RaiseOSError(errno);
  // After the group: a change of group may clear the set-group-ID bit.
  if (fchmod(target_fd, source.st_mode & 07777) != 0) RaiseOSError(errno);
}

}  // namespace lkp
