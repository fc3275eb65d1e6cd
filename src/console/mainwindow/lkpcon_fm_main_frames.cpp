// The frame pipeline: every announced picture is decoded, tested for motion, overlaid, shown and
// recorded, then handed to the motion alarm; and the recording files' life.
#include <cerrno>
#include <filesystem>
#include <optional>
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
  stRecordingStarted = 92,
  stRepairPassedOver = 104,
  stRepairRemoved = 105,
  stRepairSetAside = 106,
  stRepairInTheWay = 107,
  stRecordingFileGone = 108,
  stRecordingCannotBeOpened = 109,
  stRecordFolderNotFound = 110,
  stRecordingFileFull = 114,
  stFramesLost = 115,
  stRepairRewriteRemoved = 116,
  stRepairNotWritable = 117,
};

}  // namespace

bool Tfm_lkpcon_main::FrameWanted(LPARAM start_count) {
  return start_count == start_count_ && !destroying_ && !exit_under_way_ && !closing_ &&
         IsEngineActive();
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

// A recording whose file was removed or moved away (with its folder, say) would go on into a
// file nobody finds, or into space the file system no longer shows: it goes on in a new file in
// its folder, made again when it is gone, or ends with a line.
void Tfm_lkpcon_main::KeepRecordingInItsFolder() {
  if (!record_stream_ || record_stream_->StillNamed()) return;
  RecordIntoNewFile(stRecordingStarted);
}

void Tfm_lkpcon_main::RecordIntoNewFile(int started) {
  const std::string folder =
      std::filesystem::path(record_stream_->GetFileName()).parent_path().string();
  StopRecording();
  std::error_code error;  // a folder that cannot be made fails the open, which tells why
  std::filesystem::create_directories(folder, error);
  OpenRecording(folder);
  if (IsRecording()) Log(LangText(started) + " \"" + RecordingFileName() + "\"", 0);
}

void Tfm_lkpcon_main::RecordBitmapFrame() {
  KeepRecordingInItsFolder();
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
  KeepRecordingInItsFolder();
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

// A refused frame leaves nothing of itself in the file, so the recording goes on whole once the
// disk takes frames again. A file that has reached the largest size its file system takes (EFBIG:
// 4 GiB on FAT32) is closed whole and the recording goes on in a new one, this frame its first; a
// file still without a frame would fare no better anew. A disk that keeps refusing (full, failing)
// is told as TRefusedFrames folds it, not with a line a frame.
void Tfm_lkpcon_main::WriteRecordedFrame(const std::string& error_prefix) {
  const int64_t time_ms = DateTimeToMilliseconds(last_frame_time_);
  std::optional<std::string> refused = TryWriteRecordedFrame(time_ms);
  if (refused && record_stream_->LastWriteError() == EFBIG && record_stream_->FramesWritten() > 0) {
    RecordIntoNewFile(stRecordingFileFull);
    if (!record_stream_) return;  // a line said why
    refused = TryWriteRecordedFrame(time_ms);
  }
  if (refused) {
    TellRefusedFrames(refused_frames_.Refused(error_prefix + *refused, MonotonicMs()));
    return;
  }
  TellRefusedFrames(refused_frames_.Ended());
  last_recorded_ms_ = time_ms;
}

std::optional<std::string> Tfm_lkpcon_main::TryWriteRecordedFrame(int64_t time_ms) {
  try {
    frames_.Write(*record_stream_, time_ms);
    return std::nullopt;
  } catch (const std::exception& error) {
    const int error_code = record_stream_->LastWriteError();
    if (error_code == 0) return error.what();
    return std::string(error.what()) + " (" + SysErrorMessage(error_code) + ")";
  }
}

void Tfm_lkpcon_main::TellRefusedFrames(const std::optional<TRefusedFramesLine>& line) {
  if (!line) return;
  Log(line->reason + " - " + LangText(stFramesLost) + " " + std::to_string(line->lost), 1);
}

void Tfm_lkpcon_main::RepairLeftoverRecordings(const std::string& folder) {
  if (!recording_repair_) {
    recording_repair_ = std::make_unique<TRecordingRepair>(
        [this](const std::string& text, int kind) { Log(text, kind); });
  }
  recording_repair_->Request(folder, {.passed_over = LangText(stRepairPassedOver),
                                      .removed = LangText(stRepairRemoved),
                                      .set_aside = LangText(stRepairSetAside),
                                      .in_the_way = LangText(stRepairInTheWay),
                                      .rewrite_removed = LangText(stRepairRewriteRemoved),
                                      .not_writable = LangText(stRepairNotWritable)});
}

std::string Tfm_lkpcon_main::RecordFolderInUse() {
  std::string not_found;
  std::string folder = options_->GetRecordFolder(&not_found);
  if (!not_found.empty())
    Log(LangText(stRecordFolderNotFound) + " \"" + not_found + "\" -> \"" + folder + "\"", 1);
  return folder;
}

void Tfm_lkpcon_main::StartRecording() {
  StopRecording();
  std::string folder;
  try {
    folder = RecordFolderInUse();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    RepairLeftoverRecordings(folder);
  } catch (const std::exception& error) {
    // A folder that cannot be made (the data folder turned into a file) stops the recording,
    // not the watching.
    Log(LangText(stRecordingCannotBeOpened) + " " + error.what(), 1);
    folder.clear();
  }
  if (!IsEngineActive()) {
    EngineControl(false);
    // Its start opened a recording of its own, or tried to and said why not.
    if (options_->GetRecordAtStart()) return;
  }
  if (folder.empty()) return;
  TMainFormLock lock(*this);
  if (!IsEngineActive() || record_stream_) return;
  OpenRecording(folder);
}

void Tfm_lkpcon_main::OpenRecording(const std::string& folder) {
  auto stream = std::make_unique<TFileJpegStream>();
  // A line the stream repeats at every frame (free space it cannot read) is logged once.
  stream->OnLog = [this, last = std::string()](TFileJpegStream&, const std::string& text) mutable {
    if (text == last) return;
    last = text;
    Log(text, 1);
  };
  try {
    TakeRecordingName(folder, Now(), kOpenRecordingExtension,
                      [&stream](const std::string& name) { return stream->TryCreate(name); });
  } catch (const std::exception& error) {
    Log(LangText(stRecordingCannotBeOpened) + " " + error.what(), 1);
    return;
  }
  record_stream_ = std::move(stream);
  last_recorded_ms_.reset();
  Image2->setVisible(true);
}

void Tfm_lkpcon_main::StopRecording() {
  std::unique_ptr<TFileJpegStream> stream;
  std::optional<TRefusedFramesLine> refused;
  {
    TMainFormLock lock(*this);
    stream = std::move(record_stream_);
    refused = refused_frames_.Ended();
    Image2->setVisible(false);
  }
  TellRefusedFrames(refused);
  // Without a frame, its end removes the file.
  if (!stream || stream->FramesWritten() == 0) return;
  const std::string name = stream->GetFileName();
  if (!stream->StillNamed()) {
    // Its frames are where the file went, or lost with it: the user is told which file it was.
    Log(LangText(stRecordingFileGone) + " \"" + name + "\"", 1);
    return;
  }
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

TBitmap Tfm_lkpcon_main::CameraPicture() {
  TMainFormLock lock(*this);
  return frames_.CameraPicture();
}

void Tfm_lkpcon_main::ToolButton10Click() {
  std::unique_ptr<TCameraTextIntoImage> overlay = options_->GetTextIntoImage();
  // The preview draws the overlay being edited, not over the one in force.
  if (text_into_image_form_->EditTextIntoImage(*overlay, CameraPicture()) != mrOk) return;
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
