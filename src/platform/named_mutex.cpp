/*
 * Uses a per-user lock file in the runtime folder as the mutex, held through an
 * open-file-description write lock on the whole file. TryAcquire takes the lock without blocking,
 * Acquire polls TryAcquire until the deadline, and Release drops the lock. Exists probes the lock
 * from a separate descriptor with F_OFD_GETLK. owned_ tracks only this object's hold, so a
 * repeated TryAcquire or Release does nothing.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/user_dirs.h"

namespace lkp {
namespace {

std::string LockPathOf(std::string name) {
  // Slashes are replaced so that a name cannot reach another folder: "a/b" becomes "a_b.lock".
  std::replace(name.begin(), name.end(), '/', '_');
  return GetUserRuntimeDir() + "/" + name + ".lock";
}

// Open-file-description locks, unlike flock, can be tested without being taken (F_OFD_GETLK),
// and, unlike classic record locks, two descriptors in one process exclude each other.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  // l_start and l_len stay zero from the value-initialisation, and a length of zero covers the
  // file to its end, whatever its size.
  return lock;
}

}  // namespace

TNamedMutex::TNamedMutex(const std::string& name) {
  const std::string path = LockPathOf(name);
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) RaiseOSError(errno, path);
}

TNamedMutex::~TNamedMutex() {
  close(fd_);
}

bool TNamedMutex::TryAcquire() {
  if (owned_) return true;
  struct flock lock = WholeFile(F_WRLCK);
  // The assignment yields true, so success both records the hold and reports it.
  if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return owned_ = true;
  if (errno == EAGAIN || errno == EACCES) return false;
  RaiseOSError(errno, "TNamedMutex");
}

TWaitResult TNamedMutex::Acquire(uint32_t timeout_ms) {
  // A holder in another process cannot signal us, so waiting is polling.
  constexpr auto kRetryInterval = std::chrono::milliseconds(2);
  // For kInfinite the deadline is computed but never checked.
  const int64_t deadline_ms = MonotonicMs() + timeout_ms;
  const bool dispatching = IsMainThread();
  while (!TryAcquire()) {
    if (timeout_ms != kInfinite && MonotonicMs() >= deadline_ms) return TWaitResult::kTimeout;
    // No handler is passed, so an exception from a procedure propagates out of Acquire.
    if (dispatching && !DispatchThreadMessages()) return TWaitResult::kQuit;
    std::this_thread::sleep_for(kRetryInterval);
  }
  return TWaitResult::kSignalled;
}

void TNamedMutex::Release() {
  if (!owned_) return;
  struct flock lock = WholeFile(F_UNLCK);
  fcntl(fd_, F_OFD_SETLK, &lock);
  owned_ = false;
}

bool TNamedMutex::Exists(const std::string& name) {
  const std::string path = LockPathOf(name);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    RaiseOSError(errno, path);
  }
  // The probe asks for a read lock: a write lock held elsewhere is reported back in `lock`,
  // otherwise l_type comes back as F_UNLCK.
  struct flock lock = WholeFile(F_RDLCK);
  const int result = fcntl(fd, F_OFD_GETLK, &lock);
  // errno is saved because close may overwrite it.
  const int error = errno;
  close(fd);
  if (result != 0) RaiseOSError(error, path);
  return lock.l_type != F_UNLCK;
}

}  // namespace lkp
