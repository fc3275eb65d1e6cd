#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/exceptions.h"
#include "platform/file_descriptor.h"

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

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  TFileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename is done; a folder that cannot be synced only weakens the crash guarantee.
  if (dir.Get() >= 0) fsync(dir.Get());
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    RaiseOSError(errno, path);
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(file.Get(), buffer, sizeof buffer);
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
  TFileDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
  if (file.Get() < 0) RaiseOSError(errno, path);
  try {
    WriteAll(file.Get(), content, temporary);
    if (fdatasync(file.Get()) != 0) RaiseOSError(errno, temporary);
    if (close(file.Release()) != 0) RaiseOSError(errno, temporary);
    if (rename(temporary.c_str(), path.c_str()) != 0) RaiseOSError(errno, path);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  SyncFolderOf(path);
}

}  // namespace lkp
