#pragma once
// Counts the reads of one file by anyone (inotify), to show that a program reads a file once
// where it used to read it for every value; and lets a freshly written file age past the file
// clock's tick, after which a reader may trust its times.

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace lkp::test {

class FileReads {
 public:
  explicit FileReads(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Opens and closes between the reads keep the kernel from merging the read events.
    inotify_add_watch(fd_, path.c_str(), IN_ACCESS | IN_OPEN | IN_CLOSE);
  }
  ~FileReads() { close(fd_); }
  FileReads(const FileReads&) = delete;
  FileReads& operator=(const FileReads&) = delete;

  // The number of reads since the last call; -1 when the file could not be watched.
  int Take() {
    if (fd_ < 0) return -1;
    int reads = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t count = read(fd_, buffer, sizeof buffer);
      if (count <= 0) return reads;
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_ACCESS) ++reads;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
};

// Longer than the settings store's window for files changed just now.
inline void LetTheFileSettle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

}  // namespace lkp::test
