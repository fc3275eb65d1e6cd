#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace lkp {

std::optional<TDiskSpace> GetDiskSpace(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  const uint64_t used_blocks = info.f_blocks > info.f_bfree ? info.f_blocks - info.f_bfree : 0;
  return TDiskSpace{static_cast<uint64_t>(info.f_bavail) * info.f_frsize,
                    (used_blocks + info.f_bavail) * info.f_frsize};
}

}  // namespace lkp
