#pragma once
// A block of memory of a given name and size that the user's processes share (POSIX shared
// memory), scoped like the named mutexes: per user and runtime folder. The creator's object
// removes the name when it is destroyed; processes that still have the block open keep their
// view.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace lkp {

class TSharedMapping {
 public:
  // A fresh zero-filled block; an older block of that name (left by a crashed creator) is
  // replaced. Raises EOSError.
  static std::unique_ptr<TSharedMapping> Create(const std::string& name, size_t size);
  // The existing block, or nullptr when there is none (or it is still empty). Raises EOSError for
  // other failures.
  static std::unique_ptr<TSharedMapping> Open(const std::string& name);

  ~TSharedMapping();
  TSharedMapping(const TSharedMapping&) = delete;
  TSharedMapping& operator=(const TSharedMapping&) = delete;

  // The view of the block as it was opened (or as a read last found it grown); null while the
  // size is 0.
  uint8_t* Data() { return static_cast<uint8_t*>(view_); }
  size_t Size() const { return size_; }

  // Reading and writing for a block whose other users may shrink it at any moment (touching a
  // view beyond the end raises a bus error).
  // The block's present size.
  size_t SizeNow() const;
  // False when the block ended before `count` bytes from `offset`, or was cut under the read.
  bool ReadAt(size_t offset, void* buffer, size_t count);
  // The bytes from `offset` on into `pieces`, one after the other (a picture's rows straight
  // into their places); false as above. Follows a block that grew.
  bool ReadAt(size_t offset, std::span<const std::span<uint8_t>> pieces);
  // Writes within the block's present size only; false when it ended before.
  bool WriteAt(size_t offset, const void* buffer, size_t count);

  // False when the name was removed, or given to another block, since this one was opened.
  bool IsStillNamed() const;
  // Where the system shows the block of that name as a file, for people looking for it.
  static std::string FilePathOf(const std::string& name);

 private:
  TSharedMapping(std::string object_name, int fd, void* view, size_t size, bool creator);

  std::string object_name_;
  int fd_;
  void* view_;
  size_t size_;
  bool creator_;
};

// What the names of this user's blocks in the present runtime folder begin with, as they stand
// under /dev/shm: whoever gives up a runtime folder can remove the blocks left in its name.
std::string SharedMappingFilePrefix();

}  // namespace lkp
