#pragma once
// An exclusive lock on a lock file, held for the object's life, that serialises the
// read-change-write cycles of processes and threads on the file it guards.

#include <memory>
#include <string>

namespace lkp {

class TFileLock {
 public:
  // Waits until the lock is free; creates the lock file when missing. Raises EOSError.
  explicit TFileLock(std::string lock_path);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // The lock when it is free at this moment, else null; creates the lock file when missing and
  // never follows a link in its place. Raises EOSError.
  static std::unique_ptr<TFileLock> TryAcquire(const std::string& lock_path);

  // Removes the lock file while still holding it; a waiter then takes the lock of a fresh file.
  void RemoveLockFile();

 private:
  TFileLock(std::string lock_path, int locked_fd) : path_(std::move(lock_path)), fd_(locked_fd) {}

  std::string path_;
  int fd_ = -1;
};

// An exclusive lock (flock) on the open file `fd`, held until that descriptor is closed: another
// open of the same file that asks for it, in this process or another, is refused. False when
// another holds it; raises EOSError for other failures.
bool TryLockOpenFile(int fd, const std::string& path);
// Whether `path` still names the open file `fd`: it was neither removed nor replaced.
bool PathNamesOpenFile(const std::string& path, int fd);

}  // namespace lkp
