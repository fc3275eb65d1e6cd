#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <mutex>

namespace lkp {
namespace {

std::optional<TFileSystemFigures> QueryFileSystem(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return TFileSystemFigures{info.f_frsize, info.f_blocks, info.f_bfree, info.f_bavail};
}

std::mutex query_lock;
TFileSystemQuery stand_in;  // under query_lock

}  // namespace

void SetFileSystemQuery(TFileSystemQuery query) {
  std::lock_guard lock(query_lock);
  stand_in = std::move(query);
}

std::optional<TDiskSpace> GetDiskSpace(const std::string& folder) {
  std::optional<TFileSystemFigures> figures;
  {
    std::lock_guard lock(query_lock);
    figures = stand_in ? stand_in(folder) : QueryFileSystem(folder);
  }
  if (!figures) return std::nullopt;
  const uint64_t used_blocks = figures->total_blocks > figures->free_blocks
                                   ? figures->total_blocks - figures->free_blocks
                                   : 0;
  return TDiskSpace{figures->available_blocks * figures->block_bytes,
                    (used_blocks + figures->available_blocks) * figures->block_bytes};
}

}  // namespace lkp
