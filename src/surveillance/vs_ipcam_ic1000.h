#pragma once
// The IC-1000: one connection per picture; the request "0110" is answered by two length bytes
// (high, low), two unused bytes and the JPEG. A picture at most half as long as the last accepted
// one is dropped (TIc1000LengthFilter).

#include <string>

#include "base/global_memory_stream.h"
#include "surveillance/vs_ipcam_models.h"
#include "surveillance/vs_ipcam_parts.h"
#include "surveillance/vs_ipcam_reader.h"
#include "surveillance/vs_ipcamera.h"

namespace lkp {

class TEdimaxIC1000 : public TCommonIPCamera {
 public:
  static const TCameraClass& CameraClass();
  const TCameraClass& GetCameraClass() const override { return CameraClass(); }

  TEdimaxIC1000();

  std::string GetModelName() override { return kIc1000ModelName; }
  // Connects and forgets the last accepted length.
  void Open() override;
  // Connects unless connected, asks, reads the answer and the picture, disconnects. A failed
  // connect raises its socket error, as the other cameras' do, so that the caller opens the
  // camera again. A frame event only for a picture that came: failed when it was not stored;
  // none for an invalid answer, a dropped picture or an abort.
  bool GrabFrame() override;

 private:
  // The picture of one answer; false when none was stored. Sets `invalid` for a zero length.
  bool AskForPicture(TDateTime frame_time, bool& invalid, bool& begun);

  bool busy_ = false;  // under the camera lock
  TIc1000LengthFilter lengths_;
  TGlobalMemoryStream picture_;
  TIpcAnswerReader reader_;
};

}  // namespace lkp
