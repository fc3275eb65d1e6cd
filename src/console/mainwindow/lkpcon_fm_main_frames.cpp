// The frame pipeline: every announced picture is decoded, tested for motion, overlaid, shown and
// recorded, then handed to the motion alarm; and the recording files' life.
#include <filesystem>
#include <span>
#include <system_error>

#include "base/tools.h"
#include "console/dialogs/lkpcon_fm_motionsensitivity.h"
#include "console/dialogs/lkpcon_fm_textintoimg.h"
#include "console/engine/lkpcon_recording_names.h"
#include "console/engine/lkpcon_recording_repair.h"
#include "console/mainwindow/lkpcon_fm_main.h"
#include "console/options/lkpcon_fm_options.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/exceptions.h"
#include "surveillance/vs_imgfilter.h"
#include "surveillance/vs_jpeg_stream.h"
#include "surveillance/vs_motiondetector.h"

namespace lkp {
namespace {

enum : int {
  stNotEnoughHddSpace = 61,
  lgs_RepairPassedOver = 104,
  lgs_RepairRemoved = 105,
  lgs_RepairSetAside = 106,
  lgs_RepairInTheWay = 107,
};

}  // namespace

bool Tfm_lkpcon_main::FrameWanted(LPARAM start_count) {
  if (start_count != start_count_ || destroying_ || exit_under_way_ || closing_ ||
      !IsEngineActive())
    return false;
  frames_.KeepCameraPicture(motion_sensitivity_form_ && motion_sensitivity_form_->isVisible());
  return true;
}

void Tfm_lkpcon_main::PictureTaken() {
  link_errors_ = 0;
  refresh_errors_ = 0;
  // The source answers again: the outage is over.
  if (reconnect_scheduled_ || automatic_reconnect_) CancelReconnect();
  refusal_logged_ = false;
  SourceOpened();
}

void Tfm_lkpcon_main::ShowFrame() {
  // Without a copy: frames_ leaves the picture's memory alone until the next one is shown, and
  // first, so that the control never shows memory the next picture takes.
  Image1->ShowBitmap(frames_.Picture());
  FitPictureToFrame(frames_.Picture().Width(), frames_.Picture().Height());
  if (Image1->isHidden()) Image1->setVisible(true);
}

// Outside the lock: the sensitivity window's preview (without the overlay, which its detector
// would take for motion) and the motion alarm see each new picture once; a frame that was not
// taken leaves the last one's verdict alone.
void Tfm_lkpcon_main::AfterFrame(bool taken, TDateTime frame_time) {
  if (!taken) return;
  PreviewForSensitivity(frames_.CameraPicture());
  RunMotionAlarm(frames_.Picture(), frame_time);
}

void Tfm_lkpcon_main::WMReloadBmp(LPARAM start_count) {
  try {
    TDateTime frame_time = 0;
    bool taken = false;
    {
      TMainFormLock lock(*this);
      // Set again on every way out: a frame left untaken would stop all later camera frames.
      struct TakeNext {
        bool& flag;
        ~TakeNext() { flag = true; }
      } take_next{frame_taken_};
      if (FrameWanted(start_count) && picture_pending_) {
        // picture_ gets the memory of the picture before, which the camera takes for its next one.
        picture_pending_ = false;
        frames_.TakeBitmap(picture_, detector_.get(), overlay_.get(), last_frame_time_);
        PictureTaken();
        ShowFrame();
        RecordBitmapFrame();
        taken = true;
      }
      frame_time = last_frame_time_;
    }
    AfterFrame(taken, frame_time);
  } catch (const std::exception& error) {
    Log(std::string("ReloadBmp: ") + error.what(), 1);
  }
}

void Tfm_lkpcon_main::WMReloadJpeg(LPARAM start_count) {
  try {
    TDateTime frame_time = 0;
    bool taken = false;
    std::string damage;
    {
      TMainFormLock lock(*this);
      if (FrameWanted(start_count)) {
        try {
          frames_.TakeJpeg(std::span<const uint8_t>(jpeg_frame_.Memory(),
                                                    static_cast<size_t>(jpeg_frame_.Size())),
                           detector_.get(), overlay_.get(), last_frame_time_);
          taken = true;
        } catch (const EJPEG& error) {
          damage = error.what();
        }
      }
      if (taken) {
        PictureTaken();
        ShowFrame();
        RecordJpegFrame();
      }
      frame_time = last_frame_time_;
    }
    // A picture that does not decode fails its refresh, as a damaged bitmap does.
    if (!damage.empty()) RefreshFailed("The picture is damaged (" + damage + ")", false);
    AfterFrame(taken, frame_time);
  } catch (const std::exception& error) {
    Log(error.what(), 1);
  }
}

bool Tfm_lkpcon_main::RecordingWanted() {
  if (!record_stream_) return false;
  // Only the server's times tell a repeat; a picture stamped here is new whatever the clock did.
  if (server_frame_time_ &&
      !IsNewFrameTime(last_recorded_ms_, DateTimeToMilliseconds(last_frame_time_)))
    return false;
  if (!options_->GetRecordOnMotionOnly()) return true;
  return detector_ && detector_->IsMotion() && AlarmsArmed();
}

void Tfm_lkpcon_main::RecordBitmapFrame() {
  if (!RecordingWanted()) return;
  try {
    try {
      frames_.Encode();
    } catch (const std::exception& error) {
      Log(std::string("WMReloadBmp/AssignImage: ") + error.what(), 1);
      return;
    }
    int free_percent = 100;
    try {
      free_percent = record_stream_->GetDiskFreePercent();
    } catch (const std::exception& error) {
      Log(std::string("WMReloadBmp/RecordStream/FreeSpacePerc: ") + error.what(), 1);
    }
    const int limit_percent = options_->GetMinFreeSpacePercent();
    if (free_percent < limit_percent) {
      StopRecording();
      Log(LangText(stNotEnoughHddSpace) + "(" + std::to_string(free_percent) + "%/" +
              std::to_string(limit_percent) + "%)",
          1);
      return;
    }
    WriteRecordedFrame("WMReloadBmp/RecordStream/WriteFrame: ");
  } catch (const std::exception& error) {
    Log(std::string("WMReloadBmp/RecordStream: ") + error.what(), 1);
  }
}

void Tfm_lkpcon_main::RecordJpegFrame() {
  if (!RecordingWanted()) return;
  if (record_stream_->GetDiskFreePercent() < options_->GetMinFreeSpacePercent()) {
    StopRecording();
    Log(LangText(stNotEnoughHddSpace), 1);
    return;  // the stream is gone: nothing to write to
  }
  // Caught here: a frame the recording cannot take must not keep the alarm from seeing it.
  try {
    frames_.Encode();
  } catch (const std::exception& error) {
    Log(error.what(), 1);
    return;
  }
  WriteRecordedFrame("");
}

// A disk that refuses every frame (full, or a file-size limit) would log each one: the first
// failure of a run is logged, and a frame written ends the run. A refused frame leaves nothing of
// itself in the file, so the recording goes on whole once the disk takes frames again.
void Tfm_lkpcon_main::WriteRecordedFrame(const std::string& error_prefix) {
  const int64_t time_ms = DateTimeToMilliseconds(last_frame_time_);
  try {
    frames_.Write(*record_stream_, time_ms);
  } catch (const std::exception& error) {
    if (!record_write_failing_) Log(error_prefix + error.what(), 1);
    record_write_failing_ = true;
    return;
  }
  record_write_failing_ = false;
  last_recorded_ms_ = time_ms;
}

void Tfm_lkpcon_main::RepairLeftoverRecordings(const std::string& folder) {
  if (!recording_repair_) {
    recording_repair_ = std::make_unique<TRecordingRepair>(
        [this](const std::string& text, int kind) { Log(text, kind); });
  }
  recording_repair_->Request(folder, {.passed_over = LangText(lgs_RepairPassedOver),
                                      .removed = LangText(lgs_RepairRemoved),
                                      .set_aside = LangText(lgs_RepairSetAside),
                                      .in_the_way = LangText(lgs_RepairInTheWay)});
}

void Tfm_lkpcon_main::StartRecording() {
  StopRecording();
  const std::string folder = options_->GetRecordFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  RepairLeftoverRecordings(folder);
  if (!IsEngineActive()) EngineControl(false);
  TMainFormLock lock(*this);
  // The start may have opened one already (record at start): that one is kept.
  if (!IsEngineActive() || record_stream_) return;
  auto stream = std::make_unique<TFileJpegStream>();
  TakeRecordingName(folder, Now(), kOpenRecordingExtension,
                    [&stream](const std::string& name) { return stream->TryCreate(name); });
  record_stream_ = std::move(stream);
  last_recorded_ms_.reset();
  record_write_failing_ = false;
  Image2->setVisible(true);
}

void Tfm_lkpcon_main::StopRecording() {
  std::unique_ptr<TFileJpegStream> stream;
  {
    TMainFormLock lock(*this);
    stream = std::move(record_stream_);
    Image2->setVisible(false);
  }
  // Without a frame, its end removes the file.
  if (!stream || stream->FramesWritten() == 0) return;
  const std::string name = stream->GetFileName();
  std::error_code error;
  if (!std::filesystem::exists(name, error)) return;  // removed meanwhile
  // Renamed while still open and locked: a repair in another console never finds it unlocked
  // under its open name.
  TakeRecordingName(std::filesystem::path(name).parent_path().string(), Now(),
                    kClosedRecordingExtension,
                    [&stream](const std::string& closed) { return stream->TryRename(closed); });
}

bool Tfm_lkpcon_main::IsRecording() {
  TMainFormLock lock(*this);
  return record_stream_ != nullptr;
}

std::string Tfm_lkpcon_main::RecordingFileName() {
  TMainFormLock lock(*this);
  return record_stream_ ? record_stream_->GetFileName() : std::string();
}

TBitmap Tfm_lkpcon_main::DisplayedPicture() {
  TMainFormLock lock(*this);
  return frames_.Picture();
}

void Tfm_lkpcon_main::ToolButton10Click() {
  std::unique_ptr<TCameraTextIntoImage> overlay = options_->GetTextIntoImage();
  if (text_into_image_form_->EditTextIntoImage(*overlay, DisplayedPicture()) != mrOk) return;
  TMainFormLock lock(*this);
  overlay_ = std::move(overlay);
}

void Tfm_lkpcon_main::SpeedButton1Click() {
  if (IsRecording()) {
    StopRecording();
  } else {
    StartRecording();
  }
}

}  // namespace lkp
