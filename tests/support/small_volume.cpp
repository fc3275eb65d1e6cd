/*
 * Mounts a tmpfs of the requested size on a temporary folder when the process may mount. It fills
 * or frees space with a single filler file to set how much stays free. Space is measured with
 * statvfs, counting the blocks available to unprivileged users.
 */
#include "support/small_volume.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdexcept>

namespace lkp::test {

SmallVolume::SmallVolume(int64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ =
      mount("lkp-test", dir_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallVolume::~SmallVolume() {
  if (mounted_) umount2(dir_.Path().c_str(), MNT_DETACH);
}

void SmallVolume::FillUntilFree(int free_percent) {
  struct statvfs info {};
  if (statvfs(dir_.Path().c_str(), &info) != 0) throw std::runtime_error("statvfs failed");
  const auto block = static_cast<int64_t>(info.f_frsize);
  const int64_t keep = static_cast<int64_t>(info.f_blocks) * free_percent / 100;
  // Example: 1000 blocks of 4096 bytes with 300 available and free_percent 10 keeps 100 blocks
  // free and fills 200 blocks, that is 819200 bytes.
  const int64_t fill = (static_cast<int64_t>(info.f_bavail) - keep) * block;
  if (fill <= 0) return;
  // O_EXCL makes a second fill without FreeFilled in between fail to open, which throws.
  const int fd = open(File("filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool filled = fd >= 0 && fallocate(fd, 0, 0, fill) == 0;
  if (fd >= 0) close(fd);
  if (!filled) throw std::runtime_error("the volume could not be filled");
}

void SmallVolume::FreeFilled() {
  unlink(File("filler").c_str());
}

int SmallVolume::FreePercent() const {
  struct statvfs info {};
  if (statvfs(dir_.Path().c_str(), &info) != 0 || info.f_blocks == 0) return -1;
  // Example: 250 available of 1000 blocks gives 25; integer division rounds down.
  return static_cast<int>(info.f_bavail * 100 / info.f_blocks);
}

}  // namespace lkp::test
