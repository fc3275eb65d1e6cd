#pragma once
// The abstract byte stream and its file, memory and string forms. Sizes and positions are 64-bit.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lkp {

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  // Return the number of bytes actually moved; short counts are not errors here.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Writes `first`, then `second` behind it: a header and its data go out together without first
  // being copied into one buffer. A short count means `first` and `second` were written that far.
  virtual int64_t WriteTwo(std::span<const uint8_t> first, std::span<const uint8_t> second);
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  virtual int64_t Size();
  virtual void SetSize(int64_t new_size);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Exact transfers: raise EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from `source` (all of it from the start when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);
};

enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,
  // A new file only: a file or a link already of that name raises, and no link is followed.
  fmCreateNew = 0xFE00,
  // Or-ed with an open mode: only a regular file opens; a FIFO or a device is refused without
  // waiting for a peer, and a link of the name is not followed.
  fmRegularOnly = 0x0010,
  // Or-ed with fmRegularOnly: a link is followed, and what it leads to must be a regular file.
  fmFollowLinks = 0x0020,
};

class TFileStream : public TStream {
 public:
  // Raises EFCreateError / EFOpenError with the file name and the system's reason.
  TFileStream(const std::string& file_name, unsigned mode);
  // A new file of that name with `permissions` (less the umask), opened for reading and writing;
  // null when any entry holds the name, a dangling link too. No link is followed. Raises
  // EFCreateError for other failures.
  static std::unique_ptr<TFileStream> CreateNew(const std::string& file_name, unsigned permissions);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // In one system call as long as the file takes all it is given.
  int64_t WriteTwo(std::span<const uint8_t> first, std::span<const uint8_t> second) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // One system call instead of three seeks for a regular file.
  int64_t Size() override;
  void SetSize(int64_t new_size) override;

  // Pushes written data to the disk (fdatasync); raises EWriteError when that fails.
  void Flush();
  // The system's error code of the last write or flush the file refused; 0 when none was.
  int LastWriteError() const { return last_write_error_; }
  // For a file that grows by appends flushed one by one: once `end`, where the appends have come
  // to, passes the space reserved last, the disk blocks of the next `bytes` are reserved without
  // changing the size, so that a flush need not allocate blocks each time. Blocks past the end
  // are given back when the file is closed. A file system that cannot reserve goes on without.
  void ReserveAhead(int64_t end, int64_t bytes);
  // Where the space reserved last ends; 0 when nothing was reserved.
  int64_t ReservedEnd() const { return reserved_end_; }
  // Gives the open file these permission bits (whatever the umask); raises EOSError.
  void SetPermissions(unsigned permissions);
  // An exclusive advisory lock on the open file until it is closed; false when another open of
  // the file, here or in another process, holds it (TryLockOpenFile).
  bool TryLock();
  // Whether the file name still names this open file: it was neither removed nor replaced.
  bool StillNamed() const;
  // Gives the file the name `new_name` unless an entry holds that name (RenameWithoutReplacing):
  // false then. The file stays open. Raises EOSError.
  bool RenameWithoutReplacing(const std::string& new_name);
  int Handle() const { return fd_; }
  const std::string& FileName() const { return file_name_; }

 private:
  friend void WriteFileReplacing(const std::string& path,
                                 const std::function<void(TStream&)>& write);
  TFileStream(std::string file_name, int fd) : file_name_(std::move(file_name)), fd_(fd) {}

  std::string file_name_;
  int fd_ = -1;
  int last_write_error_ = 0;
  int64_t reserved_end_ = 0;  // 0: nothing reserved
};

// Writes a whole file through `write` under a fresh name beside `path`, pushes it to the disk and
// only then renames it to `path`, replacing what had that name: a link is replaced, never written
// through, and a failure or a crash before leaves the old file and nothing beside it. The file
// keeps the permissions and group of the regular file it replaces (a group the user may not give
// excepted); a new one is made as fmCreate makes one. Only where the folder takes no new file
// (EACCES) but the regular file of the name may be written (a web server's folder) is that file
// written in place, never through a link; a failure then loses its old content. Raises what
// `write` raises, EFCreateError naming `path`, EWriteError when the disk refuses the flush, or
// EOSError when the rename fails.
void WriteFileReplacing(const std::string& path, const std::function<void(TStream&)>& write);

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t new_size) override;

  void Clear();
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::string& file_name);
  void SaveToStream(TStream& target) const;
  void SaveToFile(const std::string& file_name) const;

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string data = {}) : data_(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t new_size) override;

  const std::string& DataString() const { return data_; }

 private:
  std::string data_;
  int64_t position_ = 0;
};

}  // namespace lkp
