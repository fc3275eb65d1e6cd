#pragma once
// A data file held open for the object's life under an exclusive lock (flock): a second holder,
// in this process or another that honours the lock, is refused at once. The file is read whole,
// rewritten in place a range at a time, or replaced whole crash-safely with the lock carried over.
// Its writes are virtual so that a test can watch them or fail one as a dying disk would.

#include <cstdint>
#include <string>
#include <string_view>

namespace lkp {

class TLockedFile {
 public:
  // Opens `path`, creating it empty when missing. Raises EOSError when it cannot be opened or
  // created, when another holds it, when it is not a regular file or when it is larger than
  // `max_bytes`, or when it is a link to a missing file; the file is then left as it is.
  TLockedFile(std::string path, int64_t max_bytes);
  virtual ~TLockedFile();
  TLockedFile(const TLockedFile&) = delete;
  TLockedFile& operator=(const TLockedFile&) = delete;

  const std::string& Path() const { return path_; }
  // Whether the path still leads to the file held: it was neither removed (its folder with it)
  // nor replaced by another.
  bool StillNamed() const;
  // The file's bytes. Raises EOSError.
  std::string ReadAll() const;
  // Writes `bytes` at `offset`; Sync pushes them to the disk. Raises EOSError; a write that
  // extends the file and fails cuts the file back to its old size where it can.
  virtual void WriteAt(int64_t offset, std::string_view bytes);
  // One data sync of everything written. Raises EOSError.
  virtual void Sync();
  // Replaces the whole content: readers and a crash see the old file or the new one. Through a
  // symbolic link the file it leads to is replaced and the link stays. Raises EOSError; the old
  // file then stays, open and locked.
  void ReplaceAll(std::string_view content);

 private:
  // Where the replacement goes: the path, or the file a link at the path leads to.
  std::string ReplacedPath() const;

  std::string path_;
  int64_t max_bytes_;
  int fd_ = -1;
};

}  // namespace lkp
