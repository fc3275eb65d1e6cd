#pragma once
// The recordings a console left in a folder, read back as the record viewer reads them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp::test {

inline std::vector<std::string> FilesWithExtension(const std::string& folder,
                                                   const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == extension) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct TRecordedFrames {
  std::vector<int64_t> times_ms;
  int distinct_pictures = 0;  // pictures that differ from the one before
  bool read_to_end = false;
};

// Every frame of the file; a failure to read one ends the list with read_to_end false.
inline TRecordedFrames ReadRecording(const std::string& file_name) {
  TRecordedFrames frames;
  TFileJpegStream stream;
  TBitmap previous;
  try {
    stream.Open(file_name, TCustomJpegStream::kModeRead);
    stream.OnFrame = [&](TCustomJpegStream& sender) {
      frames.times_ms.push_back(sender.GetFrameTimeMs());
      if (!(sender.Bitmap() == previous)) ++frames.distinct_pictures;
      previous = sender.Bitmap();
    };
    stream.First();
    while (!stream.EndOfStream()) stream.Next();
    frames.read_to_end = true;
  } catch (const std::exception&) {
  }
  return frames;
}

// The same recording read by a reader of its own (recording_times.py): each frame's time stamp,
// then "end", or "damaged at <offset>" where a frame is wrong.
inline std::vector<std::string> IndependentlyReadTimes(const std::string& file_name) {
  const char* source_dir = std::getenv("LKP_SOURCE_DIR");
  const std::string command = "/usr/bin/python3 '" + std::string(source_dir ? source_dir : ".") +
                              "/tests/console/recording_times.py' '" + file_name + "'";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

}  // namespace lkp::test
