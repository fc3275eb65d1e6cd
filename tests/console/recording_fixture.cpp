/*
 * Builds test recordings from ffmpeg's test pattern and inspects files the code under test writes.
 * FfmpegFrames runs ffmpeg once per frame size into a temporary folder that lasts for the whole
 * program, and keeps each frame's JPEG bytes in a static map keyed by size. WriteRecording stores
 * those frames through TFileJpegStream, 100 ms apart. SetWriteTime and PictureFormatAndSize work
 * on any path, and the latter relies on python3 with PIL.
 */
#include "console/recording_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "base/tools.h"
#include "platform/streams.h"
#include "support/temp_dir.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp::test {

const int64_t kRecordingStartMs =
    DateTimeToMilliseconds(EncodeDate(2026, 1, 10) + EncodeTime(8, 30, 0, 0));

const std::vector<std::string>& FfmpegFrames(int width, int height) {
  static TempDir folder;
  static std::map<std::pair<int, int>, std::vector<std::string>> made;
  // operator[] adds an empty list for a size not seen yet, so a non-empty list means ffmpeg
  // already ran for this size.
  std::vector<std::string>& frames = made[{width, height}];
  if (!frames.empty()) return frames;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // ffmpeg numbers its output from 1, e.g. 640x480_01.jpg to 640x480_10.jpg, which the loop below
  // reads back by the same pattern.
  const std::string pattern = folder.File(size + "_%02d.jpg");
  const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + size +
                              ":rate=10 -frames:v " + std::to_string(kRecordingFrames) +
                              " -q:v 3 " + pattern;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
  for (int i = 1; i <= kRecordingFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%02d.jpg", size.c_str(), i);
    frames.push_back(ReadFileBytes(folder.File(name)));
    if (frames.back().empty()) throw std::runtime_error(std::string("no frame ") + name);
  }
  return frames;
}

void WriteRecording(const std::string& file_name, const std::vector<std::string>& frames) {
  TFileJpegStream stream;
  stream.Open(file_name, TCustomJpegStream::kModeWrite);
  for (size_t i = 0; i < frames.size(); ++i) {
    TStringStream jpeg(frames[i]);
    // Frame index i is stamped at start + i * 100 ms, e.g. the third frame (i = 2) at start + 200.
    stream.WriteFrame(jpeg, kRecordingStartMs + static_cast<int64_t>(i) * 100);
  }
}

void SetWriteTime(const std::string& path, TDateTime local_time, bool link_itself) {
  // Access and modification times are both set to the same whole second.
  const timespec times[2] = {{DateTimeToUnix(local_time), 0}, {DateTimeToUnix(local_time), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, link_itself ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    throw std::runtime_error("utimensat failed: " + path);
}

std::string PictureFormatAndSize(const std::string& file_name) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.format, im.size[0], im.size[1], end='')\" '" +
      file_name + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

}  // namespace lkp::test
