#pragma once
// Free and total space of the file system that holds a folder, as this user sees it.

#include <cstdint>
#include <functional>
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
// The same for the file system of the open file `fd` (fstatvfs), which holds the file wherever it
// was moved meanwhile; `folder`, where it was opened, is what a stand-in query is asked.
std::optional<TDiskSpace> GetDiskSpaceOfOpenFile(int fd, const std::string& folder);

// The figures statvfs gives of a file system, in blocks of `block_bytes`.
struct TFileSystemFigures {
  uint64_t block_bytes = 0;
  uint64_t total_blocks = 0;
  uint64_t free_blocks = 0;       // root's reserve included
  uint64_t available_blocks = 0;  // what this user may fill
};
using TFileSystemQuery =
    std::function<std::optional<TFileSystemFigures>(const std::string& folder)>;

// Makes GetDiskSpace take its figures from `query` in place of statvfs (an empty one: statvfs
// again), so that a test can make any disk as full as it needs.
void SetFileSystemQuery(TFileSystemQuery query);

}  // namespace lkp
