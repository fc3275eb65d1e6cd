/*
 * Turns each frame into the picture the window shows. The frame is decoded or swapped into next_,
 * shown to the detector, copied once without the overlay, overlaid, and only then swapped into
 * picture_. Encode and Write come after a Take* and use the picture it finished.
 */
#include "console/engine/lkpcon_frame_processor.h"

#include <utility>

#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_jpeg_stream.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {

void TFrameProcessor::TakeJpeg(std::span<const uint8_t> jpeg, TMotionDetector* detector,
                               TCameraTextIntoImage* overlay, TDateTime frame_time) {
  // Decoding goes into next_, not picture_, so a damaged JPEG that raises leaves the shown picture
  // as it was.
  decoder_.Decode(jpeg, next_);
  Finish(detector, overlay, frame_time);
}

void TFrameProcessor::TakeBitmap(TBitmap& bitmap, TMotionDetector* detector,
                                 TCameraTextIntoImage* overlay, TDateTime frame_time) {
  // Example: after the swap the caller's bitmap holds the former next_, which is the picture
  // before the last one.
  std::swap(next_, bitmap);
  Finish(detector, overlay, frame_time);
}

void TFrameProcessor::Finish(TMotionDetector* detector, TCameraTextIntoImage* overlay,
                             TDateTime frame_time) {
  // The detector sees the picture as the camera took it.
  if (detector) detector->WriteFrame(next_);
  if (overlay) {
    // The copy is taken before Apply, so CameraPicture stays without the overlay.
    camera_picture_ = next_;
    overlay->SetFrameTime(frame_time);
    overlay->Apply(next_);
  }
  overlay_drawn_ = overlay != nullptr;
  // Only a finished picture replaces the last one, whose memory stays untouched meanwhile.
  std::swap(picture_, next_);
}

void TFrameProcessor::Encode() {
  // The span is cleared first: if Encode raises, no span into the encoder's reused memory is left.
  encoded_ = {};
  encoded_ = encoder_.Encode(picture_, kRecordingQuality);
}

void TFrameProcessor::Write(TCustomJpegStream& stream, int64_t time_ms) {
  stream.WriteFrame(encoded_, time_ms);
}

bool IsNewFrameTime(std::optional<int64_t> last_recorded_ms, int64_t time_ms) {
  return !last_recorded_ms || time_ms != *last_recorded_ms;
}

}  // namespace lkp
