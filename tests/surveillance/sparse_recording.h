#pragma once
// A recording beyond 2 GiB that costs almost no disk: a real first frame, nine 256 MiB frames of
// zero bytes left as holes (their checksum is 0), and a real last frame.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/tools.h"
#include "platform/little_endian.h"
#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream.h"

namespace lkp::test {

constexpr int kSparseRecordingFillers = 9;
constexpr int kSparseRecordingFrames = kSparseRecordingFillers + 2;

inline void WriteSparseRecording(const std::string& file_name, const std::string& first_jpeg,
                                 const std::string& last_jpeg, int64_t first_time_ms,
                                 int64_t last_time_ms) {
  constexpr int32_t kFillerLength = 256 * 1024 * 1024;
  {
    TFileJpegStream stream;
    stream.Open(file_name, TCustomJpegStream::kModeWrite);
    TStringStream jpeg(first_jpeg);
    stream.WriteFrame(jpeg, first_time_ms);
  }
  TFileStream file(file_name, fmOpenReadWrite);
  file.Seek(0, TSeekOrigin::soEnd);
  uint8_t header[TCustomJpegStream::kFrameHeaderSize] = {};
  StoreLittleEndian<uint32_t>(header, TCustomJpegStream::kFrameMagic);
  StoreLittleEndian<int32_t>(header + 14, kFillerLength);
  for (int i = 0; i < kSparseRecordingFillers; ++i) {
    file.WriteBuffer(header, sizeof header);
    file.Seek(kFillerLength, TSeekOrigin::soCurrent);
  }
  if (file.Position() <= int64_t{1} << 31) throw std::logic_error("sparse recording too small");
  file.SetSize(file.Position());  // the last hole

  StoreLittleEndian<int64_t>(header + 4, last_time_ms);
  StoreLittleEndian<uint16_t>(header + 12, ByteChecksum11(last_jpeg.data(), last_jpeg.size()));
  StoreLittleEndian<int32_t>(header + 14, static_cast<int32_t>(last_jpeg.size()));
  file.WriteBuffer(header, sizeof header);
  file.WriteBuffer(last_jpeg.data(), static_cast<int64_t>(last_jpeg.size()));
}

}  // namespace lkp::test
