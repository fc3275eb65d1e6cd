#pragma once
// Free and total space of the file system that holds a folder.

#include <cstdint>
#include <optional>
#include <string>

namespace lkp {

struct TDiskSpace {
  uint64_t free_bytes = 0;  // available to this user (without the root reserve)
  uint64_t total_bytes = 0;
};

// statvfs of `folder` itself; nothing when it cannot be read.
std::optional<TDiskSpace> GetDiskSpace(const std::string& folder);

}  // namespace lkp
