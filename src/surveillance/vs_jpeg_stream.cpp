/*
 * Reads and writes recordings of time-stamped JPEG frames. WriteFrame builds each 34-byte frame
 * header in current_header_ and writes header and data in one call, cutting the stream back when
 * that fails. Reading keeps its own position and cached size: Holds checks that bytes exist,
 * Buffered serves them from a chunk read in one go, and ReadFrame verifies magic, length and
 * checksum before Next or GotoFrame filter through AcceptFrame and decode. TFileJpegStream adds
 * locked creation, renaming, per-frame flushing into space reserved ahead, and a free-space
 * estimate that asks the file system at most once a second.
 */
#include "surveillance/vs_jpeg_stream.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "base/stream_helpers.h"
#include "base/tools.h"
#include "platform/clock.h"
#include "platform/disk_space.h"
#include "platform/exceptions.h"
#include "platform/file_lock.h"
#include "platform/little_endian.h"
#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream_recovery.h"

namespace lkp {
namespace {

// Byte offsets inside the 34-byte frame header: magic 0, time 4, checksum 12, length 14, reserved
// 18 to 33.
constexpr int kMagicOffset = 0;
constexpr int kTimeOffset = TCustomJpegStream::kFrameTimeOffset;
constexpr int kChecksumOffset = TCustomJpegStream::kFrameChecksumOffset;
constexpr int kLengthOffset = TCustomJpegStream::kFrameLengthOffset;

[[noreturn]] void InvalidFrame() {
  throw EStreamError("Invalid frame");
}

}  // namespace

// --- TCustomJpegStream ---

void TCustomJpegStream::Start(uint8_t mode, std::unique_ptr<TStream> stream) {
  stream_ = std::move(stream);
  // Set only once the stream exists: a file that could not be created is not ours to delete.
  open_mode_ = mode;
  if (mode == kModeWrite) {
    WriteStreamHeader();
  } else {
    ReadStreamHeader();
  }
}

void TCustomJpegStream::ReadStreamHeader() {
  uint8_t header[kStreamHeaderSize];
  // A stream shorter than 262 bytes fails here; the 256 reserved bytes after the version are not
  // checked.
  CheckStreamCount(stream_->Read(header, kStreamHeaderSize), kStreamHeaderSize);
  if (LoadLittleEndian<uint32_t>(header) != kStreamMagic ||
      LoadLittleEndian<uint16_t>(header + 4) != GetVersion()) {
    throw EStreamError("Invalid stream header");
  }
  // GotoFrame calls this again after seeking to 0, so the cached size, the read chunk and the
  // partial-frame mark are reset too.
  read_position_ = kStreamHeaderSize;
  known_size_ = stream_->Size();
  DropReadChunk();
  partial_frame_size_ = -1;
}

void TCustomJpegStream::WriteStreamHeader() {
  // Zeroed so that the reserved bytes go out as zeros.
  uint8_t header[kStreamHeaderSize] = {};
  StoreLittleEndian<uint32_t>(header, kStreamMagic);
  StoreLittleEndian<uint16_t>(header + 4, static_cast<uint16_t>(GetVersion()));
  CheckStreamCount(stream_->Write(header, kStreamHeaderSize), kStreamHeaderSize);
  write_position_ = kStreamHeaderSize;
}

void TCustomJpegStream::WriteFrame(TStream& jpeg, int64_t time_ms) {
  // Always copies from position 0, whatever position the caller left `jpeg` at; frame_data_ is
  // reused from frame to frame.
  jpeg.SetPosition(0);
  const int64_t length = jpeg.Size();
  // The length must fit the header's int32 field; a 3 GiB stream is refused before anything is
  // allocated.
  if (length > INT32_MAX) throw EStreamError("Stream I/O error");
  frame_data_.SetSize(length);
  CheckStreamCount(jpeg.Read(frame_data_.Memory(), length), length);
  WriteFrame(std::span<const uint8_t>(frame_data_.Memory(), static_cast<size_t>(length)), time_ms);
}

void TCustomJpegStream::WriteFrame(std::span<const uint8_t> jpeg, int64_t time_ms) {
  const auto length = static_cast<int64_t>(jpeg.size());
  if (length > INT32_MAX) throw EStreamError("Stream I/O error");
  uint8_t* header = current_header_.data();
  // Cleared first: current_header_ may still hold a header read earlier, and its reserved bytes
  // must not leak into the new frame.
  std::fill(current_header_.begin(), current_header_.end(), uint8_t{0});
  StoreLittleEndian<uint32_t>(header + kMagicOffset, kFrameMagic);
  StoreLittleEndian<int64_t>(header + kTimeOffset, time_ms);
  StoreLittleEndian<uint16_t>(header + kChecksumOffset, ByteChecksum11(jpeg.data(), jpeg.size()));
  StoreLittleEndian<int32_t>(header + kLengthOffset, static_cast<int32_t>(length));

  const int64_t frame_start = write_position_;
  const int64_t size = kFrameHeaderSize + length;
  try {
    // Header and data in one write, so an interrupted write leaves at most a cut-off last frame. A
    // 10000-byte JPEG writes 10034 bytes.
    CheckStreamCount(stream_->WriteTwo(current_header_, jpeg), size);
    // Advanced before FlushFrame, which reserves disk space from Position(); the catch rewinds it
    // when the flush fails.
    write_position_ = frame_start + size;
    FlushFrame();
  } catch (...) {
    write_position_ = frame_start;
    DropPartialFrame(frame_start);
    throw;
  }
  // Counted only once the frame is written and flushed; bytes_written_ includes the header.
  ++frames_written_;
  bytes_written_ += size;
}

void TCustomJpegStream::DropPartialFrame(int64_t frame_start) {
  try {
    // Truncating removes the frame's partial bytes; the position is reset so the next frame starts
    // at frame_start.
    stream_->SetSize(frame_start);
  } catch (const Exception&) {
    // The original failure is the one to report; the next frame overwrites the rest anyway.
  }
  stream_->SetPosition(frame_start);
}

bool TCustomJpegStream::Holds(int64_t count) {
  // Uses the cached size first. Example: position 1000, count 34, cached size 1020 asks the stream
  // again and sees a recording that grew.
  if (read_position_ + count <= known_size_) return true;
  known_size_ = stream_->Size();
  return read_position_ + count <= known_size_;
}

bool TCustomJpegStream::StopBeforePartialFrame(int64_t frame_start) {
  // Rewinds to the frame's header so that the next ReadFrame tries the whole frame again once more
  // bytes exist.
  stream_->SetPosition(frame_start);
  read_position_ = frame_start;
  // The partial frame's bytes may yet be cut back and written anew.
  DropReadChunk();
  // Lets EndOfStream report the end until the stream size changes.
  partial_frame_size_ = known_size_;
  return false;
}

bool TCustomJpegStream::WholeHeaderBetween(int64_t from, int64_t end) {
  constexpr int64_t kChunkSize = 64 * 1024;
  std::vector<uint8_t> chunk;
  for (int64_t start = from; start + kFrameHeaderSize <= end;
       start += kChunkSize - kFrameHeaderSize + 1) {
    const int64_t count = std::min(kChunkSize, end - start);
    chunk.resize(static_cast<size_t>(count));
    stream_->SetPosition(start);
    CheckStreamCount(stream_->Read(chunk.data(), count), count);
    for (int64_t i = 0; i + kFrameHeaderSize <= count; ++i) {
      const uint8_t* header = chunk.data() + i;
      if (LoadLittleEndian<uint32_t>(header + kMagicOffset) == kFrameMagic &&
          LoadLittleEndian<int32_t>(header + kLengthOffset) >= 0) {
        return true;
      }
    }
    if (start + count >= end) break;
  }
  return false;
}

const uint8_t* TCustomJpegStream::Buffered(int64_t offset, int64_t count) {
  if (offset >= chunk_start_ && offset + count <= chunk_start_ + chunk_bytes_)
    return chunk_.data() + (offset - chunk_start_);
  // Holds() has seen the bytes: a chunk never reaches past the size last seen.
  const int64_t n = std::max(count, std::min(kReadChunkBytes, known_size_ - offset));
  if (static_cast<int64_t>(chunk_.size()) < n) chunk_.resize(static_cast<size_t>(n));
  chunk_start_ = offset;
  // Zeroed before reading, so a failed read leaves no chunk claimed at the new offset.
  chunk_bytes_ = 0;
  stream_->SetPosition(offset);
  CheckStreamCount(stream_->Read(chunk_.data(), n), n);
  chunk_bytes_ = n;
  return chunk_.data();
}

void TCustomJpegStream::DropReadChunk() {
  chunk_bytes_ = 0;
  // current_data_ points into chunk_, whose bytes the next chunk read overwrites.
  current_data_ = {};
}

bool TCustomJpegStream::ReadFrame() {
  const int64_t frame_start = read_position_;
  // A frame header cut off by a crash, or not yet written whole by a writer still at work.
  if (!Holds(kFrameHeaderSize)) return StopBeforePartialFrame(frame_start);
  uint8_t header[kFrameHeaderSize];
  const uint8_t* stored_header = Buffered(frame_start, kFrameHeaderSize);
  // Copied out because reading the data may refill chunk_ from the data's offset and overwrite
  // these header bytes.
  std::copy(stored_header, stored_header + kFrameHeaderSize, header);
  read_position_ += kFrameHeaderSize;
  if (LoadLittleEndian<uint32_t>(header + kMagicOffset) != kFrameMagic) InvalidFrame();
  const int32_t length = LoadLittleEndian<int32_t>(header + kLengthOffset);
  if (length < 0) InvalidFrame();
  // Data running past the end is a cut-off last frame only when nothing frame-like follows;
  // otherwise the length itself is damaged and the frames behind it must not be given up.
  // Nothing is allocated for the claimed length.
  if (!Holds(length)) {
    // A frame header behind the claimed end means the length is damaged, not the frame cut off.
    if (WholeHeaderBetween(read_position_, known_size_)) InvalidFrame();
    return StopBeforePartialFrame(frame_start);
  }
  const uint8_t* data = Buffered(read_position_, length);
  read_position_ += length;
  if (ByteChecksum11(data, length) != LoadLittleEndian<uint16_t>(header + kChecksumOffset)) {
    InvalidFrame();
  }
  // Replaced only after verification, so GetFrameTime always refers to the last verified frame.
  std::copy(header, header + kFrameHeaderSize, current_header_.begin());
  current_data_ = {data, static_cast<size_t>(length)};
  partial_frame_size_ = -1;
  return true;
}

bool TCustomJpegStream::SkipFrame() {
  // In write mode nothing is read, so the position stays where the next frame goes.
  return open_mode_ == kModeRead && ReadFrame();
}

void TCustomJpegStream::DeliverFrame() {
  // Decoding comes first: when it raises, the last delivered bytes and OnFrame are left untouched.
  decoder_.Decode(current_data_, bitmap_);
  // Kept apart: reading on (a jump past the end) reuses the read chunk.
  delivered_jpeg_.assign(current_data_.begin(), current_data_.end());
  if (OnFrame) OnFrame(*this);
}

void TCustomJpegStream::Next() {
  do {
    // Frames AcceptFrame refuses are read and skipped; at the end nothing is delivered.
    if (!SkipFrame()) return;
  } while (!AcceptFrame());
  DeliverFrame();
}

int32_t TCustomJpegStream::GotoFrame(int32_t n) {
  if (open_mode_ != kModeRead) return 0;
  // Every call rescans from the start. Zero or a negative n delivers nothing and returns 0;
  // GotoFrame(3) with two accepted frames delivers nothing and returns 2.
  stream_->SetPosition(0);
  ReadStreamHeader();
  int32_t passed = 0;
  while (n > 0 && SkipFrame()) {
    if (!AcceptFrame()) continue;
    --n;
    ++passed;
    if (n == 0) DeliverFrame();
  }
  return passed;
}

bool TCustomJpegStream::EndOfStream() {
  if (open_mode_ != kModeRead) return false;
  // Bytes buffered beyond the read position mean more data follows.
  if (read_position_ < chunk_start_ + chunk_bytes_) return false;
  const int64_t size = stream_->Size();
  // At the end when reading reached the size exactly, or stopped before a partial frame and the
  // size has not changed since.
  return read_position_ == size || partial_frame_size_ == size;
}

int64_t TCustomJpegStream::Position() {
  return open_mode_ == kModeRead ? read_position_ : write_position_;
}

int64_t TCustomJpegStream::GetFrameTimeMs() const {
  return LoadLittleEndian<int64_t>(current_header_.data() + kTimeOffset);
}

std::optional<TDateTime> TCustomJpegStream::GetFrameTime() const {
  const int64_t time_ms = GetFrameTimeMs();
  if (!IsDateTimeStamp(time_ms)) return std::nullopt;
  return MillisecondsToDateTime(time_ms);
}

// --- TFileJpegStream ---

TFileJpegStream::~TFileJpegStream() {
  // Looked up before CloseStream, after which File() is null.
  const TFileStream* file = File();
  // Only while the name is still the file's: an entry someone put in its place is not ours.
  const bool remove =
      OpenMode() == kModeWrite && FramesWritten() == 0 && file && file->StillNamed();
  CloseStream();
  if (remove) {
    std::error_code ignored;
    std::filesystem::remove(file_name_, ignored);
  }
}

void TFileJpegStream::Open(const std::string& file_name, uint8_t mode) {
  // TryCreate returns false only when the name is taken, hence EEXIST; an empty name falls through
  // to a stream in memory.
  if (mode == kModeWrite && !file_name.empty()) {
    if (!TryCreate(file_name))
      throw EFCreateError("Cannot create file \"" + file_name + "\". " + SysErrorMessage(EEXIST));
    return;
  }
  file_name_ = file_name;
  Start(mode == kModeWrite ? kModeWrite : kModeRead);
}

bool TFileJpegStream::TryCreate(const std::string& file_name) {
  // file_name_ is set only on success, so a failed attempt leaves the stream as it was.
  std::unique_ptr<TFileStream> file = CreateLockedRecording(file_name);
  if (!file) return false;
  file_name_ = file_name;
  Start(kModeWrite, std::move(file));
  return true;
}

std::unique_ptr<TStream> TFileJpegStream::CreateStream() {
  if (file_name_.empty()) return std::make_unique<TGlobalMemoryStream>();
  return std::make_unique<TFileStream>(file_name_, fmOpenRead | fmRegularOnly | fmFollowLinks);
}

bool TFileJpegStream::TryRename(const std::string& new_name) {
  TFileStream* file = File();
  if (!file) throw EStreamError("Stream I/O error");  // nothing on disk to name
  // The name changes only after the rename succeeds.
  if (!file->RenameWithoutReplacing(new_name)) return false;
  file_name_ = new_name;
  return true;
}

TFileStream* TFileJpegStream::File() {
  // Null when the byte stream is closed or is not a TFileStream.
  return file_name_.empty() ? nullptr : dynamic_cast<TFileStream*>(ByteStream());
}

bool TFileJpegStream::StillNamed() {
  const TFileStream* file = File();
  return !file || file->StillNamed();
}

int TFileJpegStream::LastWriteError() {
  const TFileStream* file = File();
  return file ? file->LastWriteError() : 0;
}

void TFileJpegStream::FlushFrame() {
  TFileStream* file = File();
  if (!file) return;
  // Blocks reserved in advance make each frame's flush much cheaper than one that allocates.
  file->ReserveAhead(Position(), kReservedAheadBytes);
  file->Flush();
}

int32_t TFileJpegStream::GetDiskFreePercent() {
  TFileStream* file = File();
  if (!file) return 100;  // in memory: no disk to fill
  const int64_t now_ms = MonotonicMs();
  // Refreshed at most every kDiskSpaceRefreshMs, together with what was written by then and what
  // was reserved but not yet written.
  if (!disk_space_read_ms_ || now_ms - *disk_space_read_ms_ >= kDiskSpaceRefreshMs) {
    disk_space_ = GetDiskSpaceOfOpenFile(file->Handle(), FolderOfFile().string());
    disk_space_read_ms_ = now_ms;
    bytes_written_at_disk_space_read_ = BytesWritten();
    reserved_at_disk_space_read_ = std::max<int64_t>(0, file->ReservedEnd() - Position());
  }
  // A total of 0 counts as unreadable, which also keeps the division below from dividing by zero.
  if (!disk_space_ || disk_space_->total_bytes == 0) {
    if (OnLog) OnLog(*this, "Free space of \"" + FolderOfFile().string() + "\" cannot be read");
    return 100;
  }
  // Bytes written since fill the reserved blocks first, which the file system already counted.
  const int64_t free_bytes = static_cast<int64_t>(disk_space_->free_bytes) +
                             reserved_at_disk_space_read_ -
                             (BytesWritten() - bytes_written_at_disk_space_read_);
  const uint64_t total_bytes = disk_space_->total_bytes;
  const uint64_t counted =
      std::min(static_cast<uint64_t>(std::max<int64_t>(free_bytes, 0)), total_bytes);
  return static_cast<int32_t>(counted * 100 / total_bytes);
}

std::filesystem::path TFileJpegStream::FolderOfFile() const {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(file_name_, error).parent_path();
  if (error) return {};
  // An empty parent falls back to "/".
  return folder.empty() ? std::filesystem::path("/") : folder;
}

}  // namespace lkp
