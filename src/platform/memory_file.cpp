/*
 * Copies the bytes into a memfd and names it by its /proc/self/fd path, which opens the bytes only
 * while the descriptor stays open, that is, until the destructor closes it.
 */
#include "platform/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace lkp {

TMemoryFile::TMemoryFile(const std::string& name, std::span<const uint8_t> bytes) {
  fd_ = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd_ < 0) RaiseOSError(errno, name);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes would never advance the loop, so it is reported as ENOSPC instead of
      // being retried.
      const int error = n < 0 ? errno : ENOSPC;
      close(fd_);
      RaiseOSError(error, name);
    }
    done += static_cast<size_t>(n);
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

TMemoryFile::~TMemoryFile() {
  close(fd_);
}

}  // namespace lkp
