#pragma once
// The recordings a console left in a folder, read back as the record viewer reads them.

#include <algorithm>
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

}  // namespace lkp::test
