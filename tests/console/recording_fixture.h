#pragma once
// Recordings of real camera-like frames for the viewer and auto-erase tests: JPEG frames that
// ffmpeg makes from its test source (made once per size for the whole test program), written
// through TFileJpegStream, and file times set the way a recording's last write would leave them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace lkp::test {

constexpr int kRecordingFrames = 10;
// Frame k (from 1) of a test recording was taken at kRecordingStartMs + (k - 1) * 100.
extern const int64_t kRecordingStartMs;

// The ten frames of ffmpeg's "testsrc" at `width` x `height`, 10 frames a second.
const std::vector<std::string>& FfmpegFrames(int width, int height);
void WriteRecording(const std::string& file_name, const std::vector<std::string>& frames);
// Sets the file's last-write time to a local time; `link_itself` sets a symbolic link's own time.
void SetWriteTime(const std::string& path, TDateTime local_time, bool link_itself = false);
// "JPEG 640 480": what python3-pil reads in a picture file.
std::string PictureFormatAndSize(const std::string& file_name);

}  // namespace lkp::test
