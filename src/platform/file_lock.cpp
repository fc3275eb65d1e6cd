#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exceptions.h"

namespace lkp {

TFileLock::TFileLock(std::string lock_path) : path_(std::move(lock_path)) {
  // A holder may remove the file (RemoveLockFile) while we wait on it, so the lock only counts
  // when the path still names the file we locked.
  for (;;) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) RaiseOSError(errno, path_);
    int result;
    do result = flock(fd_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int error = errno;
      close(fd_);
      RaiseOSError(error, path_);
    }
    struct stat locked {};
    struct stat named {};
    if (fstat(fd_, &locked) == 0 && stat(path_.c_str(), &named) == 0 &&
        locked.st_ino == named.st_ino && locked.st_dev == named.st_dev)
      return;
    close(fd_);
  }
}

std::unique_ptr<TFileLock> TFileLock::TryAcquire(const std::string& lock_path) {
  for (;;) {
    const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) RaiseOSError(errno, lock_path);
    int result;
    do result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) return nullptr;
      RaiseOSError(error, lock_path);
    }
    // As in the constructor: a lock on a file its holder has just removed does not count.
    struct stat locked {};
    struct stat named {};
    if (fstat(fd, &locked) == 0 && lstat(lock_path.c_str(), &named) == 0 &&
        locked.st_ino == named.st_ino && locked.st_dev == named.st_dev)
      return std::unique_ptr<TFileLock>(new TFileLock(lock_path, fd));
    close(fd);
  }
}

TFileLock::~TFileLock() {
  close(fd_);
}

void TFileLock::RemoveLockFile() {
  unlink(path_.c_str());
}

bool TryLockOpenFile(int fd, const std::string& path) {
  int result;
  do result = flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  RaiseOSError(errno, path);
}

bool PathNamesOpenFile(const std::string& path, int fd) {
  struct stat open_file {};
  struct stat named {};
  return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 &&
         open_file.st_ino == named.st_ino && open_file.st_dev == named.st_dev;
}

}  // namespace lkp
