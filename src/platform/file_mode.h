#pragma once
// The permissions a file's owner gave it, carried over to the file that replaces it.

#include <string>

namespace lkp {

// Gives the open file `target_fd` the permission bits and the group of the open file
// `source_fd`. A group the caller may not give (EPERM) leaves the target in its own; the
// permission bits then still follow. Raises EOSError.
void CopyModeAndGroup(int source_fd, int target_fd);

// The same from the regular file at `path`; nothing when there is none. With `follow_links` a link
// gives what the file it leads to has; without, a link gives nothing. Raises EOSError.
void CopyModeAndGroupOf(const std::string& path, int target_fd, bool follow_links);

}  // namespace lkp
