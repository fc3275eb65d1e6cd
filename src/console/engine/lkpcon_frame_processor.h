#pragma once
// The steps every shown frame takes, in one place for both frame kinds: the picture, tested for
// motion and overlaid, is what the window shows, records and hands to the alarm. One decoder and
// one encoder live as long as the processor. No lock: the window serialises.

#include <cstdint>
#include <optional>
#include <span>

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

  // The picture from a JPEG (raises EJPEG for a damaged one) or from a bitmap, whose pixels are
  // taken over without a copy (`bitmap` gets the previous picture's in exchange); then the
  // detector (when given) sees it and the overlay (when given) is drawn into it.
  void TakeJpeg(std::span<const uint8_t> jpeg, TMotionDetector* detector,
                TCameraTextIntoImage* overlay, TDateTime frame_time);
  void TakeBitmap(TBitmap& bitmap, TMotionDetector* detector, TCameraTextIntoImage* overlay,
                  TDateTime frame_time);
  // Its pixels stay where they are, unchanged, until the next Take* has finished, also when that
  // fails: the window shows them without a copy.
  const TBitmap& Picture() const { return picture_; }
  // The last picture as the camera took it, without the overlay: what the sensitivity window's
  // own detector must see (a clock drawn in would be motion to it) and what the text-into-image
  // preview draws on. The shown one when no overlay was drawn.
  const TBitmap& CameraPicture() const { return overlay_drawn_ ? camera_picture_ : picture_; }

  // The picture as JPEG; then written as a frame.
  void Encode();
  void Write(TCustomJpegStream& stream, int64_t time_ms);

 private:
  void Finish(TMotionDetector* detector, TCameraTextIntoImage* overlay, TDateTime frame_time);

  TBitmap picture_;
  TBitmap next_;            // the picture being made; it holds the one before the last meanwhile
  TBitmap camera_picture_;  // its memory is reused frame by frame
  bool overlay_drawn_ = false;
  TJpegDecoder decoder_;
  TJpegEncoder encoder_;
  std::span<const uint8_t> encoded_;  // in the encoder's memory, until its next picture
};

// Whether a frame stamped `time_ms` goes into a recording whose last frame was stamped
// `last_recorded_ms` (none before its first): any but a repeat of that stamp. A server that stalled
// answers the requests of the stall at once with one frame, and a still scene repeats its picture,
// so the time tells a repeat, not the picture. An older time is a clock set back (a time sync,
// summer time's end): what the camera sees from then on is recorded, not dropped until the clock
// has caught up.
bool IsNewFrameTime(std::optional<int64_t> last_recorded_ms, int64_t time_ms);

}  // namespace lkp
