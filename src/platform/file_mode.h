#pragma once
// The permissions a file's owner gave it, carried over to the file that replaces it.

namespace lkp {

// Gives the open file `target_fd` the permission bits and the group of the open file
// `source_fd`. A group the caller may not give (EPERM) leaves the target in its own; the
// permission bits then still follow. Raises EOSError.
void CopyModeAndGroup(int source_fd, int target_fd);

}  // namespace lkp
