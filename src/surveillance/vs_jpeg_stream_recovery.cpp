#include "surveillance/vs_jpeg_stream_recovery.h"

#include <filesystem>
#include <system_error>

#include "base/tools.h"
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

std::string ClosedName(const fs::path& folder, int64_t time_ms) {
  for (;; ++time_ms) {
    const fs::path name =
        folder /
        ("LKP" + FormatDateTime("yyyymmddhhnnsszzz", MillisecondsToDateTime(time_ms)) + ".jfs");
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
  const std::string closed_name =
      ClosedName(fs::path(file_name).parent_path(), frames.last_time_ms);
  fs::rename(file_name, closed_name, error);
  if (error) RaiseOSError(error.value(), file_name);
  return closed_name;
}

}  // namespace lkp
