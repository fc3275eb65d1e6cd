/*
 * Implements the stream classes: a base TStream whose exact-size, copy and sizing helpers rest on
 * each subclass's Read, Write and Seek, a file stream over a raw descriptor, and memory and string
 * streams sharing templated copy helpers over their byte containers. WriteFileReplacing writes a
 * fresh sibling file and renames it over the target, and rewrites the target in place only when
 * its folder refuses new files. File streams keep the errno of their last failed write and the end
 * of space reserved past the file, which the destructor gives back.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/file_lock.h"
#include "platform/file_mode.h"

namespace lkp {

namespace {

// soBeginning takes `offset` as is; the result is clamped only below, so seeking past the end is
// allowed: size 10 with soEnd and offset 5 gives 15, soCurrent with -20 from 4 gives 0.
int64_t ClampedSeek(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = position + offset;
  if (origin == TSeekOrigin::soEnd) target = size + offset;
  return std::max<int64_t>(target, 0);
}

// Copies from a byte container at `position`; shared by the memory and string streams.
template <typename Bytes>
int64_t ReadFrom(const Bytes& data, int64_t& position, void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(data.size());
  // A position at or past the end, or a count of 0 or less, reads nothing; otherwise at most the
  // bytes left.
  if (count <= 0 || position >= size) return 0;
  const int64_t n = std::min(count, size - position);
  std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
  position += n;
  return n;
}

template <typename Bytes>
int64_t WriteTo(Bytes& data, int64_t& position, const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end grows the container first, and resize fills the gap with zeros: size 4,
  // position 6, count 2 gives size 8 with bytes 4 and 5 zero.
  const auto end = static_cast<size_t>(position + count);
  if (end > data.size()) data.resize(end);
  std::memcpy(data.data() + position, buffer, static_cast<size_t>(count));
  position += count;
  return count;
}

}  // namespace

int64_t TStream::Size() {
  // Remembers the position, seeks to the end and seeks back, so a subclass needs only Seek for its
  // size.
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

// A plain stream has a fixed size; resizable subclasses override this.
void TStream::SetSize(int64_t) {
  throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // Unlike Read, a short read raises; a count of 0 never touches the stream.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

int64_t TStream::WriteTwo(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  const auto first_size = static_cast<int64_t>(first.size());
  const int64_t written = Write(first.data(), first_size);
  // A short first write stops before the second, so the two pieces never leave a gap.
  if (written < first_size) return written;
  return written + Write(second.data(), static_cast<int64_t>(second.size()));
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source from its start, not nothing; a 150 KiB source is then
  // copied as 64, 64 and 22 KiB.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  char chunk[64 * 1024];
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, sizeof chunk);
    // ReadBuffer and WriteBuffer raise on short transfers, so the count is returned only after a
    // full copy.
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    left -= n;
  }
  return count;
}

// --- TFileStream ---

namespace {

// What fmCreate gives a file, before the umask.
constexpr mode_t kCreatedFileMode = 0644;

[[noreturn]] void RaiseCreateError(const std::string& file_name) {
  throw EFCreateError("Cannot create file \"" + file_name + "\". " + std::strerror(errno));
}

// A new file beside `path` under a name no entry has: `path`, a dot and six random letters, as
// the system's temporary files are named. -1 with errno set when the folder refuses it.
int CreateFreshFileBeside(const std::string& path, std::string& name) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  // sizeof counts the terminating NUL, so the last letter index is sizeof - 2, 61 for these 62
  // characters.
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  // O_EXCL makes a taken name fail with EEXIST, the only error that leads to another try; after
  // 100 taken names EEXIST is reported.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
    const int fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCreatedFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes the file of `path` itself, for a folder that takes no new file: only a regular file
// opens, and a link of the name is not followed. False when it cannot be opened so.
bool WriteInPlace(const std::string& path, const std::function<void(TStream&)>& write) {
  std::unique_ptr<TFileStream> file;
  try {
    // fmRegularOnly without fmFollowLinks opens with O_NOFOLLOW and refuses anything but a regular
    // file; either refusal returns false.
    file = std::make_unique<TFileStream>(path, fmOpenWrite | fmRegularOnly);
  } catch (const EFOpenError&) {
    return false;
  }
  // From here on a failure loses the old content: there is nowhere else to write.
  file->SetSize(0);
  write(*file);
  // Flush syncs to disk and raises on failure, so data the disk lost is not reported as written.
  file->Flush();
  return true;
}

}  // namespace

void WriteFileReplacing(const std::string& path, const std::function<void(TStream&)>& write) {
  std::string fresh_name;
  // The fresh file sits in the same folder as `path`, so the final rename stays on one filesystem
  // and swaps the name in one step.
  const int fd = CreateFreshFileBeside(path, fresh_name);
  if (fd < 0) {
    // Saved because WriteInPlace may change errno before RaiseCreateError reads it.
    const int error = errno;
    // A folder the user may not add to that holds a file they may write (a web server's folder).
    if ((error == EACCES || error == EPERM) && WriteInPlace(path, write)) return;
    errno = error;
    RaiseCreateError(path);
  }
  // The stream takes over `fd` and closes it when reset.
  std::unique_ptr<TFileStream> file(new TFileStream(fresh_name, fd));
  try {
    // What the owner gave the file it replaces; a link of the name is replaced, not followed.
    CopyModeAndGroupOf(path, fd, false);
    write(*file);
    file->Flush();
    // Closed before the rename, so the descriptor is released whether the rename succeeds or not.
    file.reset();
    if (::rename(fresh_name.c_str(), path.c_str()) != 0) RaiseOSError(errno, path);
  } catch (...) {
    // Any failure, including one raised by `write`, removes the fresh file and rethrows, leaving
    // the file at `path` as it was.
    file.reset();
    ::unlink(fresh_name.c_str());
    throw;
  }
}

TFileStream::TFileStream(const std::string& file_name, unsigned mode) : file_name_(file_name) {
  // fmCreate truncates an existing file and follows a link of the name; fmCreateNew refuses any
  // existing name or link and makes the file readable by its owner only.
  if (mode == fmCreate || mode == fmCreateNew) {
    const int flags = mode == fmCreateNew ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    fd_ = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | flags,
                 mode == fmCreateNew ? 0600 : kCreatedFileMode);
    if (fd_ < 0) RaiseCreateError(file_name);
    return;
  }
  int flags = O_RDONLY;
  // The low two bits of `mode` choose the access; higher bits are flags.
  if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  const bool regular_only = (mode & fmRegularOnly) != 0;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the fstat below
  // then refuses it.
  if (regular_only) flags |= O_NONBLOCK | ((mode & fmFollowLinks) != 0 ? 0 : O_NOFOLLOW);
  fd_ = ::open(file_name.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + file_name + "\". " + std::strerror(errno));
  if (!regular_only) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Cannot open file \"" + file_name + "\". It is not a regular file");
  }
  ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

std::unique_ptr<TFileStream> TFileStream::CreateNew(const std::string& file_name,
                                                    unsigned permissions) {
  const int fd = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(permissions));
  // nullptr only when the name exists, so the caller can try another name; other failures raise.
  if (fd >= 0) return std::unique_ptr<TFileStream>(new TFileStream(file_name, fd));
  if (errno == EEXIST) return nullptr;
  throw EFCreateError("Cannot create file \"" + file_name + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (fd_ < 0) return;
  // Cutting the file to its own size gives back the reserved blocks past its end; when that
  // fails, they stay taken until the file is removed.
  struct stat info {};
  // reserved_end_ is set only by a successful ReserveAhead, so files without a reservation skip
  // the cut.
  if (reserved_end_ > 0 && ::fstat(fd_, &info) == 0) {
    [[maybe_unused]] const int result = ::ftruncate(fd_, info.st_size);
  }
  ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    // Loops until `count` bytes, the end of the file or an error; a short result is the caller's
    // to judge, Read itself never raises.
    const ssize_t n = ::read(fd_, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(fd_, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is recorded as ENOSPC.
      last_write_error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::WriteTwo(std::span<const uint8_t> first, std::span<const uint8_t> second) {
  iovec parts[2] = {{const_cast<uint8_t*>(first.data()), first.size()},
                    {const_cast<uint8_t*>(second.data()), second.size()}};
  int64_t done = 0;
  size_t part = 0;
  while (part < 2) {
    // Empty parts are passed over, so writev never starts on a zero-length part.
    if (parts[part].iov_len == 0) {
      ++part;
      continue;
    }
    const ssize_t n = ::writev(fd_, parts + part, static_cast<int>(2 - part));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      last_write_error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
    // What went out: whole parts are done, a part cut short goes on where it stopped.
    auto left = static_cast<size_t>(n);
    // Example: parts of 10 and 20 bytes and writev returning 15: part 0 is done with 5 left over,
    // and part 1 moves on 5 bytes with 15 to go.
    for (; part < 2 && left >= parts[part].iov_len; ++part) left -= parts[part].iov_len;
    if (part < 2) {
      parts[part].iov_base = static_cast<uint8_t*>(parts[part].iov_base) + left;
      parts[part].iov_len -= left;
    }
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t result = ::lseek(fd_, offset, whence);
  return result < 0 ? -1 : result;
}

int64_t TFileStream::Size() {
  struct stat info {};
  // A descriptor that is not a regular file falls back on seeking to its end.
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) return info.st_size;
  return TStream::Size();
}

void TFileStream::SetSize(int64_t new_size) {
  if (::ftruncate(fd_, new_size) != 0) RaiseOSError(errno, file_name_);
  // Cutting the file pulls the position back onto the new end; growing it leaves the position
  // where it was.
  if (Position() > new_size) SetPosition(new_size);
}

void TFileStream::SetPermissions(unsigned permissions) {
  if (::fchmod(fd_, static_cast<mode_t>(permissions)) != 0) RaiseOSError(errno, file_name_);
}

bool TFileStream::TryLock() {
  return TryLockOpenFile(fd_, file_name_);
}

bool TFileStream::StillNamed() const {
  return PathNamesOpenFile(file_name_, fd_);
}

bool TFileStream::RenameWithoutReplacing(const std::string& new_name) {
  // file_name_ changes only on success, so later StillNamed checks and error texts keep the old
  // name otherwise.
  if (!lkp::RenameWithoutReplacing(file_name_, new_name)) return false;
  file_name_ = new_name;
  return true;
}

void TFileStream::Flush() {
  if (::fdatasync(fd_) != 0) {
    last_write_error_ = errno;
    throw EWriteError("Stream write error");
  }
}

void TFileStream::ReserveAhead(int64_t end, int64_t bytes) {
  // Only extends past what is already reserved; a failed fallocate leaves reserved_end_ unchanged
  // and raises nothing.
  if (end < reserved_end_ || bytes <= 0) return;
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, end, bytes) == 0) reserved_end_ = end + bytes;
}

// --- TMemoryStream ---

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  return ReadFrom(data_, position_, buffer, count);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  return WriteTo(data_, position_, buffer, count);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  // A seek past the end is kept; a following Write fills the gap with zeros.
  position_ = ClampedSeek(position_, Size(), offset, origin);
  return position_;
}

void TMemoryStream::SetSize(int64_t new_size) {
  if (new_size < 0) throw EStreamError("Invalid stream size");
  data_.resize(static_cast<size_t>(new_size));
  // A shorter size pulls the position back onto the end; a larger one leaves it.
  position_ = std::min(position_, new_size);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // The whole source is read from its start, whatever its position was.
  source.SetPosition(0);
  SetSize(source.Size());
  // ReadBuffer raises when the source yields fewer bytes than its Size reported.
  source.ReadBuffer(data_.data(), Size());
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& file_name) {
  // Read whole, so a regular file only: a FIFO of the name would keep the caller waiting.
  TFileStream file(file_name, fmOpenRead | fmRegularOnly | fmFollowLinks);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) const {
  target.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMemoryStream::SaveToFile(const std::string& file_name) const {
  // fmCreate creates or truncates the file, and a short write raises from WriteBuffer.
  TFileStream file(file_name, fmCreate);
  SaveToStream(file);
}

// --- TStringStream ---

int64_t TStringStream::Read(void* buffer, int64_t count) {
  return ReadFrom(data_, position_, buffer, count);
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
  return WriteTo(data_, position_, buffer, count);
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Same clamping as the memory stream: only negative targets are pulled to 0.
  position_ = ClampedSeek(position_, Size(), offset, origin);
  return position_;
}

void TStringStream::SetSize(int64_t new_size) {
  if (new_size < 0) throw EStreamError("Invalid stream size");
  data_.resize(static_cast<size_t>(new_size));
  // The position follows a shrinking size as in the memory stream.
  position_ = std::min(position_, new_size);
}

}  // namespace lkp
