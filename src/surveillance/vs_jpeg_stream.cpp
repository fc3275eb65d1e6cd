#include "surveillance/vs_jpeg_stream.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "base/stream_helpers.h"
#include "base/tools.h"
#include "platform/disk_space.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream_recovery.h"

namespace lkp {
namespace {

constexpr int kMagicOffset = 0;
constexpr int kTimeOffset = TCustomJpegStream::kFrameTimeOffset;
constexpr int kChecksumOffset = TCustomJpegStream::kFrameChecksumOffset;
constexpr int kLengthOffset = TCustomJpegStream::kFrameLengthOffset;

[[noreturn]] void InvalidFrame() {
  throw EStreamError("Invalid frame");
}

}  // namespace

// --- TCustomJpegStream ---

void TCustomJpegStream::Start(uint8_t mode) {
  stream_ = CreateStream();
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
  CheckStreamCount(stream_->Read(header, kStreamHeaderSize), kStreamHeaderSize);
  if (LoadLittleEndian<uint32_t>(header) != kStreamMagic ||
      LoadLittleEndian<uint16_t>(header + 4) != GetVersion()) {
    throw EStreamError("Invalid stream header");
  }
  read_position_ = kStreamHeaderSize;
  known_size_ = stream_->Size();
  next_header_read_ = false;
  partial_frame_size_ = -1;
}

void TCustomJpegStream::WriteStreamHeader() {
  uint8_t header[kStreamHeaderSize] = {};
  StoreLittleEndian<uint32_t>(header, kStreamMagic);
  StoreLittleEndian<uint16_t>(header + 4, static_cast<uint16_t>(GetVersion()));
  CheckStreamCount(stream_->Write(header, kStreamHeaderSize), kStreamHeaderSize);
}

void TCustomJpegStream::WriteFrame(TStream& jpeg, int64_t time_ms) {
  jpeg.SetPosition(0);
  const int64_t length = jpeg.Size();
  if (length > INT32_MAX) throw EStreamError("Stream I/O error");
  frame_buffer_.SetSize(kFrameHeaderSize + length);
  uint8_t* frame = frame_buffer_.Memory();
  CheckStreamCount(jpeg.Read(frame + kFrameHeaderSize, length), length);

  std::fill(frame, frame + kFrameHeaderSize, uint8_t{0});
  StoreLittleEndian<uint32_t>(frame + kMagicOffset, kFrameMagic);
  StoreLittleEndian<int64_t>(frame + kTimeOffset, time_ms);
  StoreLittleEndian<uint16_t>(frame + kChecksumOffset,
                              ByteChecksum11(frame + kFrameHeaderSize, length));
  StoreLittleEndian<int32_t>(frame + kLengthOffset, static_cast<int32_t>(length));
  std::copy(frame, frame + kFrameHeaderSize, current_header_.begin());

  const int64_t frame_start = stream_->Position();
  const int64_t size = kFrameHeaderSize + length;
  try {
    CheckStreamCount(stream_->Write(frame, size), size);
    FlushFrame();
  } catch (...) {
    DropPartialFrame(frame_start);
    throw;
  }
  ++frames_written_;
}

void TCustomJpegStream::DropPartialFrame(int64_t frame_start) {
  try {
    stream_->SetSize(frame_start);
  } catch (const Exception&) {
    // The original failure is the one to report; the next frame overwrites the rest anyway.
  }
  stream_->SetPosition(frame_start);
}

bool TCustomJpegStream::Holds(int64_t count) {
  if (read_position_ + count <= known_size_) return true;
  known_size_ = stream_->Size();
  return read_position_ + count <= known_size_;
}

bool TCustomJpegStream::StopBeforePartialFrame(int64_t frame_start) {
  stream_->SetPosition(frame_start);
  read_position_ = frame_start;
  next_header_read_ = false;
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

bool TCustomJpegStream::ReadFrame() {
  const int64_t frame_start = read_position_;
  uint8_t header[kFrameHeaderSize];
  if (next_header_read_) {
    std::copy(next_header_.begin(), next_header_.end(), header);
    next_header_read_ = false;
  } else {
    // A frame header cut off by a crash, or not yet written whole by a writer still at work.
    if (!Holds(kFrameHeaderSize)) return StopBeforePartialFrame(frame_start);
    CheckStreamCount(stream_->Read(header, kFrameHeaderSize), kFrameHeaderSize);
  }
  read_position_ += kFrameHeaderSize;
  if (LoadLittleEndian<uint32_t>(header + kMagicOffset) != kFrameMagic) InvalidFrame();
  const int32_t length = LoadLittleEndian<int32_t>(header + kLengthOffset);
  if (length < 0) InvalidFrame();
  // Data running past the end is a cut-off last frame only when nothing frame-like follows;
  // otherwise the length itself is damaged and the frames behind it must not be given up.
  // Nothing is allocated for the claimed length.
  if (!Holds(length)) {
    if (WholeHeaderBetween(read_position_, known_size_)) InvalidFrame();
    return StopBeforePartialFrame(frame_start);
  }

  const int64_t read_ahead = Holds(length + kFrameHeaderSize) ? kFrameHeaderSize : 0;
  frame_buffer_.SetSize(kFrameHeaderSize + length + read_ahead);
  uint8_t* frame = frame_buffer_.Memory();
  std::copy(header, header + kFrameHeaderSize, frame);
  CheckStreamCount(stream_->Read(frame + kFrameHeaderSize, length + read_ahead),
                   length + read_ahead);
  read_position_ += length;
  if (read_ahead > 0) {
    const uint8_t* next = frame + kFrameHeaderSize + length;
    std::copy(next, next + kFrameHeaderSize, next_header_.begin());
    next_header_read_ = true;
  }
  if (ByteChecksum11(frame + kFrameHeaderSize, length) !=
      LoadLittleEndian<uint16_t>(header + kChecksumOffset)) {
    InvalidFrame();
  }
  std::copy(header, header + kFrameHeaderSize, current_header_.begin());
  partial_frame_size_ = -1;
  return true;
}

bool TCustomJpegStream::SkipFrame() {
  return open_mode_ == kModeRead && ReadFrame();
}

void TCustomJpegStream::DeliverFrame() {
  const int32_t length = LoadLittleEndian<int32_t>(current_header_.data() + kLengthOffset);
  const uint8_t* jpeg = frame_buffer_.Memory() + kFrameHeaderSize;
  decoder_.Decode(std::span<const uint8_t>(jpeg, static_cast<size_t>(length)), bitmap_);
  // Kept apart: reading on (a jump past the end) reuses the frame buffer.
  delivered_jpeg_.assign(jpeg, jpeg + length);
  if (OnFrame) OnFrame(*this);
}

void TCustomJpegStream::Next() {
  do {
    if (!SkipFrame()) return;
  } while (!AcceptFrame());
  DeliverFrame();
}

int32_t TCustomJpegStream::GotoFrame(int32_t n) {
  if (open_mode_ != kModeRead) return 0;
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
  if (next_header_read_) return false;
  const int64_t size = stream_->Size();
  return read_position_ == size || partial_frame_size_ == size;
}

int64_t TCustomJpegStream::Position() {
  return open_mode_ == kModeRead ? read_position_ : stream_->Position();
}

int64_t TCustomJpegStream::GetFrameTimeMs() const {
  return LoadLittleEndian<int64_t>(current_header_.data() + kTimeOffset);
}

TDateTime TCustomJpegStream::GetFrameTime() const {
  return MillisecondsToDateTime(GetFrameTimeMs());
}

// --- TFileJpegStream ---

TFileJpegStream::~TFileJpegStream() {
  const bool empty_recording = OpenMode() == kModeWrite && FramesWritten() == 0;
  CloseStream();
  if (empty_recording && !file_name_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file_name_, ignored);
  }
}

void TFileJpegStream::Open(const std::string& file_name, uint8_t mode) {
  file_name_ = file_name;
  file_mode_ = mode == kModeWrite ? fmCreate : fmOpenRead;
  Start(mode == kModeWrite ? kModeWrite : kModeRead);
}

std::unique_ptr<TStream> TFileJpegStream::CreateStream() {
  if (file_name_.empty()) return std::make_unique<TGlobalMemoryStream>();
  if (file_mode_ == fmCreate) return CreateLockedRecording(file_name_);
  return std::make_unique<TFileStream>(file_name_, file_mode_);
}

void TFileJpegStream::Rename(const std::string& new_name) {
  std::error_code error;
  std::filesystem::rename(file_name_, new_name, error);
  if (error) RaiseOSError(error.value(), file_name_);
  file_name_ = new_name;
}

void TFileJpegStream::FlushFrame() {
  if (auto* file = dynamic_cast<TFileStream*>(&Stream())) file->Flush();
}

int32_t TFileJpegStream::GetDiskFreePercent() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(file_name_, error).parent_path();
  const std::optional<TDiskSpace> space =
      error ? std::nullopt : GetDiskSpace(folder.empty() ? "/" : folder.string());
  if (!space || space->total_bytes == 0) {
    if (OnLog) OnLog(*this, "Free space of \"" + folder.string() + "\" cannot be read");
    return 100;
  }
  return static_cast<int32_t>(space->free_bytes * 100 / space->total_bytes);
}

}  // namespace lkp
