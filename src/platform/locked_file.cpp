#include "platform/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"

namespace lkp {
namespace {

// Another writer may create or replace the file between our look and our lock; a few rounds
// settle it.
constexpr int kOpenAttempts = 5;

void CheckKind(const struct stat& status, const std::string& path, int64_t max_bytes) {
  if (!S_ISREG(status.st_mode)) throw EOSError(path + " is not a regular file", EINVAL);
  if (status.st_size > max_bytes)
    throw EOSError(path + " is larger than " + std::to_string(max_bytes) + " bytes", EFBIG);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

TLockedFile::TLockedFile(std::string path, int64_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    struct stat named {};
    if (stat(path_.c_str(), &named) != 0) {
      if (errno != ENOENT) RaiseOSError(errno, path_);
      // Creating the file would put it in the place of a link whose file is gone.
      if (lstat(path_.c_str(), &named) == 0 && S_ISLNK(named.st_mode))
        throw EOSError(path_ + " links to a file that does not exist", ENOENT);
      TFileDescriptor created(WriteLockedFileAtomically(path_, {}));
      if (stat(path_.c_str(), &named) == 0 && S_ISREG(named.st_mode)) {
        struct stat ours {};
        if (fstat(created.Get(), &ours) == 0 && SameFile(ours, named)) {
          fd_ = created.Release();
          return;
        }
      }
      continue;
    }
    // Looked at before opening: opening a device or a pipe can have effects of its own.
    CheckKind(named, path_, max_bytes_);
    TFileDescriptor opened(open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (opened.Get() < 0) RaiseOSError(errno, path_);
    struct stat status {};
    if (fstat(opened.Get(), &status) != 0) RaiseOSError(errno, path_);
    CheckKind(status, path_, max_bytes_);
    if (flock(opened.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) throw EOSError(path_ + " is in use by another program", EBUSY);
      RaiseOSError(errno, path_);
    }
    // A file replaced while we locked it is no longer the one the path names.
    if (stat(path_.c_str(), &named) == 0 && SameFile(status, named)) {
      fd_ = opened.Release();
      return;
    }
  }
  throw EOSError(path_ + " keeps changing while it is opened", EAGAIN);
}

TLockedFile::~TLockedFile() {
  close(fd_);
}

bool TLockedFile::StillNamed() const {
  return PathNamesOpenFile(path_, fd_);
}

std::string TLockedFile::ReadAll() const {
  struct stat status {};
  if (fstat(fd_, &status) != 0) RaiseOSError(errno, path_);
  CheckKind(status, path_, max_bytes_);
  std::string content(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t count =
        pread(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (count < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno, path_);
    }
    if (count == 0) break;  // cut meanwhile by a writer that ignores the lock
    done += static_cast<size_t>(count);
  }
  content.resize(done);
  return content;
}

void TLockedFile::WriteAt(int64_t offset, std::string_view bytes) {
  struct stat status {};
  if (fstat(fd_, &status) != 0) RaiseOSError(errno, path_);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (offset + static_cast<int64_t>(bytes.size()) > status.st_size)
        (void)!ftruncate(fd_, status.st_size);
      RaiseOSError(error, path_);
    }
    done += static_cast<size_t>(count);
  }
}

void TLockedFile::Sync() {
  if (fdatasync(fd_) != 0) RaiseOSError(errno, path_);
}

std::string TLockedFile::ReplacedPath() const {
  struct stat named {};
  if (lstat(path_.c_str(), &named) != 0) RaiseOSError(errno, path_);
  if (!S_ISLNK(named.st_mode)) return path_;
  // The user keeps the file elsewhere: the file the link leads to is replaced, never the link.
  char* resolved = realpath(path_.c_str(), nullptr);
  if (!resolved) RaiseOSError(errno, path_);
  const std::string target(resolved);
  free(resolved);
  struct stat ours {};
  if (stat(target.c_str(), &named) != 0 || fstat(fd_, &ours) != 0 || !SameFile(named, ours))
    throw EOSError(path_ + " now links to another file; it is left as it is", ESTALE);
  return target;
}

void TLockedFile::ReplaceAll(std::string_view content) {
  const int replaced = WriteLockedFileAtomically(ReplacedPath(), content);
  close(fd_);
  fd_ = replaced;
}

}  // namespace lkp
