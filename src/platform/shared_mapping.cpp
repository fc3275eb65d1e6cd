#include "platform/shared_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/exceptions.h"
#include "platform/user_dirs.h"

namespace lkp {
namespace {

// FNV-1a: a short, stable mark of a folder name.
uint32_t NameMark(const std::string& text) {
  uint32_t mark = 2166136261u;
  for (const char c : text) mark = (mark ^ static_cast<uint8_t>(c)) * 16777619u;
  return mark;
}

// Names are per user and runtime folder, as the named mutexes and message sockets beside them:
// the design's names are per session, and /dev/shm is shared by all users.
std::string ObjectNameOf(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  return "/lkp-" + std::to_string(getuid()) + "-" + std::to_string(NameMark(GetUserRuntimeDir())) +
         "-" + name;
}

void* MapWhole(int fd, size_t size, const std::string& object_name) {
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int error = errno;
  close(fd);
  if (view == MAP_FAILED) RaiseOSError(error, object_name);
  return view;
}

}  // namespace

TSharedMapping::TSharedMapping(std::string object_name, void* view, size_t size, bool creator)
    : object_name_(std::move(object_name)), view_(view), size_(size), creator_(creator) {}

std::unique_ptr<TSharedMapping> TSharedMapping::Create(const std::string& name, size_t size) {
  const std::string object_name = ObjectNameOf(name);
  shm_unlink(object_name.c_str());
  const int fd = shm_open(object_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) RaiseOSError(errno, object_name);
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    close(fd);
    shm_unlink(object_name.c_str());
    RaiseOSError(error, object_name);
  }
  void* view;
  try {
    view = MapWhole(fd, size, object_name);
  } catch (...) {
    shm_unlink(object_name.c_str());
    throw;
  }
  return std::unique_ptr<TSharedMapping>(new TSharedMapping(object_name, view, size, true));
}

std::unique_ptr<TSharedMapping> TSharedMapping::Open(const std::string& name) {
  const std::string object_name = ObjectNameOf(name);
  const int fd = shm_open(object_name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT) return nullptr;
    RaiseOSError(errno, object_name);
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_size <= 0) {
    close(fd);
    return nullptr;
  }
  const auto size = static_cast<size_t>(status.st_size);
  void* view = MapWhole(fd, size, object_name);
  return std::unique_ptr<TSharedMapping>(new TSharedMapping(object_name, view, size, false));
}

TSharedMapping::~TSharedMapping() {
  munmap(view_, size_);
  if (creator_) shm_unlink(object_name_.c_str());
}

}  // namespace lkp
