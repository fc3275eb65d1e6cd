// A recording file of arbitrary bytes, read frame by frame and then repaired as after a crash.
// The reader delivers frames or raises one of its errors; the repair deletes a file or sets it
// aside only when the reader found no frame, and otherwise closes it keeping the frames the reader
// accepted first, each once (a frame alike in time, checksum and length to an earlier one is that
// frame twice, as an interrupted move leaves it): the closed file reads to its end without an
// error, holds no frame twice, and each of its frames lies in the original bytes. Without such a
// repeat among the accepted frames, every byte up to the end of the last one is kept.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/exceptions.h"
#include "surveillance/vs_jpeg_stream.h"
#include "surveillance/vs_jpeg_stream_recovery.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  // Never destroyed: the fuzzer ends by exit(), and the folder is removed then.
  static const fs::path* const folder = [] {
    auto* path =
        new fs::path(fs::temp_directory_path() / ("fuzz_recording_" + std::to_string(getpid())));
    fs::create_directories(*path);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return *folder;
}

std::string ReadFile(const fs::path& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TAccepted {
  int count = 0;
  int64_t end = 0;     // behind the last accepted frame
  bool clean = false;  // read to the end without an error
  std::vector<std::string> frames;
  bool repeats = false;               // a frame alike an earlier one
  std::vector<std::string> distinct;  // the frames without their repeats, in order
};

// A frame's time, checksum and length: the header's bytes 4 to 17.
std::string Identity(const std::string& frame) {
  return frame.substr(4, 14);
}

// Frames the reader accepts from the start, until the end or its first error.
TAccepted ReadFrames(const std::string& name) {
  TAccepted accepted;
  lkp::TFileJpegStream reader;
  try {
    reader.Open(name, lkp::TCustomJpegStream::kModeRead);
    const std::string bytes = ReadFile(name);
    while (reader.SkipFrame()) {
      const int64_t start =
          accepted.end == 0 ? lkp::TCustomJpegStream::kStreamHeaderSize : accepted.end;
      ++accepted.count;
      accepted.end = reader.Position();
      accepted.frames.push_back(
          bytes.substr(static_cast<size_t>(start), static_cast<size_t>(accepted.end - start)));
      const bool repeat = std::any_of(accepted.distinct.begin(), accepted.distinct.end(),
                                      [&](const std::string& kept) {
                                        return Identity(kept) == Identity(accepted.frames.back());
                                      });
      accepted.repeats = accepted.repeats || repeat;
      if (!repeat) accepted.distinct.push_back(accepted.frames.back());
    }
    accepted.clean = reader.EndOfStream();
  } catch (const lkp::EStreamError&) {
  }
  return accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path name = Folder() / "LKP20260301100000000.jfw";
  {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const TAccepted accepted = ReadFrames(name.string());

  const lkp::TRecovery recovery = lkp::RecoverJpegStream(name.string());
  switch (recovery.outcome) {
    case lkp::TRecoveryOutcome::kLeftAlone:
    case lkp::TRecoveryOutcome::kNotWritable:
      std::abort();  // nothing else holds it, and it is ours
    case lkp::TRecoveryOutcome::kRemoved:
      if (accepted.count != 0 || fs::exists(name)) std::abort();
      break;
    case lkp::TRecoveryOutcome::kSetAside:
      // Nothing to keep, and the bytes are kept as they were under the set-aside name.
      if (accepted.count != 0 || fs::exists(name) || ReadFile(recovery.name) != bytes) std::abort();
      break;
    case lkp::TRecoveryOutcome::kClosed: {
      const std::string kept = ReadFile(recovery.name);
      const auto end = static_cast<size_t>(accepted.end);
      if (kept.size() > bytes.size() ||
          (!accepted.repeats && (kept.size() < end || kept.compare(0, end, bytes, 0, end) != 0))) {
        std::abort();
      }
      const TAccepted played = ReadFrames(recovery.name);
      if (!played.clean || played.count == 0 || played.repeats) std::abort();
      if (played.frames.size() < accepted.distinct.size() ||
          !std::equal(accepted.distinct.begin(), accepted.distinct.end(), played.frames.begin())) {
        std::abort();
      }
      for (const std::string& frame : played.frames)
        if (bytes.find(frame) == std::string::npos) std::abort();
      break;
    }
  }
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(Folder(), ignored)) fs::remove(entry, ignored);
  return 0;
}
