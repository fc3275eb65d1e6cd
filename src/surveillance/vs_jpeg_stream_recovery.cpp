#include "surveillance/vs_jpeg_stream_recovery.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "base/tools.h"
#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "platform/file_entries.h"
#include "platform/file_mode.h"
#include "platform/little_endian.h"
#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kChunkSize = 64 * 1024;
constexpr int64_t kHeaderSize = TCustomJpegStream::kFrameHeaderSize;
constexpr int kStreamHeaderSize = TCustomJpegStream::kStreamHeaderSize;
// New recordings are readable by others sharing the folder.
constexpr unsigned kRecordingPermissions = 0644;
// A rewrite's file until it takes the leftover's place; then it gets the leftover's permissions.
constexpr unsigned kRewritePermissions = 0600;

// Raises EAbort once the end is requested.
void CheckEnd(const TEndRequest& end_requested) {
  if (end_requested && end_requested()) throw EAbort("The repair was ended");
}

// One frame as it lies in the file: its header and its data.
struct TFrameSpan {
  int64_t start = 0;
  int64_t size = 0;
  int64_t time_ms = 0;
  uint16_t checksum = 0;
  int64_t End() const { return start + size; }
  // Two frames alike in time, checksum and length are one frame twice: the original and the copy
  // of a move in place that a crash cut short (CompactInPlace).
  auto Identity() const { return std::tuple(time_ms, checksum, size); }
};

// Finds intact frames in a recording file wherever they lie: a frame magic, then a length whose
// data lies in the file and matches the header's checksum. Nothing is allocated for a length.
// Every chunk it reads first asks whether the end is requested.
class TFrameScanner {
 public:
  TFrameScanner(TFileStream& file, int64_t size, const TEndRequest& end_requested)
      : file_(file), size_(size), end_requested_(end_requested) {}

  std::optional<TFrameSpan> FrameAt(int64_t start);
  // The first intact frame beginning behind `start`; `magic_seen` tells whether any frame magic
  // lies there at all.
  std::optional<TFrameSpan> FrameBehind(int64_t start, bool& magic_seen);
  // What a crash leaves: less than a frame header, or a header whose data runs past the end.
  bool CutOffFrameAt(int64_t start);

 private:
  bool ReadHeader(int64_t start, uint8_t (&header)[kHeaderSize]);
  bool DataMatches(int64_t start, int32_t length, uint16_t checksum);
  void ReadAt(int64_t start, void* buffer, int64_t count);

  TFileStream& file_;
  const int64_t size_;
  const TEndRequest& end_requested_;
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> search_chunk_;
};

void TFrameScanner::ReadAt(int64_t start, void* buffer, int64_t count) {
  CheckEnd(end_requested_);
  file_.SetPosition(start);
  file_.ReadBuffer(buffer, count);
}

bool TFrameScanner::ReadHeader(int64_t start, uint8_t (&header)[kHeaderSize]) {
  if (start + kHeaderSize > size_) return false;
  ReadAt(start, header, kHeaderSize);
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
                    LoadLittleEndian<int64_t>(header + TCustomJpegStream::kFrameTimeOffset),
                    checksum};
}

bool TFrameScanner::DataMatches(int64_t start, int32_t length, uint16_t checksum) {
  uint32_t sum = 0;
  for (int64_t done = 0; done < length;) {
    const int64_t count = std::min(kChunkSize, length - done);
    chunk_.resize(static_cast<size_t>(count));
    ReadAt(start + done, chunk_.data(), count);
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
    ReadAt(from, search_chunk_.data(), count);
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
  bool gaps = false;      // damage, or a frame already kept, lies between intact frames
  bool only_cut = false;  // without intact frames: nothing but a frame a crash cut off
};

TRecoveredFrames ScanFrames(TFileStream& file, int64_t size, const TEndRequest& end_requested) {
  TFrameScanner scanner(file, size, end_requested);
  TRecoveredFrames recovered;
  std::set<std::tuple<int64_t, uint16_t, int64_t>> kept;
  int64_t at = kStreamHeaderSize;
  bool magic_seen = false;
  for (;;) {
    std::optional<TFrameSpan> frame = scanner.FrameAt(at);
    if (!frame) {
      frame = scanner.FrameBehind(at, magic_seen);
      // The end, or a frame cut off by the crash, or damage with nothing whole behind it.
      if (!frame) break;
      recovered.gaps = true;
    }
    at = frame->End();
    if (!kept.insert(frame->Identity()).second) {
      recovered.gaps = true;
      continue;
    }
    recovered.frames.push_back(*frame);
  }
  recovered.only_cut =
      recovered.frames.empty() && !magic_seen && scanner.CutOffFrameAt(kStreamHeaderSize);
  return recovered;
}

// The stream header as our writer puts it down.
std::array<uint8_t, kStreamHeaderSize> OurStreamHeader() {
  std::array<uint8_t, kStreamHeaderSize> header{};
  StoreLittleEndian<uint32_t>(header.data(), TCustomJpegStream::kStreamMagic);
  StoreLittleEndian<uint16_t>(header.data() + 4, TCustomJpegStream::kStreamVersion);
  return header;
}

enum class TStart {
  kHeader,        // a whole stream header: a recording
  kHeaderPrefix,  // a first part of our header and nothing more: a crash before it was whole
  kForeign,       // anything else
};

TStart ReadStart(TFileStream& file, int64_t size) {
  const std::array<uint8_t, kStreamHeaderSize> ours = OurStreamHeader();
  std::array<uint8_t, kStreamHeaderSize> found{};
  const int64_t count = std::min<int64_t>(size, kStreamHeaderSize);
  file.SetPosition(0);
  file.ReadBuffer(found.data(), count);
  if (size < kStreamHeaderSize)
    return std::equal(found.begin(), found.begin() + count, ours.begin()) ? TStart::kHeaderPrefix
                                                                          : TStart::kForeign;
  // As the reader judges it: the magic and the version.
  return std::equal(found.begin(), found.begin() + 6, ours.begin()) ? TStart::kHeader
                                                                    : TStart::kForeign;
}

// The name of a rewrite of `file_name`: "<file_name>.repair", then "<file_name>.<n>.repair".
std::string RewriteName(const std::string& file_name, int n) {
  return file_name + (n == 1 ? "" : "." + std::to_string(n)) + ".repair";
}

// Whether `path` is a name RewriteName gives a rewrite of `file_name`.
bool IsRewriteName(const std::string& path, const std::string& file_name) {
  constexpr std::string_view kSuffix = ".repair";
  const std::string_view name(path);
  if (!name.starts_with(file_name) || !name.ends_with(kSuffix)) return false;
  const std::string_view between =
      name.substr(file_name.size(), name.size() - file_name.size() - kSuffix.size());
  if (between.empty()) return true;
  if (between.size() < 2 || between.size() > 10 || between[0] != '.' || between[1] == '0' ||
      !std::all_of(between.begin() + 1, between.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoll(std::string(between.substr(1))) >= 2;
}

// What a rewrite of `file_name` that a crash or an end interrupted left beside it: regular files of
// a rewrite's name that nobody holds. Only a repair holding the leftover writes them, and the
// caller holds it now. A link, a folder or a file another holds stays (and the rewrite passes it
// over).
std::vector<std::string> RemoveInterruptedRewrites(const std::string& file_name) {
  std::vector<std::string> removed;
  const fs::path folder = fs::path(file_name).parent_path();
  std::error_code error;
  for (fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
       !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string path = (folder / entries->path().filename()).string();
    if (!IsRewriteName(path, file_name)) continue;
    try {
      TFileStream rewrite(path, fmOpenRead | fmRegularOnly);
      if (!rewrite.TryLock() || !rewrite.StillNamed()) continue;
      DeleteFile(path);
      removed.push_back(path);
    } catch (const Exception&) {
      // Not ours to remove: it stays where the rewrite would write, which says so.
    }
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

// A new file beside `file_name` for its rewrite, locked: nobody else may take it for a leftover.
// Names other entries hold are passed over and listed in `in_the_way`.
std::unique_ptr<TFileStream> CreateRewriteFile(const std::string& file_name,
                                               std::vector<std::string>& in_the_way) {
  for (int n = 1;; ++n) {
    const std::string name = RewriteName(file_name, n);
    if (auto file = TFileStream::CreateNew(name, kRewritePermissions)) {
      file->TryLock();  // a new file: nobody else holds it
      return file;
    }
    in_the_way.push_back(name);
  }
}

bool IsLackOfRoom(int error_code) {
  return error_code == ENOSPC || error_code == EDQUOT;
}

// Writes the stream header and the frames beside the file, with its last write at `changed_ns`,
// pushes that to the disk, and only then puts it in the file's place: a crash meanwhile leaves the
// damaged file to be repaired again. Returns the new file, locked as the old one was, so no other
// repair takes it meanwhile; null, with nothing left beside the file, when the disk has no room
// for the copy.
std::unique_ptr<TFileStream> RewriteWithFrames(TFileStream& source, const std::string& file_name,
                                               const std::vector<TFrameSpan>& frames,
                                               int64_t changed_ns, const TEndRequest& end_requested,
                                               std::vector<std::string>& in_the_way) {
  std::unique_ptr<TFileStream> target;
  try {
    target = CreateRewriteFile(file_name, in_the_way);
  } catch (const EStreamError& error) {
    if (IsLackOfRoom(error.ErrorCode())) return nullptr;
    throw;
  }
  const std::string repaired_name = target->FileName();
  std::error_code rename_error;
  try {
    CopyModeAndGroup(source.Handle(), target->Handle());
    source.SetPosition(0);
    target->CopyFrom(source, kStreamHeaderSize);
    for (const TFrameSpan& frame : frames) {
      CheckEnd(end_requested);
      source.SetPosition(frame.start);
      target->CopyFrom(source, frame.size);
    }
    target->SetLastWriteNs(changed_ns);
    target->Flush();
    // The one rename that replaces: the leftover it replaces is ours, held locked since it was
    // checked, and stays whole on the disk until the rewrite is.
    fs::rename(repaired_name, file_name, rename_error);
    if (rename_error) RaiseOSError(rename_error.value(), file_name);
    return target;
  } catch (...) {
    const bool no_room =
        IsLackOfRoom(target->LastWriteError()) || IsLackOfRoom(rename_error.value());
    target.reset();
    std::error_code ignored;
    fs::remove(repaired_name, ignored);
    if (no_room) return nullptr;
    throw;
  }
}

// Moves the frames down within the file, one after another from the stream header on, over what
// lies between them, and cuts the file behind the last: a rewrite that needs no room for a copy.
//
// Each copy goes below its original, so the bytes a move reads are never ones it wrote, and no
// frame still to be moved is touched. A frame's original is overwritten only by later copies, and
// only once its own copy is on the disk. A crash (or an end, taken only between two frames) thus
// leaves the frames moved so far, then what lies behind them: the originals still whole, moved or
// not, in their order. The next repair keeps the copies and the frames not moved, and passes over
// an original whose copy it kept (TFrameSpan::Identity): each frame once, in order. Only the frame
// being moved may be lost, when what lay before it was shorter than the frame itself: its copy
// then overwrites its own original before the copy is whole.
void CompactInPlace(TFileStream& file, const std::vector<TFrameSpan>& frames,
                    const TEndRequest& end_requested) {
  std::vector<uint8_t> chunk(kChunkSize);
  int64_t to = kStreamHeaderSize;
  // Where the first original lies whose copy may not be on the disk yet.
  std::optional<int64_t> unsynced_original;
  bool end_requested_meanwhile = false;
  for (const TFrameSpan& frame : frames) {
    if (frame.start == to) {  // in its place already
      to = frame.End();
      continue;
    }
    if (end_requested_meanwhile) throw EAbort("The repair was ended");
    for (int64_t done = 0; done < frame.size;) {
      end_requested_meanwhile = end_requested_meanwhile || (end_requested && end_requested());
      const int64_t count = std::min(kChunkSize, frame.size - done);
      if (unsynced_original && to + done + count > *unsynced_original) {
        file.Flush();
        unsynced_original.reset();
      }
      file.SetPosition(frame.start + done);
      file.ReadBuffer(chunk.data(), count);
      file.SetPosition(to + done);
      file.WriteBuffer(chunk.data(), count);
      done += count;
    }
    if (!unsynced_original) unsynced_original = frame.start;
    to += frame.size;
  }
  file.SetSize(to);
}

std::string NameTime(int64_t time_ms) {
  return FormatDateTime("yyyymmddhhnnsszzz", MillisecondsToDateTime(time_ms));
}

// Gives the file the name of its last frame's time, or of the next millisecond no entry holds.
std::string RenameClosed(const std::string& file_name, int64_t time_ms, int64_t changed_ms) {
  // A damaged time stamp is no date: the file's last change stands in for it.
  if (!IsDateTimeStamp(time_ms)) time_ms = changed_ms;
  const fs::path folder = fs::path(file_name).parent_path();
  for (;; ++time_ms) {
    const std::string name = (folder / ("LKP" + NameTime(time_ms) + ".jfs")).string();
    if (RenameWithoutReplacing(file_name, name)) return name;
  }
}

std::string SetAside(const std::string& file_name) {
  for (int n = 1;; ++n) {
    const std::string name =
        file_name + (n == 1 ? "" : "." + std::to_string(n)) + kSetAsideExtension;
    if (RenameWithoutReplacing(file_name, name)) return name;
  }
}

// The leftover, open for its repair. Null when this account may not write it (`outcome`
// kNotWritable) or, being another account's, it is being written (kLeftAlone).
std::unique_ptr<TFileStream> OpenLeftover(const std::string& file_name, TRecoveryOutcome& outcome) {
  try {
    return std::make_unique<TFileStream>(file_name, fmOpenReadWrite | fmRegularOnly);
  } catch (const EFOpenError& error) {
    if (error.ErrorCode() != EACCES && error.ErrorCode() != EPERM) throw;
  }
  outcome = TRecoveryOutcome::kNotWritable;
  try {
    // Another account's recording, which its writer holds while it records.
    TFileStream readable(file_name, fmOpenRead | fmRegularOnly);
    if (!readable.TryLock()) outcome = TRecoveryOutcome::kLeftAlone;
  } catch (const EFOpenError&) {
    // Not even readable: a leftover all the same.
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<TFileStream> CreateLockedRecording(const std::string& file_name) {
  std::unique_ptr<TFileStream> file = TFileStream::CreateNew(file_name, kRecordingPermissions);
  if (file && file->TryLock() && file->StillNamed()) return file;
  return nullptr;
}

TRecovery RecoverJpegStream(const std::string& file_name, const TEndRequest& end_requested) {
  TRecovery result;
  const std::unique_ptr<TFileStream> held = OpenLeftover(file_name, result.outcome);
  if (!held || !held->TryLock() || !held->StillNamed()) return result;
  result.size = held->Size();
  // Before anything here changes it: the repaired file keeps it.
  const int64_t changed_ns = held->LastWriteNs();
  const int64_t changed_ms = DateTimeToMilliseconds(GetEntryStatus(file_name).write_time);
  result.rewrites_removed = RemoveInterruptedRewrites(file_name);
  const TStart start = ReadStart(*held, result.size);
  const TRecoveredFrames recovered =
      start == TStart::kHeader ? ScanFrames(*held, result.size, end_requested) : TRecoveredFrames{};
  if (recovered.frames.empty()) {
    if (start == TStart::kHeaderPrefix || recovered.only_cut) {
      DeleteFile(file_name);
      result.outcome = TRecoveryOutcome::kRemoved;
    } else {
      result.name = SetAside(file_name);
      result.outcome = TRecoveryOutcome::kSetAside;
    }
    return result;
  }
  std::unique_ptr<TFileStream> repaired;  // held, and so locked, until it has its closed name
  if (recovered.gaps) {
    repaired = RewriteWithFrames(*held, file_name, recovered.frames, changed_ns, end_requested,
                                 result.in_the_way);
    if (!repaired) CompactInPlace(*held, recovered.frames, end_requested);
  } else {
    // Also when nothing is cut: the blocks a recording reserved past its end go back.
    held->SetSize(recovered.frames.back().End());
  }
  if (!repaired) {
    held->SetLastWriteNs(changed_ns);
    held->Flush();
  }
  result.name = RenameClosed(file_name, recovered.frames.back().time_ms, changed_ms);
  result.outcome = TRecoveryOutcome::kClosed;
  return result;
}

}  // namespace lkp
