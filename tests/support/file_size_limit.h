#pragma once
// A soft limit on the size of written files, with the signal that would end the process ignored
// (the write then fails with EFBIG, as on a full disk). The previous limit and handler return at
// the end of the scope.

#include <sys/resource.h>

#include <csignal>

namespace lkp::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previous_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    Set(bytes);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  void Set(rlim_t bytes) {
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  void Lift() { setrlimit(RLIMIT_FSIZE, &previous_); }

 private:
  void (*previous_handler_)(int);
  rlimit previous_{};
};

}  // namespace lkp::test
