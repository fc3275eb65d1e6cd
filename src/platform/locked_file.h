#pragma once
// A data file held open for the object's life under an exclusive lock (flock): a second holder,
// in this process or another that honours the lock, is refused at once. The file is read whole,
// rewritten in place a range at a time, or replaced whole crash-safely with the lock carried over.

#include <cstdint>
#include <string>
#include <string_view>

namespace lkp {

class TLockedFile {
 public:
  // Opens `path`, creating it empty when missing. Raises EOSError when it cannot be opened or
  // created, when another holds it, when it is not a regular file or when it is larger than
  // `max_bytes`; the file is then left as it is.
  TLockedFile(std::string path, int64_t max_bytes);
  ~TLockedFile();
  TLockedFile(const TLockedFile&) = delete;
  TLockedFile& operator=(const TLockedFile&) = delete;

  const std::string& Path() const { return path_; }
  // The file's bytes. Raises EOSError.
  std::string ReadAll() const;
  // Writes `bytes` at `offset` and pushes them to the disk with one data sync. Raises EOSError;
  // a write that extends the file and fails cuts the file back to its old size where it can.
  void WriteAt(int64_t offset, std::string_view bytes);
  // Replaces the whole content: readers and a crash see the old file or the new one. Raises
  // EOSError; the old file then stays, open and locked.
  void ReplaceAll(std::string_view content);

 private:
  std::string path_;
  int64_t max_bytes_;
  int fd_ = -1;
};

}  // namespace lkp
