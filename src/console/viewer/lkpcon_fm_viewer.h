#pragma once
// The record viewer: lists the closed recordings of the recording folder and plays one back frame
// by frame (pause, single steps, a jump to a frame, speed), saves the shown picture, and deletes
// and copies recordings. It reads recordings only through TFileJpegStream and never writes them.
// Everything runs on the GUI thread; the main window shows it modally.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/translated_form.h"
#include "platform/bitmap.h"
#include "platform/date_time.h"

class QLabel;
class QListWidget;
class QSlider;
class QTimer;
class QToolButton;

namespace lkp {

class TFileJpegStream;
class TImage;

class Tfm_lkp_viewer : public TTranslatedForm {
  Q_OBJECT

 public:
  static constexpr int kDefaultSpeed = 800;
  // The fixed Czech texts of the jump and the delete question, in every language.
  static constexpr const char* kGoToFrameCaption = "Jdi na obrázek";
  static constexpr const char* kGoToFramePrompt = "Zadejte číslo obrázku: ";
  static constexpr const char* kDeleteQuestion = "Opravdu chcete smazat záznam ";

  // A line for the program's log: text, kind.
  using TLogEvent = std::function<void(const std::string& text, int kind)>;

  // `record_folder` gives the options' recording folder each time it is needed; `log` hears of
  // every recording deleted.
  explicit Tfm_lkp_viewer(std::function<std::string()> record_folder, TLogEvent log = {});
  ~Tfm_lkp_viewer() override;

  bool IsOpen() const { return stream_ != nullptr; }
  bool IsPlaying() const;
  int32_t FrameNumber() const { return frame_number_; }
  const std::string& CurrentPath() const { return current_path_; }
  // The stored JPEG bytes of the picture shown; empty while none is.
  const std::vector<uint8_t>& ShownJpeg() const { return shown_jpeg_; }

  // The jump of the go-to command once answered: below 1 nothing; numbers beyond the recording
  // count its frames and keep the picture.
  void GoToFrame(int64_t n);
  // Writes the shown picture: a ".bmp" name gets a bitmap, a ".jpg" name the frame's JPEG bytes
  // as recorded, and any other name those bytes with ".jpg" appended. Returns the name written.
  std::string SaveSnapshot(const std::string& file_name);

  void FormShow();
  void Timer1Timer();
  void TrackBar2Change();
  void ListBox1Click();
  void ListBox1DblClick() { ToolButton18Click(); }
  void ToolButton1Click();
  void ToolButton2Click();
  void ToolButton3Click();
  void ToolButton4Click();
  void ToolButton6Click();
  void ToolButton10Click();
  void ToolButton13Click();
  void ToolButton15Click();
  void ToolButton16Click();
  void ToolButton17Click();
  void ToolButton18Click();
  void ToolButton19Click();
  void ToolButton20Click();
  void ToolButton9Click();

 protected:
  void ApplyTexts() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OpenOrPlay(bool dont_start);
  void StopPlayback();
  void PausePlayback();
  void StepFrame();
  void Rewind();
  void FillRecordList();
  std::string FirstRecordPath() const;
  void ShowCurrentFrame();
  // Nothing of an earlier recording stays on show: no picture, no time.
  void ClearPicture();
  void FrameRead();
  void UpdateInfoLabels();
  void UpdateStateLabel();
  // Places the picture at the top of its area, as large as the frame's aspect ratio allows.
  void FitPicture();
  // Runs a command of a control; a failure is shown in an error box.
  void Guarded(void (Tfm_lkp_viewer::*action)());
  // The selected recording's name, empty when none is selected.
  std::string SelectedName() const;
  // Asks where a recording goes; the copy replaces an existing file but never the recording
  // itself (CopyFileChecked).
  bool AskRecordingTarget(const std::string& proposed, std::string& target);

  std::function<std::string()> record_folder_;
  TLogEvent log_;
  std::unique_ptr<TFileJpegStream> stream_;
  std::string current_path_;
  int32_t frame_number_ = 0;
  // The last frame the stream delivered, until it is shown.
  bool frame_delivered_ = false;
  std::optional<TDateTime> delivered_time_;  // none: its time stamp is no date
  int frame_width_ = 0;
  int frame_height_ = 0;
  // The picture Image1 shows (without a copy of its own) and its bytes as recorded.
  TBitmap shown_bitmap_;
  std::vector<uint8_t> shown_jpeg_;

  QListWidget* ListBox1;
  QWidget* Panel4;  // the picture's area
  TImage* Image1;
  QLabel* Label1;
  QLabel* Label3;
  QLabel* Label5;
  QLabel* Label9;
  QLabel* Label10;
  QSlider* TrackBar2;
  QToolButton* ToolButton18;
  QToolButton* ToolButton19;
  QToolButton* ToolButton20;
  std::vector<std::pair<QToolButton*, int>> speed_buttons_;  // with their text's number
  QTimer* Timer1;
};

}  // namespace lkp
