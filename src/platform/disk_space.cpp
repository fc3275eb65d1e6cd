/*
 * Turns statvfs figures into the space an ordinary user sees, leaving root's reserve out of both
 * free and total. A replacement query set through SetFileSystemQuery can stand in for the system
 * calls. It is stored and called under one mutex, which both getters hold for the whole query.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <mutex>

namespace lkp {
namespace {

TFileSystemFigures FiguresOf(const struct statvfs& info) {
  return TFileSystemFigures{info.f_frsize, info.f_blocks, info.f_bfree, info.f_bavail};
}

std::optional<TFileSystemFigures> QueryFileSystem(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return FiguresOf(info);
}

std::optional<TFileSystemFigures> QueryFileSystemOfOpenFile(int fd) {
  struct statvfs info {};
  if (::fstatvfs(fd, &info) != 0) return std::nullopt;
  return FiguresOf(info);
}

// The user's share of the figures: root's reserve is neither free nor part of the total.
std::optional<TDiskSpace> SpaceOf(const std::optional<TFileSystemFigures>& figures) {
  if (!figures) return std::nullopt;
  // This guards against free exceeding total, which would otherwise wrap the unsigned subtraction.
  const uint64_t used_blocks = figures->total_blocks > figures->free_blocks
                                   ? figures->total_blocks - figures->free_blocks
                                   : 0;
  // With 4096-byte blocks, 1000 total, 100 free and 50 available, 900 are used: free is 50 blocks
  // (204800 bytes) and total is 950 blocks.
  return TDiskSpace{figures->available_blocks * figures->block_bytes,
                    (used_blocks + figures->available_blocks) * figures->block_bytes};
}

std::mutex query_lock;
TFileSystemQuery stand_in;  // under query_lock

}  // namespace

void SetFileSystemQuery(TFileSystemQuery query) {
  std::lock_guard lock(query_lock);
  stand_in = std::move(query);
}

std::optional<TDiskSpace> GetDiskSpace(const std::string& folder) {
  std::lock_guard lock(query_lock);
  return SpaceOf(stand_in ? stand_in(folder) : QueryFileSystem(folder));
}

std::optional<TDiskSpace> GetDiskSpaceOfOpenFile(int fd, const std::string& folder) {
  std::lock_guard lock(query_lock);
  return SpaceOf(stand_in ? stand_in(folder) : QueryFileSystemOfOpenFile(fd));
}

}  // namespace lkp
