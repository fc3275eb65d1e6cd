#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/exceptions.h"

namespace lkp {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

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

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename is done; a folder that cannot be synced only weakens the crash guarantee.
  if (dir.get() >= 0) fsync(dir.get());
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    RaiseOSError(errno, path);
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno, path);
    }
    if (count == 0) return content;
    content.append(buffer, static_cast<size_t>(count));
  }
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
  std::string temporary = path + ".XXXXXX";
  Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) RaiseOSError(errno, path);
  try {
    WriteAll(file.get(), content, temporary);
    if (fdatasync(file.get()) != 0) RaiseOSError(errno, temporary);
    if (close(file.Release()) != 0) RaiseOSError(errno, temporary);
    if (rename(temporary.c_str(), path.c_str()) != 0) RaiseOSError(errno, path);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  SyncFolderOf(path);
}

}  // namespace lkp
