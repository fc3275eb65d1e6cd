#pragma once
// Permissions and group of files that take another file's place.

namespace lkp {

// Gives the open file `target_fd` the permission bits and the group of the open file `source_fd`,
// so that a file written anew in another's place is shared as that one was. A group this user may
// not give (EPERM) stays as it is; raises EOSError for other failures.
void CopyModeAndGroup(int source_fd, int target_fd);

}  // namespace lkp
