#include "platform/shared_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/bus_error_guard.h"
#include "platform/exceptions.h"
#include "platform/user_dirs.h"

namespace lkp {
namespace {

// The design's names are per session, and /dev/shm is shared by all users: a name belongs to
// the user and to the runtime folder that the named mutexes and the message sockets live in, so
// that a block always names a window of a program that shares that folder.
std::string ObjectNameOf(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  return "/" + SharedMappingFilePrefix() + name;
}

void* MapWhole(int fd, size_t size, const std::string& object_name) {
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) RaiseOSError(errno, object_name);
  return view;
}

size_t SizeOf(int fd, const std::string& object_name) {
  struct stat status {};
  if (fstat(fd, &status) != 0) RaiseOSError(errno, object_name);
  return static_cast<size_t>(std::max<off_t>(status.st_size, 0));
}

// Asked this way round, a place near the top of the address range cannot wrap past the end.
bool FitsIn(size_t offset, size_t count, size_t size) {
  return count <= size && offset <= size - count;
}

}  // namespace

std::string SharedMappingFilePrefix() {
  uint32_t folder_hash = 2166136261u;  // FNV-1a: the same in every program
  for (const unsigned char c : GetUserRuntimeDir()) folder_hash = (folder_hash ^ c) * 16777619u;
  char folder_tag[9];
  snprintf(folder_tag, sizeof folder_tag, "%08x", folder_hash);
  return "lkp-" + std::to_string(getuid()) + "-" + folder_tag + "-";
}

TSharedMapping::TSharedMapping(std::string object_name, int fd, void* view, size_t size,
                               bool creator)
    : object_name_(std::move(object_name)), fd_(fd), view_(view), size_(size), creator_(creator) {}

std::unique_ptr<TSharedMapping> TSharedMapping::Create(const std::string& name, size_t size) {
  const std::string object_name = ObjectNameOf(name);
  shm_unlink(object_name.c_str());
  const int fd = shm_open(object_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) RaiseOSError(errno, object_name);
  try {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) RaiseOSError(errno, object_name);
    void* view = MapWhole(fd, size, object_name);
    return std::unique_ptr<TSharedMapping>(new TSharedMapping(object_name, fd, view, size, true));
  } catch (...) {
    close(fd);
    shm_unlink(object_name.c_str());
    throw;
  }
}

std::unique_ptr<TSharedMapping> TSharedMapping::Open(const std::string& name) {
  const std::string object_name = ObjectNameOf(name);
  const int fd = shm_open(object_name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT) return nullptr;
    RaiseOSError(errno, object_name);
  }
  try {
    const size_t size = SizeOf(fd, object_name);
    if (size == 0) {
      close(fd);
      return nullptr;
    }
    void* view = MapWhole(fd, size, object_name);
    return std::unique_ptr<TSharedMapping>(new TSharedMapping(object_name, fd, view, size, false));
  } catch (...) {
    close(fd);
    throw;
  }
}

TSharedMapping::~TSharedMapping() {
  if (view_) munmap(view_, size_);
  close(fd_);
  if (creator_) shm_unlink(object_name_.c_str());
}

size_t TSharedMapping::SizeNow() const {
  return SizeOf(fd_, object_name_);
}

bool TSharedMapping::ReadAt(size_t offset, void* buffer, size_t count) {
  const std::span<uint8_t> whole(static_cast<uint8_t*>(buffer), count);
  return ReadAt(offset, std::span(&whole, 1));
}

bool TSharedMapping::ReadAt(size_t offset, std::span<const std::span<uint8_t>> pieces) {
  size_t count = 0;
  for (const std::span<uint8_t> piece : pieces) count += piece.size();
  if (count == 0) return true;
  if (!FitsIn(offset, count, SizeNow())) return false;
  const size_t end = offset + count;
  // The block grew since it was mapped: the view grows as far as the read needs (a block that
  // claims a huge size costs no address space).
  if (end > size_) {
    void* view = mremap(view_, size_, end, MREMAP_MAYMOVE);
    if (view == MAP_FAILED) RaiseOSError(errno, object_name_);
    view_ = view;
    size_ = end;
  }
  // Copied from the view (the system's copy through the descriptor is several times slower).
  if (!CopyGuardedAgainstBusErrors(Data() + offset, pieces)) return false;
  // A cut under the copy within the last page of what stays reads zeros, not a bus error.
  return end <= SizeNow();
}

bool TSharedMapping::WriteAt(size_t offset, const void* buffer, size_t count) {
  // A write beyond the end would grow the block again behind its owner's back.
  if (!FitsIn(offset, count, SizeNow())) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t written = pwrite(fd_, bytes, count, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(errno, object_name_);
    }
    bytes += written;
    offset += static_cast<size_t>(written);
    count -= static_cast<size_t>(written);
  }
  return true;
}

bool TSharedMapping::IsStillNamed() const {
  const int named = shm_open(object_name_.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (named < 0) {
    if (errno == ENOENT) return false;
    RaiseOSError(errno, object_name_);
  }
  struct stat by_name {};
  struct stat ours {};
  const bool same = fstat(named, &by_name) == 0 && fstat(fd_, &ours) == 0 &&
                    by_name.st_dev == ours.st_dev && by_name.st_ino == ours.st_ino;
  close(named);
  return same;
}

std::string TSharedMapping::FilePathOf(const std::string& name) {
  return "/dev/shm" + ObjectNameOf(name);
}

}  // namespace lkp
