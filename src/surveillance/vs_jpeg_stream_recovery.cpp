#include "surveillance/vs_jpeg_stream_recovery.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/tools.h"
#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp {
namespace {

namespace fs = std::filesystem;

struct TRecoveredFrames {
  int64_t end = 0;  // behind the last whole frame
  int64_t last_time_ms = 0;
  int count = 0;
  bool damaged = false;
};

TRecoveredFrames ScanFrames(const std::string& file_name) {
  TRecoveredFrames frames;
  TFileJpegStream reader;
  reader.Open(file_name, TCustomJpegStream::kModeRead);
  frames.end = reader.Position();
  try {
    while (reader.SkipFrame()) {
      frames.end = reader.Position();
      frames.last_time_ms = reader.GetFrameTimeMs();
      ++frames.count;
    }
  } catch (const EStreamError&) {
    frames.damaged = true;
  }
  return frames;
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

std::string RecoverJpegStream(const std::string& file_name) {
  std::error_code error;
  const uintmax_t size = fs::file_size(file_name, error);
  if (error) RaiseOSError(error.value(), file_name);
  // Cut off before its stream header was written whole.
  const bool header_missing = size < static_cast<uintmax_t>(TCustomJpegStream::kStreamHeaderSize);
  const TRecoveredFrames frames = header_missing ? TRecoveredFrames{} : ScanFrames(file_name);
  if (frames.count == 0) {
    if (frames.damaged) throw EStreamError("Invalid frame");
    if (!fs::remove(file_name, error) && error) RaiseOSError(error.value(), file_name);
    return {};
  }
  if (!frames.damaged && static_cast<uintmax_t>(frames.end) < size) {
    TFileStream file(file_name, fmOpenReadWrite);
    file.SetSize(frames.end);
    file.Flush();
  }
  const std::string closed_name = ClosedName(file_name, frames.last_time_ms);
  fs::rename(file_name, closed_name, error);
  if (error) RaiseOSError(error.value(), file_name);
  return closed_name;
}

}  // namespace lkp
