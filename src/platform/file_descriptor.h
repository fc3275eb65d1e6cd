#pragma once
// Owns a POSIX file descriptor and closes it on every path out of a scope.

#include <unistd.h>

#include <utility>

namespace lkp {

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  // Negative when the call that made it failed.
  int Get() const { return fd_; }
  // Hands the descriptor over, for a caller that must see close's own result.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace lkp
