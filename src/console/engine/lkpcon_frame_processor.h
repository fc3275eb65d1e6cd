#pragma once
// The steps every shown frame takes, in one place for both frame kinds: the picture, tested for
// motion and overlaid, is what the window shows, records and hands to the alarm. One decoder, one
// encoder and one frame buffer live as long as the processor. No lock: the window serialises.

#include <cstdint>
#include <span>

#include "base/global_memory_stream.h"
#include "platform/bitmap.h"
#include "platform/date_time.h"
#include "platform/jpeg_codec.h"

namespace lkp {

class TCameraTextIntoImage;
class TCustomJpegStream;
class TMotionDetector;

class TFrameProcessor {
 public:
  static constexpr int kRecordingQuality = 90;

  // The picture from a JPEG (raises EJPEG for a damaged one) or a copy of a bitmap; then the
  // detector (when given) sees it and the overlay (when given) is drawn into it.
  void TakeJpeg(std::span<const uint8_t> jpeg, TMotionDetector* detector,
                TCameraTextIntoImage* overlay, TDateTime frame_time);
  void TakeBitmap(const TBitmap& bitmap, TMotionDetector* detector, TCameraTextIntoImage* overlay,
                  TDateTime frame_time);
  const TBitmap& Picture() const { return picture_; }

  // The picture as JPEG; then written as a frame.
  void Encode();
  void Write(TCustomJpegStream& stream, int64_t time_ms);

 private:
  void Finish(TMotionDetector* detector, TCameraTextIntoImage* overlay, TDateTime frame_time);

  TBitmap picture_;
  TJpegDecoder decoder_;
  TJpegEncoder encoder_;
  TGlobalMemoryStream frame_stream_;
};

}  // namespace lkp
