#pragma once
// Free and total space of the file system that holds a folder, as this user sees it.

#include <cstdint>
#include <optional>
#include <string>

namespace lkp {

struct TDiskSpace {
  uint64_t free_bytes = 0;   // what this user may still fill (the root reserve left out)
  uint64_t total_bytes = 0;  // what this user can ever fill: the used space and free_bytes
};

// statvfs of `folder` itself; nothing when it cannot be read. The share free_bytes / total_bytes
// is the one `df` shows, so a file system with a large root reserve is not taken as full.
std::optional<TDiskSpace> GetDiskSpace(const std::string& folder);

}  // namespace lkp
