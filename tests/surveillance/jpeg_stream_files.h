#pragma once
// Small recordings whose frames tell themselves apart, written through TFileJpegStream, and their
// bytes, for the reader's and the crash repair's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "base/tools.h"
#include "platform/bitmap.h"
#include "platform/date_time.h"
#include "platform/jpeg_codec.h"
#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp::test::jpeg_stream_files {

// Frame i (from 0) of a written recording was taken at kStartMs + i * 1000.
inline const int64_t kStartMs =
    DateTimeToMilliseconds(EncodeDate(2026, 3, 1) + EncodeTime(10, 0, 0, 0));

// Frame i (from 1) is 8 * (i + 1) pixels wide, so the bitmap's width tells which one was shown.
inline std::string JpegOfWidth(int width) {
  TBitmap picture(width, 8);
  picture.Fill(RGB(width, 100, 200));
  TJpegEncoder encoder;
  const auto bytes = encoder.Encode(picture, 90);
  return {bytes.begin(), bytes.end()};
}

inline int WidthOfFrame(int index) {
  return 8 * (index + 1);
}

inline void WriteRecording(const std::string& file_name, const std::vector<std::string>& frames) {
  TFileJpegStream stream;
  stream.Open(file_name, TCustomJpegStream::kModeWrite);
  for (size_t i = 0; i < frames.size(); ++i) {
    TStringStream jpeg(frames[i]);
    stream.WriteFrame(jpeg, kStartMs + static_cast<int64_t>(i) * 1000);
  }
}

inline std::vector<std::string> ThreeFrames() {
  return {JpegOfWidth(WidthOfFrame(1)), JpegOfWidth(WidthOfFrame(2)), JpegOfWidth(WidthOfFrame(3))};
}

inline std::string ReadBytes(const std::string& file_name) {
  TMemoryStream memory;
  memory.LoadFromFile(file_name);
  return {reinterpret_cast<const char*>(memory.Memory()), static_cast<size_t>(memory.Size())};
}

inline void WriteBytes(const std::string& file_name, const std::string& bytes) {
  TFileStream file(file_name, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Offsets of each frame header in a recording of `frames`.
inline std::vector<size_t> FrameOffsets(const std::vector<std::string>& frames) {
  std::vector<size_t> offsets;
  size_t offset = TCustomJpegStream::kStreamHeaderSize;
  for (const std::string& frame : frames) {
    offsets.push_back(offset);
    offset += TCustomJpegStream::kFrameHeaderSize + frame.size();
  }
  offsets.push_back(offset);
  return offsets;
}

// Widths of the frames Next delivers until the end, each checked against OnFrame.
inline std::vector<int> PlayAll(TFileJpegStream& stream) {
  std::vector<int> widths;
  stream.OnFrame = [&widths](TCustomJpegStream& sender) {
    widths.push_back(sender.Bitmap().Width());
  };
  while (!stream.EndOfStream()) stream.Next();
  stream.OnFrame = nullptr;
  return widths;
}

}  // namespace lkp::test::jpeg_stream_files
