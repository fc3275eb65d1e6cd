#pragma once
// Whole-file reads and crash-safe whole-file writes and copies.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lkp {

// The file's bytes, or nothing when it does not exist; other failures raise EOSError, and so does
// anything but a regular file (a link leads to its target), at once.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Bytes read from a file into memory that is not cleared first: the read fills it at once, and a
// settings file of megabytes is read at every start.
class TFileBytes {
 public:
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  friend TFileBytes ReadRestOf(int fd, const std::string& path, size_t size_hint);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// The rest of the open file `fd` (`path` names it in errors); `size_hint` is its expected size,
// read in one piece when right. Raises EOSError.
TFileBytes ReadRestOf(int fd, const std::string& path, size_t size_hint);

// Writes `content` to a fresh temporary file beside `path`, pushes it to the disk and renames it
// over `path`, so that readers and a crash see either the old file or the new one, never a part.
// The file is readable by its owner only. Raises EOSError; the old file then stays as it was.
void WriteFileAtomically(const std::string& path, std::string_view content);

// The same for a file its writer keeps open: the new file is under the caller's exclusive lock
// (flock) before it takes the path's place. It keeps the permissions and group of the file it
// replaces (a group the caller may not give excepted); a new file is its owner's alone. Returns
// its descriptor, open for reading and writing.
int WriteLockedFileAtomically(const std::string& path, std::string_view content);

// Copies the regular file `source` to a fresh temporary file beside `destination`, pushes it to
// the disk and only then moves it to `destination` (replacing an existing file when `replace`),
// so that a full disk or a crash leaves neither a cut copy nor a lost destination. The copy takes
// the source's permissions and last write (a recording saved elsewhere keeps its date). A
// destination that is the source itself (also through a link) is
// refused before anything is written. Raises EOSError; the destination then stays as it was.
void CopyFileAtomically(const std::string& source, const std::string& destination, bool replace);

}  // namespace lkp
