#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"
#include "platform/file_lock.h"

namespace lkp {

TFolderLock::TFolderLock(const std::string& folder) : folder_(folder) {
  fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) RaiseOSError(errno, folder);
}

TFolderLock::~TFolderLock() {
  close(fd_);
}

bool TFolderLock::TryAcquire() {
  if (owned_) return true;
  // flock, since a folder cannot be opened for writing as record locks would need; it belongs
  // to this open description, so two objects exclude each other as two processes do.
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return owned_ = true;
  if (errno == EWOULDBLOCK) return false;
  RaiseOSError(errno, "TFolderLock");
}

bool TFolderLock::StillNamed() const {
  return PathNamesOpenFile(folder_, fd_);
}

void TFolderLock::Release() {
  if (!owned_) return;
  flock(fd_, LOCK_UN);
  owned_ = false;
}

}  // namespace lkp
