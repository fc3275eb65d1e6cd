#pragma once
// A file system of a few megabytes of its own (tmpfs) on an empty folder for the life of the
// object, so that free space, a full disk and the free-space floor are real. Mounting needs the
// right to (root, or CAP_SYS_ADMIN): without it Mounted() is false and a test skips.

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <string>
#include <utility>

namespace lkp::test {

class SmallVolume {
 public:
  SmallVolume(std::string folder, int64_t bytes) : folder_(std::move(folder)) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ =
        ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  // Detached: a file still open on it does not keep it from going.
  ~SmallVolume() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool Mounted() const { return mounted_; }
  // The share of the volume still free, in whole percent, as `df` shows it.
  int FreePercent() const {
    struct statvfs figures {};
    if (::statvfs(folder_.c_str(), &figures) != 0 || figures.f_blocks == 0) return -1;
    return static_cast<int>(figures.f_bavail * 100 / figures.f_blocks);
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace lkp::test
