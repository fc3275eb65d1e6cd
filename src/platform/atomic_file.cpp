#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file_descriptor.h"
#include "platform/file_mode.h"

namespace lkp {
namespace {

void WriteAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno, path);
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
}

void CopyContent(int from, int to, const std::string& source, const std::string& target) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t count = read(from, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno, source);
    }
    if (count == 0) return;
    WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(count)), target);
  }
}

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  TFileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename is done; a folder that cannot be synced only weakens the crash guarantee.
  if (dir.Get() >= 0) fsync(dir.Get());
}

// Gives the new file `fd` the permissions and group of the file at `path`, when there is one.
void KeepModeOf(const std::string& path, int fd) {
  try {
    CopyModeAndGroupOf(path, fd, true);
  } catch (const EOSError& error) {
    RaiseOSError(error.ErrorCode(), path);
  }
}

// The new file's descriptor when `keep_locked`, else -1. A data file its writer keeps open is
// the user's, who may have opened it to a group: it keeps what they gave it. Settings files
// stay their owner's alone.
int WriteAtomically(const std::string& path, std::string_view content, bool keep_locked) {
  std::string temporary = path + ".XXXXXX";
  TFileDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
  if (file.Get() < 0) RaiseOSError(errno, path);
  // Failures name the file the user knows: the temporary one is gone by the time they read it.
  try {
    if (keep_locked) KeepModeOf(path, file.Get());
    WriteAll(file.Get(), content, path);
    if (fdatasync(file.Get()) != 0) RaiseOSError(errno, path);
    // Locked before it has a name others could open.
    if (keep_locked && flock(file.Get(), LOCK_EX | LOCK_NB) != 0) RaiseOSError(errno, path);
    if (!keep_locked && close(file.Release()) != 0) RaiseOSError(errno, path);
    if (rename(temporary.c_str(), path.c_str()) != 0) RaiseOSError(errno, path);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  SyncFolderOf(path);
  return keep_locked ? file.Release() : -1;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Not waiting: a FIFO of the name would hold the caller until a writer came.
  TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    RaiseOSError(errno, path);
  }
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) RaiseOSError(errno, path);
  if (!S_ISREG(status.st_mode)) throw EOSError(path + ": not a regular file", EINVAL);
  fcntl(file.Get(), F_SETFL, O_RDONLY);
  return std::string(
      ReadRestOf(file.Get(), path, static_cast<size_t>(std::max<off_t>(status.st_size, 0))).View());
}

TFileBytes ReadRestOf(int fd, const std::string& path, size_t size_hint) {
  // One byte more than expected, so that a file that grew meanwhile is still read whole.
  size_t capacity = size_hint + 1;
  TFileBytes bytes;
  bytes.data_.reset(new char[capacity]);
  for (;;) {
    if (bytes.size_ == capacity) {
      capacity *= 2;
      std::unique_ptr<char[]> larger(new char[capacity]);
      std::copy_n(bytes.data_.get(), bytes.size_, larger.get());
      bytes.data_ = std::move(larger);
    }
    const ssize_t count = read(fd, bytes.data_.get() + bytes.size_, capacity - bytes.size_);
    if (count < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno, path);
    }
    if (count == 0) break;
    bytes.size_ += static_cast<size_t>(count);
  }
  return bytes;
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
  WriteAtomically(path, content, false);
}

int WriteLockedFileAtomically(const std::string& path, std::string_view content) {
  return WriteAtomically(path, content, true);
}

void CopyFileAtomically(const std::string& source, const std::string& destination, bool replace) {
  const std::string context = source + " -> " + destination;
  TFileDescriptor from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.Get() < 0) RaiseOSError(errno, context);
  struct stat source_status {};
  if (fstat(from.Get(), &source_status) != 0) RaiseOSError(errno, context);
  if (S_ISDIR(source_status.st_mode)) RaiseOSError(EISDIR, context);
  if (!S_ISREG(source_status.st_mode)) RaiseOSError(EINVAL, context);

  struct stat target_status {};
  if (stat(destination.c_str(), &target_status) == 0) {
    if (target_status.st_dev == source_status.st_dev &&
        target_status.st_ino == source_status.st_ino) {
      throw EOSError(context + ": a file cannot be copied onto itself", EINVAL);
    }
    if (!replace) RaiseOSError(EEXIST, context);
  }

  std::string temporary = destination + ".XXXXXX";
  TFileDescriptor to(mkostemp(temporary.data(), O_CLOEXEC));
  if (to.Get() < 0) RaiseOSError(errno, context);
  try {
    if (fchmod(to.Get(), source_status.st_mode & 07777) != 0) RaiseOSError(errno, destination);
    CopyContent(from.Get(), to.Get(), source, destination);
    if (fdatasync(to.Get()) != 0) RaiseOSError(errno, destination);
    if (close(to.Release()) != 0) RaiseOSError(errno, destination);
    if (replace) {
      if (rename(temporary.c_str(), destination.c_str()) != 0) RaiseOSError(errno, context);
    } else {
      // A hard link never replaces a file that appeared meanwhile.
      if (link(temporary.c_str(), destination.c_str()) != 0) RaiseOSError(errno, context);
      unlink(temporary.c_str());
    }
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  SyncFolderOf(destination);
}

}  // namespace lkp
