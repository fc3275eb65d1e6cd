#include "surveillance/vs_jpeg_stream_recovery.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/tools.h"
#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kChunkSize = 64 * 1024;
constexpr int64_t kHeaderSize = TCustomJpegStream::kFrameHeaderSize;
// A repair holds a new recording's file only for as long as it takes to remove it.
constexpr int kLockTries = 50;
constexpr int kLockRetryMs = 20;

// One frame as it lies in the file: its header and its data.
struct TFrameSpan {
  int64_t start = 0;
  int64_t size = 0;
  int64_t time_ms = 0;
  int64_t End() const { return start + size; }
};

// Finds intact frames in a recording file wherever they lie: a frame magic, then a length whose
// data lies in the file and matches the header's checksum. Nothing is allocated for a length.
class TFrameScanner {
 public:
  explicit TFrameScanner(TFileStream& file) : file_(file), size_(file.Size()) {}

  int64_t Size() const { return size_; }
  std::optional<TFrameSpan> FrameAt(int64_t start);
  // The first intact frame beginning behind `start`; `magic_seen` tells whether any frame magic
  // lies there at all.
  std::optional<TFrameSpan> FrameBehind(int64_t start, bool& magic_seen);
  // What a crash leaves: less than a frame header, or a header whose data runs past the end.
  bool CutOffFrameAt(int64_t start);

 private:
  bool ReadHeader(int64_t start, uint8_t (&header)[kHeaderSize]);
  bool DataMatches(int64_t start, int32_t length, uint16_t checksum);

  TFileStream& file_;
  const int64_t size_;
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> search_chunk_;
};

bool TFrameScanner::ReadHeader(int64_t start, uint8_t (&header)[kHeaderSize]) {
  if (start + kHeaderSize > size_) return false;
  file_.SetPosition(start);
  file_.ReadBuffer(header, kHeaderSize);
  return LoadLittleEndian<uint32_t>(header) == TCustomJpegStream::kFrameMagic &&
         LoadLittleEndian<int32_t>(header + TCustomJpegStream::kFrameLengthOffset) >= 0;
}

std::optional<TFrameSpan> TFrameScanner::FrameAt(int64_t start) {
  uint8_t header[kHeaderSize];
  if (!ReadHeader(start, header)) return std::nullopt;
  const int32_t length = LoadLittleEndian<int32_t>(header + TCustomJpegStream::kFrameLengthOffset);
  if (start + kHeaderSize + length > size_) return std::nullopt;
  const auto checksum =
      LoadLittleEndian<uint16_t>(header + TCustomJpegStream::kFrameChecksumOffset);
  if (!DataMatches(start + kHeaderSize, length, checksum)) return std::nullopt;
  return TFrameSpan{start, kHeaderSize + length,
                    LoadLittleEndian<int64_t>(header + TCustomJpegStream::kFrameTimeOffset)};
}

bool TFrameScanner::DataMatches(int64_t start, int32_t length, uint16_t checksum) {
  uint32_t sum = 0;
  file_.SetPosition(start);
  for (int64_t done = 0; done < length;) {
    const int64_t count = std::min(kChunkSize, length - done);
    chunk_.resize(static_cast<size_t>(count));
    file_.ReadBuffer(chunk_.data(), count);
    sum += ByteSum11(chunk_.data(), static_cast<size_t>(count));
    done += count;
  }
  return sum % 65535 == checksum;
}

std::optional<TFrameSpan> TFrameScanner::FrameBehind(int64_t start, bool& magic_seen) {
  uint8_t magic[4];
  StoreLittleEndian<uint32_t>(magic, TCustomJpegStream::kFrameMagic);
  // Chunks overlap by three bytes, so a magic across their border is seen once.
  for (int64_t from = start + 1; from + kHeaderSize <= size_; from += kChunkSize - 3) {
    const int64_t count = std::min(kChunkSize, size_ - from);
    search_chunk_.resize(static_cast<size_t>(count));
    file_.SetPosition(from);
    file_.ReadBuffer(search_chunk_.data(), count);
    const auto end = search_chunk_.end();
    for (auto at = std::search(search_chunk_.begin(), end, magic, magic + 4); at != end;
         at = std::search(at + 1, end, magic, magic + 4)) {
      magic_seen = true;
      if (auto frame = FrameAt(from + (at - search_chunk_.begin()))) return frame;
    }
    if (from + count >= size_) break;
  }
  return std::nullopt;
}

bool TFrameScanner::CutOffFrameAt(int64_t start) {
  uint8_t header[kHeaderSize];
  if (start + kHeaderSize > size_) return true;
  if (!ReadHeader(start, header)) return false;
  const int32_t length = LoadLittleEndian<int32_t>(header + TCustomJpegStream::kFrameLengthOffset);
  return start + kHeaderSize + length > size_;
}

struct TRecoveredFrames {
  std::vector<TFrameSpan> frames;
  bool gaps = false;      // damage lies between intact frames
  bool only_cut = false;  // without intact frames: nothing but a frame a crash cut off
};

TRecoveredFrames ScanFrames(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead);
  TFrameScanner scanner(file);
  TRecoveredFrames recovered;
  int64_t at = TCustomJpegStream::kStreamHeaderSize;
  bool magic_seen = false;
  for (;;) {
    std::optional<TFrameSpan> frame = scanner.FrameAt(at);
    if (!frame) {
      frame = scanner.FrameBehind(at, magic_seen);
      // The end, or a frame cut off by the crash, or damage with nothing whole behind it.
      if (!frame) break;
      recovered.gaps = true;
    }
    recovered.frames.push_back(*frame);
    at = frame->End();
  }
  recovered.only_cut = recovered.frames.empty() && !magic_seen &&
                       scanner.CutOffFrameAt(TCustomJpegStream::kStreamHeaderSize);
  return recovered;
}

// Writes the stream header and the frames beside the file, pushes that to the disk, and only then
// puts it in the file's place: a crash meanwhile leaves the damaged file to be repaired again.
// Returns the new file, locked as the old one was, so no other repair takes it meanwhile.
std::unique_ptr<TFileStream> RewriteWithFrames(const std::string& file_name,
                                               const std::vector<TFrameSpan>& frames) {
  const std::string repaired_name = file_name + ".repair";
  std::error_code error;
  try {
    TFileStream source(file_name, fmOpenRead);
    auto target = std::make_unique<TFileStream>(repaired_name, fmCreate);
    target->TryLock();  // a new file: nobody else holds it
    source.SetPosition(0);
    target->CopyFrom(source, TCustomJpegStream::kStreamHeaderSize);
    for (const TFrameSpan& frame : frames) {
      source.SetPosition(frame.start);
      target->CopyFrom(source, frame.size);
    }
    target->Flush();
    fs::rename(repaired_name, file_name, error);
    if (error) RaiseOSError(error.value(), file_name);
    return target;
  } catch (...) {
    fs::remove(repaired_name, error);
    throw;
  }
}

std::string NameTime(int64_t time_ms) {
  return FormatDateTime("yyyymmddhhnnsszzz", MillisecondsToDateTime(time_ms));
}

// The file's last change, as a time stamp.
int64_t ModificationTimeMs(const std::string& file_name) {
  std::error_code error;
  const auto changed = fs::last_write_time(file_name, error);
  if (error) RaiseOSError(error.value(), file_name);
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(changed).time_since_epoch());
  const int64_t ms = since_epoch.count();
  const int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  return DateTimeToMilliseconds(
      UnixToDateTime(static_cast<std::time_t>(seconds), static_cast<int>(ms - seconds * 1000)));
}

std::string ClosedName(const std::string& file_name, int64_t time_ms) {
  try {
    NameTime(time_ms);
  } catch (const EConvertError&) {
    // A damaged time stamp is no date: the file's last change stands in for it.
    time_ms = ModificationTimeMs(file_name);
  }
  const fs::path folder = fs::path(file_name).parent_path();
  for (;; ++time_ms) {
    const fs::path name = folder / ("LKP" + NameTime(time_ms) + ".jfs");
    std::error_code error;
    if (!fs::exists(name, error)) return name.string();
  }
}

}  // namespace

std::unique_ptr<TFileStream> CreateLockedRecording(const std::string& file_name) {
  for (int attempt = 1;; ++attempt) {
    auto file = std::make_unique<TFileStream>(file_name, fmCreate);
    if (file->TryLock() && file->StillNamed()) return file;
    if (attempt == kLockTries)
      throw EFCreateError("Cannot create file \"" + file_name + "\". It is in use");
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
  }
}

std::string RecoverJpegStream(const std::string& file_name) {
  TFileStream held(file_name, fmOpenRead);
  if (!held.TryLock() || !held.StillNamed()) return file_name;
  std::error_code error;
  const uintmax_t size = fs::file_size(file_name, error);
  if (error) RaiseOSError(error.value(), file_name);
  // Cut off before its stream header was written whole.
  const bool header_missing = size < static_cast<uintmax_t>(TCustomJpegStream::kStreamHeaderSize);
  if (!header_missing) {
    TFileJpegStream header_check;
    header_check.Open(file_name, TCustomJpegStream::kModeRead);
  }
  const TRecoveredFrames recovered = header_missing ? TRecoveredFrames{} : ScanFrames(file_name);
  if (recovered.frames.empty()) {
    if (!header_missing && !recovered.only_cut) throw EStreamError("Invalid frame");
    if (!fs::remove(file_name, error) && error) RaiseOSError(error.value(), file_name);
    return {};
  }
  std::unique_ptr<TFileStream> repaired;
  if (recovered.gaps) {
    repaired = RewriteWithFrames(file_name, recovered.frames);
  } else if (static_cast<uintmax_t>(recovered.frames.back().End()) < size) {
    TFileStream file(file_name, fmOpenReadWrite);
    file.SetSize(recovered.frames.back().End());
    file.Flush();
  }
  const std::string closed_name = ClosedName(file_name, recovered.frames.back().time_ms);
  fs::rename(file_name, closed_name, error);
  if (error) RaiseOSError(error.value(), file_name);
  return closed_name;
}

}  // namespace lkp
